#pragma once
// Helpers of the console for paths, texts, times and module versions.

#include "ConsoleRecords.h"

#include <cstdint>
#include <string>
#include <vector>

// In a namespace of their own: the server's file helpers carry some of the
// same names.
namespace SnapIn {

bool DirectoryExists(const std::wstring& path);
// Every "/" becomes "\" (in place); the result.
std::wstring ToBackslashes(std::wstring& text);
// The greatest position of any character of the set; npos when none occurs.
size_t FindLastOfAny(const std::wstring& text, const std::wstring& characters);
// The last name of a path written with either separator.
std::wstring FileNamePart(const std::wstring& path);
// The directory and the name with one "/" between them.
std::wstring JoinPath(const std::wstring& directory, const std::wstring& name);
// The local date (the locale's short form) and the 24-hour time of a time in
// seconds since 1970 (UTC): "<date> <time>".
std::wstring FormatDateTime(int64_t seconds);
// Whether the file holds UTF-16 text; false on any failure.
bool IsUnicodeFileSafe(const std::wstring& path);
// One record per name (module file name, version, details), "-" for both
// texts when the module's version cannot be read.
void GetModuleVersionInfo(const std::wstring& directory, const std::vector<std::wstring>& names,
                          std::vector<CModuleVersionRecord>& records);
// The console's modules, in the order the version list shows them.
const std::vector<std::wstring>& ConsoleModuleNames();

}  // namespace SnapIn
