#include "core/ntservapp.h"

#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/SecretMasking.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "corlibw/SystemInfo.h"

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

bool IsFileNameCharacter(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' ||
           c == L'.' || c == L'=';
}

void PrintToConsole(const std::wstring& text) {
    std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    std::fflush(stderr);
}

}  // namespace

const std::vector<std::wstring>& GetAgentModules() {
    static const std::vector<std::wstring> modules = {AGENT_PROGRAM_NAME, L"libcorlibw.so", L"libEnterpriseSoap.so"};
    return modules;
}

std::wstring MakeLogFileNamePart(const std::wstring& argument) {
    std::wstring text = argument;
    string_replace(text, L"\"", L"");
    text = MaskSecrets(text);
    for (wchar_t& c : text) {
        if (!IsFileNameCharacter(c)) c = L'_';
    }
    if (text.size() > LOG_NAME_PART_MAX) text.resize(LOG_NAME_PART_MAX);
    return text;
}

std::wstring GetAgentLogFilePath(int argc, const wchar_t* const* argv) {
    std::wstring name = L"agent.log";
    if (argc > 1 && argv && argv[1]) name = L"agent" + MakeLogFileNamePart(argv[1]) + L".log";
    return GetAgentLogsPath().getExtend(name);
}

std::wstring JoinArgumentsForLog(int argc, const wchar_t* const* argv) {
    std::wstring text;
    for (int i = 1; i < argc && argv; ++i) {
        if (!argv[i]) continue;
        text += MaskSecrets(argv[i]);
        text += L' ';
    }
    return text;
}

void LogModuleVersions() {
    const CPathString directory = GetAgentPath();
    for (const std::wstring& module : GetAgentModules()) {
        const std::wstring path = directory.getExtend(module);
        ModuleInfo info;
        if (!TryGetModuleInfo(path, info)) continue;
        KVLOG(KvLogInfo, AgentMessage(MSG_MODULE_VERSION, {path, info.version}));
    }
}

int ToProcessExitCode(int code) {
    const int low = code & 0xFF;
    return low == 0 ? 1 : low;
}

int AgentMain(int argc, const wchar_t* const* argv, const AgentStartup& startup) {
    try {
        // 1. The message table; nothing can be logged before it.
        GetAgentMessageTable().Load(GetAgentPath().getExtend(AGENT_MESSAGE_FILE));

        // 2. The log file, at level warning until agent.ini is read. When it
        // cannot be opened, the failure goes to the console below.
        const std::wstring logPath = GetAgentLogFilePath(argc, argv);
        CreateDir(CPathString(logPath).GetPath());
        // The last five logs are kept (a crashed run's log survives a few
        // restarts), also when something is logged before agent.ini is read.
        constexpr int kLogBackups = 5;
        CKvLoggerConfiguration early(KvLogWarning);
        early.setBackupCount(kLogBackups);
        CKvLogger::instance().initlog(logPath, early);

        // 3. The service object, which reads agent.ini.
        CNTService& service = startup.createService();
        AgentConfig& config = startup.configuration();
        // The agent listens, and so counts as started, only after its
        // registration delay: a start or restart waits that much longer.
        service.SetStartWait(service.GetStartWait() + std::chrono::seconds(config.GetRegistrationDelay()));

        // 4. The configured logging.
        CKvLoggerConfiguration logging(config.GetLogLevel());
        logging.setMaxSize(static_cast<uint64_t>(config.GetLogFileSize()));
        logging.setAppend(config.IsLogAppend());
        logging.setBackupCount(kLogBackups);
        const std::wstring format = config.GetLogFormatString();
        if (!format.empty()) logging.setFormat(format);
        CKvLogger::instance().reconfigure(logging);

        // 5. to 8. The start-up lines.
        KVLOG(KvLogInfo, JoinArgumentsForLog(argc, argv));
        std::wstring os;
        GetOSVersion(os);
        KVLOG(KvLogInfo, os);
        LogModuleVersions();
        if (startup.checkOwnSignature) startup.checkOwnSignature(GetAgentPath().getExtend(AGENT_PROGRAM_NAME));

        // 9. The service frame: service verbs, options, or the service itself.
        service.ProcessCmd(argc, argv);
        return 0;
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        if (!CKvLogger::instance().isEnabledFor(KvLogError)) PrintToConsole(e.text());
        return ToProcessExitCode(e.code());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, Utf8ToWide(e.what()));
        if (!CKvLogger::instance().isEnabledFor(KvLogError)) PrintToConsole(Utf8ToWide(e.what()));
        return ToProcessExitCode(-1);
    }
}

int AgentMain(int argc, char** argv, const AgentStartup& startup) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(Utf8ToWide(argv && argv[i] ? argv[i] : ""));
    std::vector<const wchar_t*> pointers;
    for (const auto& t : texts) pointers.push_back(t.c_str());
    pointers.push_back(nullptr);
    return AgentMain(argc, pointers.data(), startup);
}
