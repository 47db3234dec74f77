#include "CStartStopTool.h"

#include "StartStopExitCode.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <cstdio>
#include <exception>

namespace {

const wchar_t* const kCheckStatus = L" --checkstatus";
const wchar_t* const kStart = L" --start";
const wchar_t* const kStop = L" --stop";

std::wstring ReadMachineValue(const std::wstring& key, const std::wstring& name, bool& found) {
    std::wstring value;
    found = GetRegKeyValue(HKEY_LOCAL_MACHINE, key, name, value);
    return value;
}

// A failure that ends the run: into the log at critical level, and onto
// standard error when there is no log to take it.
void ReportFailure(const std::wstring& text) {
    CKvLogger& logger = CKvLogger::instance();
    if (logger.isEnabledFor(KvLogCritical))
        logger.log(KvLogCritical, L"Exception: " + text, __FILE__, __LINE__);
    else
        fprintf(stderr, "Exception: %s\n", WideToUtf8(text).c_str());
}

}  // namespace

CStartStopTool CStartStopTool::AgentUp() {
    CStartStopTool tool;
    tool.m_operation = Operation::Start;
    tool.m_logName = L"agentup.log";
    tool.m_key = kAgentKey;
    tool.m_directoryValue = L"Path";
    tool.m_dataValue = L"DataPath";
    tool.m_targets = {L"agent"};
    tool.m_beginLine = {L"Application ", L" is not running, starting application"};
    tool.m_endLine = {L"Finished reinstalling + restarting ", L""};
    return tool;
}

CStartStopTool CStartStopTool::AgentDown() {
    CStartStopTool tool = AgentUp();
    tool.m_operation = Operation::Stop;
    tool.m_logName = L"agentdown.log";
    tool.m_beginLine = {L"Application ", L" stopping application"};
    tool.m_endLine = {L"Finished stopping ", L""};
    return tool;
}

CStartStopTool CStartStopTool::AllUp() {
    CStartStopTool tool;
    tool.m_operation = Operation::Start;
    tool.m_logName = L"allup.log";
    tool.m_key = kProductKey;
    tool.m_directoryValue = L"ServerPath";
    tool.m_dataValue = L"ServerDataPath";
    tool.m_dataFallsBackToDirectory = true;
    tool.m_targets = {L"evhost", L"talvos", L"gux"};
    tool.m_beginLine = {L"Restarting ", L""};
    tool.m_endLine = {L"Finished restarting ", L""};
    return tool;
}

CStartStopTool CStartStopTool::AllDown() {
    CStartStopTool tool = AllUp();
    tool.m_operation = Operation::Stop;
    tool.m_logName = L"alldown.log";
    tool.m_beginLine = {L"Stopping ", L""};
    tool.m_endLine = {L"Finished stopping ", L""};
    return tool;
}

std::wstring CStartStopTool::TargetDirectory() const {
    bool found = false;
    return ReadMachineValue(m_key, m_directoryValue, found);
}

std::wstring CStartStopTool::DataDirectory() const {
    bool found = false;
    const std::wstring data = ReadMachineValue(m_key, m_dataValue, found);
    if (!found && m_dataFallsBackToDirectory) return TargetDirectory();
    return data;
}

void CStartStopTool::StartTarget(const std::wstring& path) const {
    if (RunProcess(path, kCheckStatus, -1) == 0) {
        KVLOG(KvLogTrace, L"Application " << path << L" already running");
        return;
    }
    KVLOG(KvLogTrace, m_beginLine.For(path));
    RunProcess(path, kStart, -1);
    KVLOG(KvLogTrace, m_endLine.For(path));
}

void CStartStopTool::StopTarget(const std::wstring& path) const {
    KVLOG(KvLogTrace, m_beginLine.For(path));
    RunProcess(path, kStop, -1);
    KVLOG(KvLogTrace, m_endLine.For(path));
}

int CStartStopTool::Run() const {
    try {
        const CPathString logs = CPathString(DataDirectory()).getExtend(L"logs");
        CreateDir(logs);
        CKvLogger::instance().initlog(logs.getExtend(m_logName), CKvLoggerConfiguration(KvLogDebug));

        const CPathString directory = TargetDirectory();
        for (const std::wstring& target : m_targets) {
            const std::wstring path = directory.getExtend(target);
            if (m_operation == Operation::Start)
                StartTarget(path);
            else
                StopTarget(path);
        }
        return 0;
    } catch (const Exception& e) {
        ReportFailure(e.text());
        return ToStartStopExitCode(e.code() != 0 ? e.code() : -1);
    } catch (const std::exception& e) {
        ReportFailure(Utf8ToWide(e.what()));
        return ToStartStopExitCode(-1);
    }
}
