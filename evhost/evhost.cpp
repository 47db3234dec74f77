// The event manager program: the message table, the log file, the start-up
// lines of the log, then the service frame with the command line (the
// daemon without arguments, or one of the service verbs).

#include "evhost/CEvhostHandlers.h"
#include "evhost/CEvhostService.h"
#include "evhost/EvhostMessages.h"
#include "evhost/EvhostPaths.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/StringConv.h"
#include "corlibw/SystemInfo.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

void PrintToConsole(const std::wstring& text) {
    std::fprintf(stderr, "%s\n", WideToUtf8(text).c_str());
    std::fflush(stderr);
}

// An Exception code as an exit code: the low 8 bits, never 0.
int ToExitCode(int code) {
    const int low = code & 0xFF;
    return low == 0 ? 1 : low;
}

void LogModuleVersions() {
    for (const std::wstring& file : CEvhostHandlers::GetModuleFiles()) {
        ModuleInfo info;
        if (!TryGetModuleInfo(file, info)) continue;
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_MODULE_VERSION, {file, info.version}));
    }
}

const wchar_t kUsage[] = L"Usage: evhost [--start | --stop | --restart | --checkstatus | --install | --remove]\n"
                         L"Without an option the event manager runs in the foreground until it is told to stop.";

int EvhostMain(int argc, const wchar_t* const* argv) {
    try {
        // The message table first: the texts of everything below come from it.
        GetEvhostMessageTable().Load(CPathString(GetEvhostInstallPath()).getExtend(EVHOST_MESSAGE_FILE));

        // The log file, at level warning until the configuration is read.
        const std::wstring logPath = GetEvhostLogFilePath(argc, argv);
        CreateDir(CPathString(logPath).GetPath());
        CKvLoggerConfiguration early(KvLogWarning);
        early.setBackupCount(CEvhostConfig::kDefaultLogBackups);
        CKvLogger::instance().initlog(logPath, early);

        CEvhostService service;
        CKvLogger::instance().reconfigure(service.GetConfig().GetLoggerConfiguration());

        std::wstring arguments;
        for (int i = 1; i < argc; ++i) arguments += std::wstring(argv[i] ? argv[i] : L"") + L" ";
        KVLOG(KvLogInfo, L"evhost " << arguments);
        std::wstring os;
        GetOSVersion(os);
        KVLOG(KvLogInfo, os);
        LogModuleVersions();

        const bool handled = service.ProcessCmd(argc, argv);
        if (argc > 1 && !handled) {
            PrintToConsole(kUsage);
            return 1;
        }
        return 0;
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        PrintToConsole(e.text());
        return ToExitCode(e.code());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, Utf8ToWide(e.what()));
        PrintToConsole(Utf8ToWide(e.what()));
        return ToExitCode(-1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < argc; ++i) texts.push_back(Utf8ToWide(argv[i] ? argv[i] : ""));
    std::vector<const wchar_t*> pointers;
    for (const auto& text : texts) pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return EvhostMain(argc, pointers.data());
}
