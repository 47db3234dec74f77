#include "AgentSetupStart.h"

#include "AgentSetupStrings.h"

#include "corlibw/CGuiPluginException.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool IsServerProgramPath(const std::string& programPath) {
    std::string stem = fs::path(programPath).stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    return stem == "talvos";
}

std::string HostProgramPath() {
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

namespace {

std::wstring Widen(const std::string& text) { return {text.begin(), text.end()}; }

// The directory of this plug-in's own file.
fs::path OwnDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LoadAgentSetupPages), &info) == 0 || !info.dli_fname) return {};
    return fs::path(info.dli_fname).parent_path();
}

}  // namespace

const AgentSetupPagesEntries& LoadAgentSetupPages() {
    static std::mutex lock;
    static AgentSetupPagesEntries entries;
    std::lock_guard<std::mutex> guard(lock);
    if (entries.configDialog) return entries;
    const std::string program = HostProgramPath();
    if (IsServerProgramPath(program)) throw CGuiPluginException(AgentSetupString(IDS_NO_DIALOGS_IN_SERVER));
    std::vector<fs::path> candidates;
    if (fs::path own = OwnDirectory(); !own.empty()) candidates.push_back(own / kAgentSetupPagesLibrary);
    if (!program.empty()) candidates.push_back(fs::path(program).parent_path() / kAgentSetupPagesLibrary);
    std::string reason = "not found";
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error)) continue;
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = ::dlerror();
            reason = text ? text : "cannot be loaded";
            continue;
        }
        AgentSetupPagesEntries found;
        found.configDialog =
            reinterpret_cast<AgentSetupPagesConfigDialogFn>(::dlsym(handle, kAgentSetupPagesConfigDialog));
        found.commandsDialog =
            reinterpret_cast<AgentSetupPagesCommandsDialogFn>(::dlsym(handle, kAgentSetupPagesCommandsDialog));
        found.destroy = reinterpret_cast<AgentSetupPagesDestroyFn>(::dlsym(handle, kAgentSetupPagesDestroy));
        if (found.configDialog && found.commandsDialog && found.destroy) {
            // Stays loaded: the dialogs it made may outlive any call.
            entries = found;
            return entries;
        }
        ::dlclose(handle);
        reason = candidate.string() + " lacks its entry points";
    }
    throw CGuiPluginException(AgentSetupString(IDS_PAGES_NOT_LOADED) + L" " + Widen(reason));
}
