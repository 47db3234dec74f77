#pragma once
// A file opened with a C-style mode ("rb", "rt", "wb", "wt", "ab", "at", each
// also with "+"; "b" and "t" read and write the same bytes on Linux).
// Failures throw Exception with the system error number as its code.
//
// Wide lines: a file that begins with the UTF-16LE byte-order mark FF FE is
// read and written as UTF-16LE whatever its mode says; otherwise wide lines
// are read as UTF-8 (a UTF-8 byte-order mark at the start is skipped; a line
// that is no valid UTF-8 is read as Windows-1252). A file that is created or
// emptied by "wb" (or appended to by "ab" while empty) takes UTF-16LE wide
// lines, one made by "wt"/"at" UTF-8 ones. Line ends "\n" and "\r\n" are
// both understood.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class CSimpleFile {
public:
    CSimpleFile();
    // Opens at once (see Open).
    CSimpleFile(const std::wstring& path, const char* mode);
    // Closes without reporting errors; call Close to learn of them.
    ~CSimpleFile();

    CSimpleFile(const CSimpleFile&) = delete;
    CSimpleFile& operator=(const CSimpleFile&) = delete;

    // Opens the path; a file still open is closed first.
    void Open(const std::wstring& path, const char* mode);
    bool IsOpen() const { return m_file != nullptr; }
    // Flushes and closes; nothing happens when no file is open.
    void Close();
    const std::wstring& GetFileName() const { return m_path; }

    // Reads up to size bytes; the number read (0 at the end of the file).
    size_t Read(void* buffer, size_t size);
    // Writes all bytes.
    void Write(const void* data, size_t size);

    // Reads one wide line without its line end; false at the end of the file.
    // At the start of the file a byte-order mark is skipped.
    bool ReadLine(std::wstring& line);
    // Reads one line of bytes with its line feed (the last line of a file may
    // have none); false at the end of the file.
    bool ReadLineA(std::string& line);

    // Writes a line and ends it with a line feed unless it already ends with
    // one (so lines read by ReadLineA pass through unchanged). Wide lines are
    // written in the file's wide encoding; narrow ones are UTF-8 text, written
    // as they stand or, in a UTF-16LE file, converted. A wide line made of the
    // byte-order mark alone (szUnicodeByteOrder) writes just the two bytes
    // FF FE and makes the later wide lines UTF-16LE.
    void WriteLine(std::wstring_view line);
    void WriteLine(std::string_view line);

    // Byte positions from the start of the file. SetPos(2) skips the
    // byte-order mark of a UTF-16LE file.
    int64_t GetPos() const;
    void SetPos(int64_t pos);
    void SetStartPos() { SetPos(0); }
    void SetEndPos();

private:
    void RequireOpen() const;
    void PrepareRead();
    void PrepareWrite();
    [[noreturn]] void Fail(const wchar_t* what, int err) const;

    enum class LastOp { None, Read, Write };

    std::FILE* m_file = nullptr;
    std::wstring m_path;
    bool m_utf16 = false;
    LastOp m_lastOp = LastOp::None;
};
