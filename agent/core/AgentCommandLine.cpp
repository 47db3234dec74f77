#include "core/AgentCommandLine.h"

#include "core/SplitQuoted.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"

#include <exception>
#include <vector>

namespace {

// Operand kinds of the plug-in commands.
enum class Operand { Name, Path };

struct PluginCommandForm {
    const wchar_t* argument;
    const wchar_t* command;
    std::vector<Operand> operands;
};

const std::vector<PluginCommandForm>& PluginCommands() {
    static const std::vector<PluginCommandForm> forms = {
        {L"--install-plugin", L"install-plugin", {Operand::Name, Operand::Path}},
        {L"--uninstall-plugin", L"uninstall-plugin", {Operand::Name}},
        {L"--remove-plugin", L"uninstall-plugin", {Operand::Name}},
        {L"--load-plugin", L"load-plugin", {Operand::Name, Operand::Path}},
        {L"--unload-plugin", L"unload-plugin", {Operand::Name}},
        {L"--register-plugin", L"register-plugin", {Operand::Name, Operand::Path}},
        {L"--unregister-plugin", L"unregister-plugin", {Operand::Name}},
        {L"--group", L"change-group", {Operand::Name}},
    };
    return forms;
}

// Applies one option; false for a name that is no option.
bool ApplyOption(AgentConfig& config, const std::wstring& option, std::wstring value) {
    const std::wstring name = getLower(option);
    erase_trails(value, L"\"");
    if (name == L"--interface")
        config.SetIp(value);
    else if (name == L"--agent_port")
        config.SetPort(Str2Num(value));
    else if (name == L"--server_uri")
        config.SetServerUri(value);
    else if (name == L"--evhost_uri")
        config.SetEvhostUri(value);
    else if (name == L"--update_uri")
        config.SetUpdateUri(value);
    else if (name == L"--display_name")
        config.SetDisplayName(value);
    else if (name == L"--network_name")
        config.SetNetworkName(value);
    else if (name == L"--guid")
        config.SetGuid(value);
    else if (name == L"--product_config")
        ApplyProductConfig(config, value);
    else if (name == L"--setpullmodeenable")
        config.SetPullModeEnabled(getLower(value) == L"true");
    else
        return false;
    return true;
}

void SendPluginCommand(IAgentCommandClient* client, const std::wstring& command,
                       const std::vector<std::wstring>& operands) {
    if (!client)
        throw Exception(L"The command \"" + command +
                            L"\" cannot be sent: the local command channel to the agent service is not available",
                        -1);
    client->SendCommand(command, operands, AGENT_COMMAND_TIMEOUT_MS);
}

}  // namespace

bool ApplyProductConfig(AgentConfig& config, const std::wstring& value) {
    std::vector<std::wstring> segments;
    SplitQuoted(segments, value, L"$", false, true);
    std::wstring section;
    bool changed = false;
    for (const std::wstring& segment : segments) {
        if (segment[0] == L'[') {
            const size_t end = segment.find(L']');
            section = segment.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
            continue;
        }
        if (segment.size() <= 1) continue;
        std::vector<std::wstring> pair;
        SplitQuoted(pair, segment, L"=", false, true);
        if (pair.size() != 2) continue;
        if (section.empty()) {
            KVLOG(KvLogWarning,
                  L"--product_config: the key " << pair[0] << L" comes before any section and is ignored");
            continue;
        }
        config.SetValue(section, pair[0], pair[1]);
        changed = true;
    }
    return changed;
}

bool HandleAgentOptions(AgentConfig& config, int argc, const wchar_t* const* argv, IAgentCommandClient* client) {
    if (argc <= 1 || !argv) return false;
    bool changed = false;
    try {
        for (int i = 1; i < argc; ++i) {
            if (!argv[i]) continue;
            const std::wstring argument = argv[i];
            std::vector<std::wstring> tokens;
            SplitQuoted(tokens, argument, L"=", true, true);
            if (tokens.size() == 2) {
                if (ApplyOption(config, tokens[0], tokens[1])) changed = true;
                continue;
            }
            for (const PluginCommandForm& form : PluginCommands()) {
                if (argument != form.argument) continue;
                if (argc - 1 - i < static_cast<int>(form.operands.size())) break;
                std::vector<std::wstring> operands;
                for (Operand kind : form.operands) {
                    std::wstring operand = argv[++i] ? argv[i] : L"";
                    string_replace(operand, L"\"", L"");
                    if (kind == Operand::Name) lower(operand);
                    operands.push_back(std::move(operand));
                }
                SendPluginCommand(client, form.command, operands);
                break;
            }
        }
    } catch (...) {
        // What was set before the failing command is kept.
        if (changed) config.saveToFile();
        throw;
    }
    if (changed) config.saveToFile();
    return changed;
}
