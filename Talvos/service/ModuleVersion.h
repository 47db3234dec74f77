#pragma once
// A version number "a.b.c.d" as four unsigned parts, with the text it was
// read from. Missing parts are 0; parts beyond the fourth are ignored.

#include <cstdint>
#include <string>

struct ModuleVersion {
    std::wstring text;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t third = 0;
    uint32_t fourth = 0;

    ModuleVersion() = default;
    // ParseVersionNumbers of the text.
    explicit ModuleVersion(const std::wstring& versionText);

    // Compares the four parts from the first as unsigned numbers; the first
    // part that differs decides.
    bool operator<(const ModuleVersion& other) const;
    bool operator==(const ModuleVersion& other) const;
};

// Splits the text at "." (empty pieces skipped) and reads the first four
// pieces as numbers (corlibw Str2Num).
ModuleVersion ParseVersionNumbers(const std::wstring& text);
// The file version of a module file (corlibw GetModuleInfo), parsed. Throws
// Exception when the file cannot be read.
ModuleVersion GetModuleVersion(const std::wstring& path);
