#include "AgentSetupStart.h"

#include "CfgPageKit/CSettingsMainDlg.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>

bool IsServerProgramPath(const std::string& programPath) {
    std::string stem = std::filesystem::path(programPath).stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    return stem == "talvos";
}

std::string HostProgramPath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

bool StartAgentSetupPlug() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        if (IsServerProgramPath(HostProgramPath())) return;
        InitCfgPageKit();
        started = true;
    });
    return started;
}
