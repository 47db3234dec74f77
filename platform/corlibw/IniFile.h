#pragma once
// Ini files with the private-profile rules of Windows:
// - "[name]" lines open sections, "key=value" lines inside them hold values;
//   blanks and tabs around names and values are dropped, and one pair of
//   matching quotes (" or ') around a value is removed;
// - section and key names compare without regard to case; where a name occurs
//   twice, the first occurrence in the file wins (a section that occurs twice
//   is searched in file order);
// - lines starting with ';' or '#', and any other line, are kept as they are;
//   a write changes only the line of its key, so comments and other lines
//   survive, and unchanged parts stay byte for byte;
// - a file stored as UTF-16LE with its byte-order mark is written back as
//   UTF-16LE, a UTF-8 file (with or without mark) as UTF-8; the line ends of
//   the file (LF or CR LF) are kept and used for new lines. A new file is
//   UTF-8 with LF line ends;
// - files are replaced atomically (a temporary file renamed over them).
//
// Values with blanks at either end, or that would read as quoted, are written
// in double quotes so that they read back exactly. Names and values that a
// line cannot carry (line breaks, a key with '=', an empty key, names with
// blanks at either end) are refused with an Exception (code EINVAL).

#include "corlibw/FileUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class IniFile {
public:
    IniFile();
    // Reads the file at once (see Load).
    explicit IniFile(const std::wstring& path);

    // Reads a file, replacing the content. False when the file does not exist
    // (the content is then empty); throws when it exists but cannot be read.
    bool Load(const std::wstring& path);
    // Takes the content from the bytes of a file.
    void Parse(std::string_view bytes);
    // Writes the content to the file, replacing it atomically.
    void Save(const std::wstring& path) const;
    // The bytes that Save writes.
    std::string GetBytes() const;

    TextEncoding GetEncoding() const { return m_encoding; }
    // The encoding of the next Save (Windows-1252 is stored as UTF-8).
    void SetEncoding(TextEncoding encoding);

    bool HasSection(std::wstring_view section) const;
    bool HasKey(std::wstring_view section, std::wstring_view key) const;
    // The value, or defaultValue when the section or key is missing.
    std::wstring GetString(std::wstring_view section, std::wstring_view key, std::wstring_view defaultValue = {}) const;
    // The value read as a decimal number (0 when it is none), or defaultValue
    // when the key is missing.
    int32_t GetInt(std::wstring_view section, std::wstring_view key, int32_t defaultValue) const;

    // Sets a value: the first line of the key is rewritten; a new key goes
    // after the last key of the section; a new section goes to the end.
    void WriteString(std::wstring_view section, std::wstring_view key, std::wstring_view value);
    // Adds an empty section unless it exists.
    void AddSection(std::wstring_view section);
    // Removes every line of the key in the section; true when there was one.
    bool DeleteKey(std::wstring_view section, std::wstring_view key);
    // Removes the section (every occurrence) with its lines; true when there was one.
    bool DeleteSection(std::wstring_view section);

    // Names as first spelt in the file, each once, in file order.
    std::vector<std::wstring> GetSectionNames() const;
    std::vector<std::wstring> GetKeyNames(std::wstring_view section) const;
    // The keys of a section with their values, each key once (first wins).
    std::vector<std::pair<std::wstring, std::wstring>> GetSection(std::wstring_view section) const;

private:
    struct Line {
        enum Kind { Other, Section, Key } kind = Other;
        std::wstring text;   // as in the file, without the line end
        std::wstring end;    // "\n", "\r\n" or "" for a last line without end
        std::wstring name;   // section or key name
        std::wstring value;  // key value as read
    };

    static Line ParseLine(std::wstring text, std::wstring end, bool inSection);
    // Index of the first key line, or npos.
    size_t FindKey(std::wstring_view section, std::wstring_view key) const;
    void EnsureLastLineEnded();

    std::vector<Line> m_lines;
    TextEncoding m_encoding = TextEncoding::Utf8;
    std::wstring m_newline = L"\n";
};

// The private-profile functions over IniFile. Calls in one process are
// serialised, so concurrent writers do not lose each other's changes.

// The value, or defaultValue when the file, section or key is missing or the
// file cannot be read.
std::wstring GetPrivateProfileStringW(const std::wstring& section, const std::wstring& key,
                                      const std::wstring& defaultValue, const std::wstring& path);
int32_t GetPrivateProfileIntW(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                              const std::wstring& path);
// Writes a value, creating the file when needed. A null value removes the
// key; a null key removes the whole section. False when the file cannot be
// written or a name or value cannot be stored.
bool WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const std::wstring& path);
// Section names and the key names of a section (empty when the file is missing).
std::vector<std::wstring> GetPrivateProfileSectionNamesW(const std::wstring& path);
std::vector<std::wstring> GetPrivateProfileKeyNamesW(const std::wstring& section, const std::wstring& path);
