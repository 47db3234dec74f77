/*
 * Looks up the data directory under a mutex and keeps it in a static; an absent or empty registry
 * value falls back to GetServerPath().
 */
#include "scheduler/GuxDataPath.h"

#include "service/ServerPaths.h"

#include "corlibw/Registry.h"

#include <mutex>

std::wstring GetGuxDataPath() {
    static std::mutex mutex;
    static std::wstring path;
    std::lock_guard<std::mutex> lock(mutex);
    if (path.empty()) {
        std::wstring value;
        if (ReadRegistryString(HKEY_LOCAL_MACHINE, L"Software\\ORLANI\\Gux Server", L"GuxDataPath", value) &&
            !value.empty())
            path = value;
        else
            path = GetServerPath();
    }
    return path;
}
