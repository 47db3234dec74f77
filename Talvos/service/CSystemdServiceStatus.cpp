#include "service/CSystemdServiceStatus.h"

#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cwctype>
#include <fstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr int kSystemctlTimeoutMs = 10000;

// systemctl's exit code for a unit that is not known ("no such unit").
constexpr uint32_t kSystemctlNoSuchUnit = 4;

bool IsUnitName(const std::wstring& name) {
    if (name.empty() || name[0] == L'-') return false;
    for (wchar_t c : name)
        if (!std::iswalnum(c) && std::wstring_view(L".-_@").find(c) == std::wstring_view::npos) return false;
    return true;
}

// The network namespace of a process ("self" or a pid) as the kernel names
// it ("net:[4026531840]"); empty when it cannot be read.
std::string NetworkNamespaceOf(const std::string& pid) {
    char target[64] = {};
    const ssize_t length = ::readlink(("/proc/" + pid + "/ns/net").c_str(), target, sizeof(target) - 1);
    if (length <= 0) return std::string();
    return std::string(target, static_cast<size_t>(length));
}

bool SystemdRuns() {
    struct stat info;
    return ::stat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::wstring CSystemdServiceStatus::MapServiceName(const std::wstring& serviceName) {
    if (EqualsNoCase(serviceName, L"Browser")) return L"nmbd";
    return serviceName;
}

bool CSystemdServiceStatus::IsProcessRunning(const std::wstring& name) {
    const std::string wanted = WideToUtf8(name);
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    const std::string ownNetwork = NetworkNamespaceOf("self");
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::string command;
        if (!std::getline(comm, command) || command != wanted) continue;
        // A daemon of another network namespace (a container's, a test's)
        // serves another network, not this one. Where the namespace cannot
        // be read (another user's process), the process counts.
        const std::string network = NetworkNamespaceOf(pid);
        if (!ownNetwork.empty() && !network.empty() && network != ownNetwork) continue;
        found = true;
        break;
    }
    ::closedir(proc);
    return found;
}

bool CSystemdServiceStatus::IsRunning(const std::wstring& serviceName, uint32_t& error) {
    error = 0;
    const std::wstring daemon = MapServiceName(serviceName);
    if (!IsUnitName(daemon)) {
        error = ERROR_INVALID_NAME;
        return false;
    }
    if (!SystemdRuns()) return IsProcessRunning(daemon);
    uint32_t exitCode = 0;
    std::wstring output, errors;
    try {
        if (!RunProcessWithPipes(L"systemctl", L"is-active --quiet " + daemon + L".service", L"", kSystemctlTimeoutMs,
                                 exitCode, output, errors))
            return false;
    } catch (const Exception&) {
        return IsProcessRunning(daemon);
    }
    if (exitCode == kSystemctlNoSuchUnit) error = ERROR_SERVICE_DOES_NOT_EXIST;
    return exitCode == 0;
}
