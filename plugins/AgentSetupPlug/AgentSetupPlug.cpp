// The entry points of the agent's GUI plug-in (GuiPluginInterface.h): the
// agent's default configuration and commands for server and console, the
// configuration dialog and the command dialogs for the console. It offers
// no set-up dialog, no modify dialog and prepares no dependency archive.

#include "AgentSetupStart.h"
#include "AgentSetupStrings.h"

#include <unistd.h>

#include <climits>
#include <string>

#define AGENT_SETUP_API extern "C" __attribute__((visibility("default")))

namespace {

std::wstring LocalUri(int port) {
    char name[HOST_NAME_MAX + 1] = {};
    std::string host = "localhost";
    if (::gethostname(name, sizeof(name) - 1) == 0 && name[0]) host = name;
    return L"http://" + std::wstring(host.begin(), host.end()) + L":" + std::to_wstring(port);
}

}  // namespace

AGENT_SETUP_API bool getConfigDefaults(CPluginConfigData* defaults) {
    CPluginConfigSection& general = (*defaults)[L"agent.general"];
    general[L"registration_delay"] = L"30";
    general[L"events_commit_interval"] = L"60";
    general[L"drop_events"] = L"1";
    general[L"use_pull_mode"] = L"false";
    general[L"pull_interval"] = L"60";
    general[L"set_error_on_critical_event"] = L"false";
    general[L"packages_from_pov"] = L"false";
    (*defaults)[L"soap"][L"evhost_uri"] = LocalUri(7010);
    (*defaults)[L"soap"][L"server_uri"] = LocalUri(7000);
    CPluginConfigSection& communication = (*defaults)[L"communication"];
    communication[L"update_uri"] = LocalUri(80);
    // The agent's own default; the page warns when it is switched on.
    communication[L"ssl_server_auth_enable"] = L"false";
    communication[L"ssl_server_auth_cn_check_enable"] = L"true";
    return true;
}

AGENT_SETUP_API bool getCommands(GuiPluginCommandList* commands) {
    commands->push_back({L"update", AgentSetupString(IDS_CMD_UPDATE), L"", {}});
    commands->push_back({L"execute", AgentSetupString(IDS_CMD_EXECUTE), L"", {}});
    return true;
}

AGENT_SETUP_API bool getSetupDefaults(CPluginConfigData*, bool* hasDefaults) {
    *hasDefaults = false;
    return true;
}

AGENT_SETUP_API bool getSetupDialog(QWidget**, CGuiPluginCallbacks**, const CPluginConfigData*,
                                    const CPluginConfigData*, GuiPluginDialogInfo*) {
    return false;
}

// The dialogs come from the dialog library, loaded on the first request.
AGENT_SETUP_API bool getConfigDialog(QWidget** dialog, CGuiPluginCallbacks** callbacks, const CPluginConfigData* base,
                                     const CPluginConfigData* own, GuiPluginDialogInfo* info) {
    return LoadAgentSetupPages().configDialog(dialog, callbacks, base, own, info);
}

AGENT_SETUP_API bool getCommandsDialog(QWidget** dialog, CGuiPluginCommandCallbacks** callbacks,
                                       const std::wstring* commandName, const GuiPluginCommandParameters* parameters,
                                       GuiPluginDialogInfo* info) {
    return LoadAgentSetupPages().commandsDialog(dialog, callbacks, commandName, parameters, info);
}

namespace {

// Only what a dialog request made comes back here, so the library is
// loaded; nothing is thrown out of the destroy entry points.
void DestroyDialog(QWidget* dialog) noexcept {
    if (!dialog) return;
    try {
        LoadAgentSetupPages().destroy(dialog);
    } catch (...) {
    }
}

}  // namespace

AGENT_SETUP_API void destroy(QWidget* dialog, CGuiPluginCallbacks*) { DestroyDialog(dialog); }

AGENT_SETUP_API void destroyCommands(QWidget* dialog, CGuiPluginCommandCallbacks*) { DestroyDialog(dialog); }
