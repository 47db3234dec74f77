#include "service/ServerMain.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerService.h"
#include "service/ComponentTable.h"
#include "service/ExitCode.h"
#include "service/FileTools.h"
#include "service/ModuleVersions.h"
#include "service/ServerPaths.h"

#include <cstdio>
#include <vector>

std::wstring GetLogDirectory() {
    const std::wstring dataDirectory = GetServerDataPath();
    std::wstring directory;
    if (!dataDirectory.empty())
        directory = GetLogsDirectory();
    else
        directory = CPathString(GetModuleDirectory()).getExtend(L"logs");
    DirectoryExists(directory);
    return directory;
}

int ServerMain(int argc, char** argv, IServerCoreFactory& core) {
    // The server log lives until the process ends: every thread may still
    // log while the process goes down.
    auto* log = new CKvLocalizedLogFile(&GetLocalizer());
    const std::wstring logPath = CPathString(GetLogDirectory()).getExtend(L"server.txt");
    try {
        log->initlog(logPath, CKvLoggerConfiguration(KvLogInfo, CKvLoggerConfiguration::kDefaultFormat));
        CKvLogger::setInstance(log);
    } catch (const Exception& e) {
        std::fprintf(stderr, "talvos: cannot write the log %s: %s\n", WideToUtf8(logPath).c_str(), e.what());
    }

    LogModuleVersions(GetServerPath(), GetServerModuleNames());

    std::vector<std::wstring> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToWide(argv[i] ? argv[i] : ""));
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : arguments) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);

    int exitCode = KV_EXIT_SUCCESS;
    try {
        CServerService service(core, GetServerPath(), GetServerDataPath());
        service.ProcessCmd(argc, pointers.data());
        // 0 unless the program ran as the daemon and that run failed.
        exitCode = service.GetRunExitCode();
    } catch (const Exception& e) {
        KVLOG(KvLogCritical, e.text());
        // A failure must not read as success, whatever its code.
        exitCode = e.code() == 0 ? KV_EXIT_FAILURE : ToProcessExitCode(e.code());
    } catch (const std::exception& e) {
        KVLOG(KvLogCritical, Utf8ToWide(e.what()));
        exitCode = ToProcessExitCode(-1);
    }
    return exitCode;
}
