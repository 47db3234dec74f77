#include "KvPackClient/KvPackLibrary.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CLibrary.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>

namespace {

std::mutex g_mutex;
void* g_module = nullptr;
KvPackEntryPoints g_entryPoints;
std::atomic<bool> g_loaded{false};

template <class F>
bool Resolve(CLibrary& library, const char* name, F& target) {
    target = library.GetProc<F>(name);
    if (!target) KVLOG(KvLogError, L"The archive library " << library.GetPath() << L" lacks the entry point " << name);
    return target != nullptr;
}

void ClearLocked() {
    g_loaded = false;
    g_entryPoints = KvPackEntryPoints();
    void* module = g_module;
    g_module = nullptr;
    if (module) {
        try {
            CLibrary::FreeModule(module);
        } catch (const Exception& e) {
            KVLOG(KvLogWarning, e.text());
        }
    }
}

}  // namespace

std::wstring MapKvPackLibraryPath(const std::wstring& path) {
    const CPathString full(path);
    const std::wstring name = full.GetName();
    if (EqualsNoCase(name, L"KvPack.dll") || EqualsNoCase(name, L"libKvPack.so")) {
        const size_t slash = path.find_last_of(L"/\\");
        const std::wstring directory = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
        return directory + L"libKvPack.so";
    }
    return CLibrary::MapModulePath(path);
}

bool LoadKvPackLibrary(const std::wstring& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_loaded) return true;
    ClearLocked();

    CLibrary library;
    try {
        library.Load(MapKvPackLibraryPath(path));
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        return false;
    }
    KvPackEntryPoints points;
    // Every entry point is required, also those the caller never uses.
    // Each is looked up (in order) whatever the ones before gave.
    const bool found[] = {
        Resolve(library, "KvPackInit", points.KvPackInit),
        Resolve(library, "KvPackUninit", points.KvPackUninit),
        Resolve(library, "ArchiveOpenW", points.ArchiveOpenW),
        Resolve(library, "ArchiveCloseW", points.ArchiveCloseW),
        Resolve(library, "ArchiveFindFirst", points.ArchiveFindFirst),
        Resolve(library, "ArchiveFindNext", points.ArchiveFindNext),
        Resolve(library, "ArchiveExtractFileW", points.ArchiveExtractFileW),
        Resolve(library, "ArchiveGetSize", points.ArchiveGetSize),
        Resolve(library, "ArchiveGetExpSize", points.ArchiveGetExpSize),
        Resolve(library, "ArchiveGetFileCount", points.ArchiveGetFileCount),
        Resolve(library, "ArchiveGetVersionInfo", points.ArchiveGetVersionInfo),
        Resolve(library, "ArchiveGetErrorMessageW", points.ArchiveGetErrorMessageW),
    };
    const bool complete = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
    if (!complete) return false;  // the CLibrary frees the module
    g_entryPoints = points;
    g_module = library.Release();
    g_loaded = true;
    return true;
}

void UnloadKvPackLibrary() {
    std::lock_guard<std::mutex> lock(g_mutex);
    ClearLocked();
}

bool IsKvPackLibraryLoaded() { return g_loaded; }

const KvPackEntryPoints& GetKvPackEntryPoints() {
    static const KvPackEntryPoints none;
    return g_loaded ? g_entryPoints : none;
}
