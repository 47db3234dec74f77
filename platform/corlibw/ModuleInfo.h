#pragma once
// Version information of one of the system's files. Our binaries carry an ELF
// note (section ".note.orlani.version", owner "Orlani", type 1) whose
// descriptor holds the version text stamped at build time; it is read from the
// file itself, the file is never run or loaded.

#include <string>

struct ModuleInfo {
    // The file version, such as "6.0.0.0"; "-" for a file without a version note.
    std::wstring version;
    // The product version. Our files carry one version, so this is the same
    // text; "-" for a file without a version note.
    std::wstring details;
};

// Fills info for the file at path (module names written the Windows way map
// as CLibrary::MapModulePath says). A file that is readable but carries no
// version note (any other file, an ELF file of another build) gives "-" for
// both texts. Throws Exception (text and errno) when the file cannot be
// opened or read.
void GetModuleInfo(const std::wstring& path, ModuleInfo& info);
// The same for a report of versions: a file that cannot be read gives false
// and the warning "The version of <path> cannot be read: <reason>" in the
// log instead of an exception.
bool TryGetModuleInfo(const std::wstring& path, ModuleInfo& info);
