#pragma once
// One entry of a table that CIniFileConfigReader reads and writes: where a
// value lives in the ini file, how it is typed, where it goes and its
// default. A table is a sequence of entries that ends at the first entry of
// type 0 (or at its end).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Type codes of an entry and the type of its target.
enum CIniFileConfigType : int32_t {
    INI_TYPE_END = 0,     // ends the table
    INI_TYPE_BUFFER = 1,  // wchar_t[>= 260], the text copied (at most 259 characters)
    INI_TYPE_INT = 2,     // int32_t, decimal
    INI_TYPE_STRING = 3,  // std::wstring
    INI_TYPE_DOUBLE = 4,  // double, decimal fraction
    INI_TYPE_FLOAT = 5,   // float, decimal fraction
    INI_TYPE_UINT = 6,    // uint32_t, decimal
    INI_TYPE_BOOL = 7,    // bool: "TRUE" in any case reads true; written "True"/"False"
};

struct CIniFileConfigEntry {
    std::wstring section;
    std::wstring key;
    int32_t type = INI_TYPE_END;
    void* target = nullptr;
    // The text taken when the key is missing; none makes a missing key fail
    // the read.
    std::optional<std::wstring> defaultValue;
};

using CIniFileConfigTable = std::vector<CIniFileConfigEntry>;
