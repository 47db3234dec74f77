#pragma once
// Start-up of the agent program: message table, log file, the start-up lines
// of the log, then the service frame with the command line.

#include "core/AgentConfig.h"

#include "corlibw/CNTService.h"

#include <functional>
#include <string>
#include <vector>

// What the start-up needs of the agent's service object.
struct AgentStartup {
    // Creates the service object (once; its constructor reads agent.ini) and
    // returns it.
    std::function<CNTService&()> createService;
    // The service object's agent.ini.
    std::function<AgentConfig&()> configuration;
    // Checks the signature of the agent's own program file and logs the
    // result; optional (left out while no signature check is built in).
    std::function<void(const std::wstring& programPath)> checkOwnSignature;
};

// The program files whose versions are logged at start (in the install
// directory): the agent, the common library and the SOAP library.
const std::vector<std::wstring>& GetAgentModules();

// The log file: "agent.log" in the logs directory when there are no
// arguments; otherwise "agent" + the first argument (see
// MakeLogFileNamePart) + ".log".
std::wstring GetAgentLogFilePath(int argc, const wchar_t* const* argv);

// The first argument as it may appear in a file name: double quotes removed,
// secret values masked, every character other than a letter, a digit, "-",
// "_", "." or "=" replaced by "_", and cut to LOG_NAME_PART_MAX characters.
constexpr size_t LOG_NAME_PART_MAX = 64;
std::wstring MakeLogFileNamePart(const std::wstring& argument);

// The arguments after the program name, each followed by one blank, with
// secret values masked, as the start-up logs them.
std::wstring JoinArgumentsForLog(int argc, const wchar_t* const* argv);

// Logs message 1003 (path, version) for every module of GetAgentModules; a
// file whose version cannot be read is logged as a warning.
void LogModuleVersions();

// The whole start-up; returns the process's exit code: 0 when the service
// frame returned, else the code of the Exception that ended the start-up
// (-1 for any other failure) brought into the range 1..255.
int AgentMain(int argc, const wchar_t* const* argv, const AgentStartup& startup);
// The same for the arguments of main (UTF-8).
int AgentMain(int argc, char** argv, const AgentStartup& startup);

// An Exception code as a process exit code: the low 8 bits, with 1 in place
// of 0, so that a failure never reads as success.
int ToProcessExitCode(int code);
