#include "plugins/AgentCommands.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/SplitQuoted.h"
#include "core/ntservapp.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/Process.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace {

// Limit of the program-files directory as read from the registry.
constexpr size_t kProgramFilesMax = 260;

std::wstring ProgramFilesDirectory() {
    if (const char* value = std::getenv("PROGRAMFILES")) return Utf8ToWide(value);
    std::wstring directory;
    if (!GetRegKeyValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                        directory))
        return L"";
    if (directory.size() > kProgramFilesMax) directory.resize(kProgramFilesMax);
    return directory;
}

// The text after the first piece that SplitQuoted made of value (the piece
// began at the first non-blank character; it lost its two quotes when it
// was one quoted run followed by a blank).
std::wstring TextAfterFirstPiece(const std::wstring& value, const std::wstring& piece) {
    const size_t start = value.find_first_not_of(L' ');
    if (start == std::wstring::npos) return L"";
    size_t length = piece.size();
    if (value.compare(start, length, piece) != 0) length += 2;
    if (start + length >= value.size()) return L"";
    std::wstring rest = value.substr(start + length);
    const size_t first = rest.find_first_not_of(L' ');
    return first == std::wstring::npos ? L"" : rest.substr(first);
}

}  // namespace

void FillVersionRecord(const std::wstring& moduleFile, ProductRecord& record) {
    record.productId = 3;
    record.name = WideToUtf8(GetComponentName(COMPONENT_AGENT));
    record.moduleName = WideToUtf8(moduleFile);
    const std::wstring path = GetAgentPath().getExtend(moduleFile);
    ModuleInfo info;
    try {
        GetModuleInfo(path, info);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The version of " << path << L" cannot be read: " << e.text());
        info.version = L"-";
        info.details = L"-";
    }
    record.version = WideToUtf8(info.version);
    record.details = WideToUtf8(info.details);
}

void SaveAgentConfiguration(IPluginHost& host, const PluginConfiguration& configuration) {
    const std::wstring begin = AgentMessage(MSG_SAVING_CONFIGURATION);
    KVLOG(KvLogInfo, begin);
    host.WaitForProductInstallation();
    AgentConfig& running = host.GetConfiguration();
    AgentConfig file(running.getFileName(), true);
    file.ImportConfiguration(configuration);
    file.saveToFile();
    running.ImportConfiguration(configuration);
    host.RelaunchAgent();
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
}

UpdaterCommand MakeUpdaterCommand(const std::wstring& source) {
    const CPathString install = GetAgentPath();
    const std::wstring log = GetAgentLogsPath().getExtend(AGENT_UPDATER_LOG);
    const std::wstring config = install.getExtend(AGENT_UPDATER_CONFIG);
    UpdaterCommand command;
    command.program = install.getExtend(AGENT_UPDATER_PROGRAM);
    const std::pair<const wchar_t*, std::wstring> valued[] = {
        {L"--install-dir=", install}, {L"--internet-srvs=", source}, {L"--log=", log}, {L"--config=", config}};
    for (const auto& [option, value] : valued) {
        command.arguments.push_back(option + value);
        if (!command.argumentText.empty()) command.argumentText += L' ';
        command.argumentText += option + QuoteArgument(value);
    }
    command.arguments.push_back(L"--depend");
    command.argumentText += L" --depend";
    return command;
}

void RunUpdater(const std::wstring& source) {
    const UpdaterCommand command = MakeUpdaterCommand(source);
    KVLOG(KvLogInfo, command.program << L' ' << command.argumentText);
    RunProcess(command.program, command.argumentText, 0);
}

void ExecuteCommand(IPluginHost& host, const PluginCommand& command) {
    std::wstring value;
    for (const PluginParameter& parameter : command.parameters) {
        if (parameter.name == "app") {
            value = Utf8ToWide(parameter.value);
            break;
        }
    }
    std::vector<std::wstring> parts;
    SplitQuoted(parts, value, L" ", true, true);
    std::wstring program = parts.empty() ? L"" : parts.front();
    const std::wstring arguments = parts.empty() ? L"" : TextAfterFirstPiece(value, parts.front());
    erase_trails(program, L"\"");

    std::wstring path;
    if (!program.empty() && FileExists(program)) {
        path = program;
    } else if (!program.empty() && FileExists(GetAgentPath().getExtend(program))) {
        path = GetAgentPath().getExtend(program);
    } else {
        throw Exception(AgentMessage(MSG_PROGRAM_NOT_FOUND, {program}), -1);
    }
    if (host.VerifyFileSignature(path) != 0) throw Exception(AgentMessage(MSG_SIGNATURE_CHECK_FAILED, {path}), -1);
    KVLOG(KvLogInfo, value);
    // The program that was checked is the one that runs; the rest of the
    // value is its arguments.
    RunProcess(path, arguments, 0);
}

void UninstallAgent() {
    const std::wstring program = CPathString(ProgramFilesDirectory()).getExtend(AGENT_SETUP_PROGRAM);
    const std::wstring answers = GetAgentPath().getExtend(AGENT_UNINSTALL_ANSWER_FILE);
    const std::wstring arguments = FileExists(answers) ? L"/s /f1" + QuoteArgument(answers) : L"/remove";
    KVLOG(KvLogInfo, program << L' ' << arguments);
    RunProcess(program, arguments, 0);
}
