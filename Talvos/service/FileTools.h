#pragma once
// File and path tools of the server. Local paths use "/"; the name-taking
// helpers (GetFileName, GetDirectoryPart) count "\" as a separator too, so
// names that come in Windows form split the same way.

#include <cstdint>
#include <string>
#include <vector>

// ---- paths and directories -------------------------------------------------

// True when the path names anything (file or directory).
bool PathExists(const std::wstring& path);
// True when the path is a directory; a missing one is created with its
// missing parents first (corlibw DirExists with create), false when that fails.
bool DirectoryExists(const std::wstring& path);

// Creates every missing directory of the path (trailing blanks dropped);
// true. A path in Windows network form (\\host\share\...) cannot be created
// here: false when its host is not followed by a share name, else
// CKvFileException (EREMOTE). A failed mkdir throws CKvFileException with its
// errno; what was created before stays.
bool CreateDirectoryTree(const std::wstring& path);
// Removes everything inside the directory (the directory itself may be named
// through a link; links inside it are removed, never followed); false when
// the directory does not exist. A failure throws CKvFileException with its
// errno; what was removed before stays removed.
bool DeleteDirectoryContents(const std::wstring& directory);
// DeleteDirectoryContents, then the directory itself. A link to a directory
// is removed itself and what it points to is left alone.
bool DeleteDirectoryTree(const std::wstring& directory);

// "C:\dir" on host pc1 gives "\\pc1\C$\dir" (the administrative share, in
// Windows form). False, with out untouched, when the local path does not
// start with a drive letter, a colon and a backslash.
bool BuildAdminSharePath(std::wstring& out, const std::wstring& host, const std::wstring& localPath);

// The path before its last "/" or "\" (unchanged without one).
std::wstring GetDirectoryPart(const std::wstring& path);
// The text after the last "/" or "\" (the whole text without one).
std::wstring GetFileName(const std::wstring& path);
// The path cut before its last "." (unchanged without one).
std::wstring RemoveExtension(const std::wstring& path);
inline std::wstring RemoveLastExtension(const std::wstring& path) { return RemoveExtension(path); }
// The greatest position of any of the characters; npos when none occurs.
size_t FindLastOfAny(const std::wstring& text, const std::wstring& characters);
// The Windows form of a path ("/" becomes "\"), for text sent to a Windows
// computer.
std::wstring ToBackslashes(const std::wstring& path);
// The local form of a path ("\" becomes "/").
std::wstring NormalizeSlashes(const std::wstring& path);
// The base extended by the part with one separator (corlibw CPathString).
std::wstring JoinPath(const std::wstring& base, const std::wstring& part);

// The file of a loaded module: a handle of dlopen, or null for the program.
// Empty when the system cannot tell it.
std::wstring GetModulePath(void* module = nullptr);
// Its directory.
std::wstring GetModuleDirectory(void* module = nullptr);

// The registry values ServerPath and ServerDataPath of the product key, kept
// after the first non-empty read; the first falls back to the program's
// directory, the second to the first.
std::wstring GetServerPathOrProgramDirectory();
std::wstring GetServerDataPathOrServerPath();

// ---- files -------------------------------------------------------------------

// The size of a file; false when it cannot be opened.
bool GetFileLength(const std::wstring& path, uint64_t& size);
// The whole file into buffer, followed by one zero byte; size is the file's
// length + 1. False when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::vector<char>& buffer, uint64_t& size);
// corlibw IsUnicodeFile; false instead of any exception.
bool IsUnicodeFileSafe(const std::wstring& path);

// ---- profiles and system texts ------------------------------------------------

// A value of an ini file (the default when the key is missing); false when
// the result is empty.
bool ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                   std::wstring& out, const std::wstring& file);
// A new random UUID: lower-case hexadecimal groups with hyphens, no braces.
std::wstring CreateUuidString();
// The system's text of an error number (errno), trimmed; empty for an
// unknown number.
std::wstring GetSystemErrorText(uint32_t code);
