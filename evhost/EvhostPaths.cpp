/*
 * Works out the event manager's directories and files, taking the install directory from the
 * registry or else from the program's own location. The configuration file and the logs both hang
 * on the data directory, so they move together with it. Paths are worked out anew on each call and
 * no directory is created.
 */
#include "evhost/EvhostPaths.h"

#include "EvhostDb/CEvhostDbSettings.h"
#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <unistd.h>

namespace {

constexpr size_t kLogNamePartMax = 64;

bool IsFileNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' ||
           c == L'.' || c == L'=';
}

}  // namespace

std::wstring GetEvhostProgramPath() {
    const std::wstring program = GetProgramFilePath();
    return program.empty() ? L"evhost" : program;
}

std::wstring GetEvhostInstallPath() {
    std::wstring path;
    // An empty Path value counts as a missing one.
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, EVHOST_REGISTRY_KEY, L"Path", path) && !path.empty()) return path;
    return CPathString(GetEvhostProgramPath()).GetPath();
}

std::wstring GetEvhostDataPath() {
    // The database library reads its settings from the same directory, so
    // both take it from one place.
    return CEvhostDbSettings::GetEvhostDataPath();
}

std::wstring GetEvhostConfigFilePath() { return CPathString(GetEvhostDataPath()).getExtend(EVHOST_CONFIG_FILE); }

std::wstring GetEvhostLogsPath() { return CPathString(GetEvhostDataPath()).getExtend(L"logs"); }

std::wstring GetEvhostLogFilePath(int argc, const wchar_t* const* argv) {
    std::wstring name = L"evhost.log";
    if (argc > 1 && argv && argv[1]) {
        std::wstring part = argv[1];
        for (wchar_t& c : part) {
            // A slash becomes "_" too, so the name stays one file in the logs directory.
            if (!IsFileNameCharacter(c)) c = L'_';
        }
        // Only the argument is cut: 70 characters give "evhost", 64 characters and ".log".
        if (part.size() > kLogNamePartMax) part.resize(kLogNamePartMax);
        name = L"evhost" + part + L".log";
    }
    return CPathString(GetEvhostLogsPath()).getExtend(name);
}
