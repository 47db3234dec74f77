#include "core/AgentUtils.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <mutex>
#include <vector>

#include <unistd.h>

namespace {

std::mutex g_pathMutex;
CPathString g_agentPath;
CPathString g_agentDataPath;

CPathString ReadDirectory(CPathString& cache, const wchar_t* valueName) {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    if (cache.empty()) {
        std::wstring value;
        if (GetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, valueName, value) && !value.empty())
            cache = value;
        else
            cache = GetModuleDirectory();
    }
    return cache;
}

}  // namespace

CPathString GetModuleDirectory() {
    const std::wstring program = GetProgramFilePath();
    if (program.empty()) return CPathString();
    return CPathString(program).GetPath();
}

CPathString GetAgentPath() { return ReadDirectory(g_agentPath, AGENT_REGISTRY_PATH_VALUE); }

CPathString GetAgentDataPath() { return ReadDirectory(g_agentDataPath, AGENT_REGISTRY_DATA_PATH_VALUE); }

CPathString GetAgentLogsPath() { return GetAgentDataPath().getExtend(L"logs"); }

void ResetAgentPaths() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_agentPath.clear();
    g_agentDataPath.clear();
}

std::wstring GetComponentName(int index) {
    switch (index) {
    case COMPONENT_SERVER: return L"Orlani Dxr Server";
    case COMPONENT_EVENT_MANAGER: return L"Orlani Dxr Event Manager";
    case COMPONENT_UPDATE_MANAGER: return L"Orlani Pov";
    case COMPONENT_AGENT: return L"Orlani Dxr Agent";
    case COMPONENT_REMOTE_INSTALLER: return L"Orlani Dxr Remote Installer";
    case COMPONENT_FRONTEND: return L"Orlani Dxr Frontend";
    case COMPONENT_ALERT_MANAGER: return L"Orlani Dxr Alert Manager";
    default: return L"Unknown";
    }
}

void relaunchAgent() {
    const std::wstring program = GetAgentPath().getExtend(AGENT_PROGRAM_NAME);
    KVLOG(KvLogTrace, L"Run process " << program << L" --restart");
    StartDetachedProcess({program, L"--restart"}, L"");
}
