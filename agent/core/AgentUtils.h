#pragma once
// Where the agent's files are, the display names of the system's programs,
// and the restart of the agent from inside itself.
//
// Every file of the agent lies below one of two directories: the install
// directory (programs, message file, SSL key material, plug-ins) and the
// data directory (agent.ini, logs, queue and task files, received files).
// The installer records both in the registry; the agent and its start and
// stop utilities find them here.

#include "corlibw/CPathString.h"

#include <string>

// The registry key of the agent (under HKEY_LOCAL_MACHINE) and its values.
constexpr const wchar_t AGENT_REGISTRY_KEY[] = L"Software\\ORLANI\\Dxr Enterprise Console\\Agent";
constexpr const wchar_t AGENT_REGISTRY_PATH_VALUE[] = L"Path";
constexpr const wchar_t AGENT_REGISTRY_DATA_PATH_VALUE[] = L"DataPath";

// The agent's program file in the install directory.
constexpr const wchar_t AGENT_PROGRAM_NAME[] = L"agent";

// Component indexes of GetComponentName.
enum AgentComponentIndex : int {
    COMPONENT_SERVER = 0,
    COMPONENT_EVENT_MANAGER = 1,
    COMPONENT_UPDATE_MANAGER = 2,
    COMPONENT_AGENT = 3,
    COMPONENT_REMOTE_INSTALLER = 5,
    COMPONENT_FRONTEND = 8,
    COMPONENT_ALERT_MANAGER = 9,
};

// The directory of the running program's file.
CPathString GetModuleDirectory();

// The install directory: the registry value "Path", else the directory of the
// running program. The data directory: the value "DataPath", else the
// directory of the running program. A value that is present but empty counts
// as absent. Both are read once and kept for the process.
CPathString GetAgentPath();
CPathString GetAgentDataPath();
// The data directory extended by "logs" (not created here).
CPathString GetAgentLogsPath();

// Forgets the kept directories, so that the next calls read the registry
// again (after the installer has changed it).
void ResetAgentPaths();

// The display name of a component of the system; "Unknown" for an index
// that names none.
std::wstring GetComponentName(int index);

// Restarts the agent's service from a process of its own: runs the agent's
// program of the install directory with "--restart", detached from this
// process, so that it outlives the service it stops. Not waited for.
void relaunchAgent();
