#pragma once
// The shape that agentup, agentdown, allup and alldown share. Each starts or
// stops service programs of the system through the switches of their service
// frame, one target after the other, and writes a log of its own:
//
//   program    targets (in the directory of)       verbs
//   agentup    agent (agent key, value Path)         --checkstatus, then
//                                                     --start if not running
//   agentdown  agent                                 --stop
//   allup      evhost, talvos, gux (product key,     --checkstatus, then
//              value ServerPath)                      --start if not running
//   alldown    evhost, talvos, gux                   --stop
//
// The log is "logs/<program>.log" in the data directory: the agent key's
// DataPath, or the product key's ServerDataPath (ServerPath when that value
// is missing); the logs directory is created when missing. A missing
// directory value leaves the bare program name, which the process runner
// looks up in PATH. Only the exit code of --checkstatus is read (0: the
// service runs); those of --start and --stop are not used.

#include <string>
#include <vector>

class CStartStopTool {
public:
    enum class Operation { Start, Stop };

    // A log line about a target: prefix + path + suffix.
    struct Line {
        std::wstring prefix;
        std::wstring suffix;
        std::wstring For(const std::wstring& path) const { return prefix + path + suffix; }
    };

    static constexpr const wchar_t* kProductKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";
    static constexpr const wchar_t* kAgentKey = L"Software\\ORLANI\\Dxr Enterprise Console\\Agent";

    static CStartStopTool AgentUp();
    static CStartStopTool AgentDown();
    static CStartStopTool AllUp();
    static CStartStopTool AllDown();

    // Runs the tool; gives the process exit code (StartStopExitCode.h).
    int Run() const;

    const std::wstring& GetLogName() const { return m_logName; }
    const std::vector<std::wstring>& GetTargets() const { return m_targets; }

private:
    CStartStopTool() = default;

    std::wstring TargetDirectory() const;
    std::wstring DataDirectory() const;
    void StartTarget(const std::wstring& path) const;
    void StopTarget(const std::wstring& path) const;

    Operation m_operation = Operation::Start;
    std::wstring m_logName;         // file name in the logs directory
    std::wstring m_key;             // registry key under HKEY_LOCAL_MACHINE
    std::wstring m_directoryValue;  // the targets' directory
    std::wstring m_dataValue;       // the data directory
    bool m_dataFallsBackToDirectory = false;
    std::vector<std::wstring> m_targets;  // program names, in order
    Line m_beginLine;                     // before --start or --stop
    Line m_endLine;                       // after it
};
