#pragma once
// Where the event manager's files are. The registry key
//
//   HKEY_LOCAL_MACHINE\SOFTWARE\ORLANI\Dxr Enterprise Console\Evhost
//     Path      the install directory: the program and its message file
//     DataPath  the data directory: the configuration "evhost.conf", the
//               database settings "EvhostDb.ini", the embedded database,
//               the pid file and the "logs" directory
//
// names them, as the agent's key names the agent's. Without Path the
// program's own directory is the install directory; without DataPath the
// install directory is the data directory too.

#include <string>

constexpr const wchar_t EVHOST_REGISTRY_KEY[] = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost";
constexpr const wchar_t EVHOST_CONFIG_FILE[] = L"evhost.conf";
constexpr const wchar_t EVHOST_MESSAGE_FILE[] = L"evhost_msg.kvr";

// The running program's file.
std::wstring GetEvhostProgramPath();
std::wstring GetEvhostInstallPath();
std::wstring GetEvhostDataPath();
std::wstring GetEvhostConfigFilePath();
std::wstring GetEvhostLogsPath();

// The log file in the logs directory: "evhost.log" for the daemon (no
// arguments); for a command-line run "evhost" + its first argument, with
// every character other than a letter, a digit, "-", "_", "." or "="
// replaced by "_" and cut to 64 characters, + ".log" (so "evhost --restart"
// writes "evhost--restart.log" and never truncates the daemon's log).
std::wstring GetEvhostLogFilePath(int argc, const wchar_t* const* argv);
