#pragma once
// A table-driven reader and writer of an ini file: the owner names its
// settings in a table of entries (section, key, type, target, default) and
// Read fills the targets from the file, Write writes them back. Files are
// read and written with the private-profile rules (corlibw IniFile).

#include "KvCommon/CIniFileConfigEntry.h"

#include <string>

class CIniFileConfigReader {
public:
    CIniFileConfigReader() = default;
    virtual ~CIniFileConfigReader();

    // The targets point into the owner, so a reader is not copied.
    CIniFileConfigReader(const CIniFileConfigReader&) = delete;
    CIniFileConfigReader& operator=(const CIniFileConfigReader&) = delete;

    // Reads every entry up to the end of the table. A missing file or key
    // takes the entry's default; a missing key without default stops the
    // read with false (the targets before it are set, the later ones
    // untouched). A value longer than 259 characters is cut to 259; a number
    // that does not parse reads 0. The stored text "KeyInvalid" counts as
    // missing. False without a table.
    bool Read(const std::wstring& path, const CIniFileConfigTable* table);
    // Writes every entry up to the end of the table; the first failed write
    // stops with false (the entries before it are written). False without a
    // table.
    bool Write(const std::wstring& path, const CIniFileConfigTable* table) const;

    // Whether the last Read found the file, readable.
    bool IsFileReadable() const { return m_fileReadable; }

    // Fill one entry, or the end entry, at an index of a table (the table
    // grows as needed).
    static void AddEntry(CIniFileConfigTable& table, size_t index, const std::wstring& section, const std::wstring& key,
                         int32_t type, void* target, const wchar_t* defaultValue);
    static void EndTable(CIniFileConfigTable& table, size_t index);

    // The text of a value as Write stores it, and the value of a text as
    // Read takes it, for one entry.
    static std::wstring FormatValue(const CIniFileConfigEntry& entry);
    static void ParseValue(const CIniFileConfigEntry& entry, const std::wstring& text);

private:
    bool m_fileReadable = false;
};
