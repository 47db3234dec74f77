#pragma once
// Files and directories. Paths are wide texts with "/" separators; failures
// throw Exception with the system error number (errno) as its code unless a
// function says otherwise.

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

// The byte-order mark as a wide text. Written alone with
// CSimpleFile::WriteLine it puts exactly the two bytes FF FE into the file
// (without a line end), and the file's later wide lines are UTF-16LE.
extern const wchar_t szUnicodeByteOrder[];

// True when a file (anything but a directory; links followed) exists.
bool FileExists(const std::wstring& path);

// True when the directory exists. With create, a missing directory is
// created together with its missing parents first; a failure to create it
// gives false.
bool DirExists(const std::wstring& path, bool create = false);

// Creates the directory and its missing parents; an existing directory is
// fine. Throws when it cannot be created.
void CreateDir(const std::wstring& path);

// Removes a directory: with recursive, together with everything in it (links
// are removed, never followed). True when it was removed, false when there was
// no such directory. A failure throws, or gives false with ignoreErrors.
bool RemoveDir(const std::wstring& path, bool recursive = true, bool ignoreErrors = false);

// Removes a file. True when it was removed, false when there was none.
// A failure throws, or gives false with ignoreErrors.
bool RemoveFile(const std::wstring& path, bool ignoreErrors = false);

// Moves a file, replacing the target; across file systems it is copied and
// the source removed.
void RenameFile(const std::wstring& from, const std::wstring& to);

// Copies a file, replacing the target. The target is written under a
// temporary name and then renamed, so it is never seen half written.
void CopyFileW(const std::wstring& from, const std::wstring& to);

// Copies a directory tree into a directory (created when missing); files of
// the same name are replaced, links are copied as links. Copying a directory
// into itself is refused.
void CopyDir(const std::wstring& from, const std::wstring& to);

// True when the file begins with the UTF-16LE byte-order mark FF FE.
// Throws when the file cannot be read.
bool IsUnicodeFile(const std::wstring& path);

// Brings a text file into the UTF-16LE form with byte-order mark: a file in
// UTF-8 (with or without its mark) or, when its bytes are no valid UTF-8, in
// Windows-1252 is rewritten in place (atomically). Line ends are kept.
// True when the file is in UTF-16LE form afterwards, false when it does not
// exist. Throws when it cannot be rewritten.
bool verifyConvertUnicode(const std::wstring& path);

// The full path of the running program's file; empty when the system does
// not tell it (errno says why then).
std::wstring GetProgramFilePath();

// ---- Whole files and text encodings (the helpers under the stores) ----

// The whole content of a file. Throws when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

// Replaces a file with the bytes: written to a temporary file beside it,
// flushed to disk and renamed over it, so that readers see either the old or
// the new content. An existing file keeps its permission bits; a link is
// followed to the file it names.
void WriteFileAtomic(const std::wstring& path, std::string_view bytes);

// Removes what an interrupted replacement of one of the named files left in
// the directory (not below it): "<name>.XXXXXX" (six letters or digits, the
// form of mkstemp, unless all lower-case letters: that reads as a word) and "<name>.tmp<pid>_<n>_<m>" of a process that has
// ended. Only regular files of this process's user are removed, never what a
// link names. Each removal is logged; the names removed. Never throws.
std::vector<std::wstring> RemoveStaleTemporaryFiles(const std::wstring& directory,
                                                    const std::vector<std::wstring>& names);

enum class TextEncoding {
    Utf8,     // no byte-order mark
    Utf8Bom,  // EF BB BF
    Utf16LE,  // FF FE
    Cp1252,   // bytes that are not valid UTF-8, read as Windows-1252
};

bool IsValidUtf8(std::string_view bytes);

// Detects the encoding of a text file's bytes by its byte-order mark, else by
// whether the bytes are valid UTF-8.
TextEncoding DetectTextEncoding(std::string_view bytes);

// Decodes the bytes of a text file (its byte-order mark dropped); the
// encoding found is stored into detected when given.
std::wstring DecodeText(std::string_view bytes, TextEncoding* detected = nullptr);

// Encodes a text with the byte-order mark of the encoding in front.
std::string EncodeText(std::wstring_view text, TextEncoding encoding);

// Writes all bytes to a descriptor, going on after EINTR; false with errno
// set on failure.
bool WriteAllToDescriptor(int fd, const char* data, size_t size);
