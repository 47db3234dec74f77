#pragma once
// The binding of the archive library KvPack: the server, the console and
// the agent do not link it but load it at run time and resolve its twelve
// entry points by name. The binding is process-wide: the first
// successful load wins, later loads return at once.
//
// The system names the library "KvPack.dll" (the agent "kvpack.dll"); both
// names, in any case, mean the one file libKvPack.so of this platform in the
// directory given.

#include "KvPack/KvPack.h"

#include <string>

// The entry points of the loaded library; all null while none is loaded.
struct KvPackEntryPoints {
    decltype(&::KvPackInit) KvPackInit = nullptr;
    decltype(&::KvPackUninit) KvPackUninit = nullptr;
    decltype(&::ArchiveOpenW) ArchiveOpenW = nullptr;
    decltype(&::ArchiveCloseW) ArchiveCloseW = nullptr;
    decltype(&::ArchiveFindFirst) ArchiveFindFirst = nullptr;
    decltype(&::ArchiveFindNext) ArchiveFindNext = nullptr;
    decltype(&::ArchiveExtractFileW) ArchiveExtractFileW = nullptr;
    decltype(&::ArchiveGetSize) ArchiveGetSize = nullptr;
    decltype(&::ArchiveGetExpSize) ArchiveGetExpSize = nullptr;
    decltype(&::ArchiveGetFileCount) ArchiveGetFileCount = nullptr;
    decltype(&::ArchiveGetVersionInfo) ArchiveGetVersionInfo = nullptr;
    decltype(&::ArchiveGetErrorMessageW) ArchiveGetErrorMessageW = nullptr;
};

// The file that a library path names on this platform (see above).
std::wstring MapKvPackLibraryPath(const std::wstring& path);

// True at once when the library is loaded. Otherwise loads it from the path
// and resolves all twelve entry points; false when it cannot be loaded or
// lacks any of them (it is then unloaded again).
bool LoadKvPackLibrary(const std::wstring& path);
// Frees the library, if loaded, and clears every entry point.
void UnloadKvPackLibrary();
bool IsKvPackLibraryLoaded();

// The entry points (all null while the library is not loaded). They stay
// valid until UnloadKvPackLibrary, which runs only when no archive is in use.
const KvPackEntryPoints& GetKvPackEntryPoints();
