#pragma once
// The versions of the server's module files, for the start-up log and the
// console's version listings.

#include "service/CModuleVersionRecord.h"

#include <string>
#include <vector>

// The server's own modules in the system's names: "talvos.exe",
// "corlibw.dll" and the SOAP library "EnterpriseSoap.dll" (module names map
// to this platform's files as CLibrary::MapModulePath says).
const std::vector<std::wstring>& GetServerModuleNames();

// Appends one record per name (the list may end early at an empty name):
// the file is the directory extended by the name; a file whose version
// cannot be read gets "-" and "-".
void CollectModuleVersions(const std::wstring& directory, const std::vector<std::wstring>& names,
                           std::vector<CModuleVersionRecord>& out);
// Writes one info line per module: its name, ": " and its version.
void LogModuleVersions(const std::wstring& directory, const std::vector<std::wstring>& names);
