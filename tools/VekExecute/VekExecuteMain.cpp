#include "VekExecuteMain.h"

#include "CCommandLine.h"
#include "CShellFolders.h"
#include "Placeholders.h"
#include "VekExitCode.h"

#include "corlibw/Exception.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <string>

std::string VekExecuteUsage() {
    const std::string indent = "      ";
    std::string text;
    text += "Usage:VekExecute app param1 [param2, ...]\n";
    text += indent + "The following placeholders are available:\n";
    text += indent + "$COMMAPPDATADIR$\n";
    text += indent + "$WINDIR$\n";
    text += indent + "$SYSTEM32DIR$\n";
    text += indent + "$QUOTE$\n";
    text += "Return values: \n";
    text += indent + "- Application return value when successful started\n";
    text += indent + std::to_string(ToVekExitCode(VEK_ERROR_WINDOWS_DIR)) + ": Couldn't retrieve windows directory\n";
    text += indent + std::to_string(ToVekExitCode(VEK_ERROR_SYSTEM_DIR)) + ": Couldn't retrieve system32 directory\n";
    text += indent + std::to_string(ToVekExitCode(VEK_ERROR_COMMON_APPDATA_DIR)) +
            ": Couldn't retrieve common application data directory\n";
    text += indent + std::to_string(ToVekExitCode(VEK_ERROR_PROCESS_START)) + ": Process failed to start.\n";
    return text;
}

namespace {

// Starts the command and waits for its end: its exit code, or -1 when the
// wait failed.
int StartAndWait(const CCommandLine& command) {
    try {
        return RunProcess(command.GetProgram(), command.GetArgumentText(), -1);
    } catch (const Exception& e) {
        throw Exception(L"Process failed to start: " + e.text(), VEK_ERROR_PROCESS_START);
    }
}

}  // namespace

int RunVekExecute(const std::vector<std::wstring>& arguments, std::ostream& out, CShellFolders& folders) {
    if (arguments.empty()) {
        out << VekExecuteUsage() << std::flush;
        return ToVekExitCode(VEK_ERROR_GENERAL);
    }
    try {
        CCommandLine command;
        for (const std::wstring& argument : arguments) command.AppendArgument(expandPlaceholders(argument, folders));
        if (command.IsEmpty())
            throw Exception(L"Process failed to start: no program is given", VEK_ERROR_PROCESS_START);
        return ToVekExitCode(StartAndWait(command));
    } catch (const Exception& e) {
        out << WideToUtf8(e.text()) << std::flush;
        return ToVekExitCode(e.code());
    }
}
