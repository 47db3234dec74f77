#include "core/AgentFirewall.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <exception>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// Runs one firewall step; what it throws is logged, not passed on.
void RunStep(const wchar_t* what, const std::function<void()>& step) {
    try {
        step();
    } catch (const Exception& e) {
        KVLOG(KvLogTrace, what << L" failed: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogTrace, what << L" failed: " << Utf8ToWide(e.what()));
    }
}

}  // namespace

std::wstring GetAgentFirewallEntryName() { return AgentMessage(MSG_FIREWALL_ENTRY_NAME) + AGENT_FIREWALL_ENTRY_SUFFIX; }

bool RemoveFirewallApplication(IFirewallManager& firewall, const std::wstring& entryName) {
    std::wstring errorText;
    const bool removed = firewall.RemoveRuleOrApp(GetProgramFilePath(), entryName, errorText);
    if (!removed)
        KVLOG(KvLogTrace, L"Error while disabling application " << entryName << L" in firewall: " << errorText);
    return removed;
}

bool RemoveFirewallIncomingPort(IFirewallManager& firewall, int32_t port) {
    if (!firewall.HasCurrentProfile()) {
        KVLOG(KvLogTrace, L"Firewall state couldn't be checked");
        return true;
    }
    bool enabled = false;
    if (!firewall.IsPortEnabled(port, FIREWALL_PROTOCOL_TCP, enabled)) {
        KVLOG(KvLogTrace, L"Could not check if the incoming connection port is activated in the firewall");
        return true;
    }
    if (!enabled) return true;
    KVLOG(KvLogTrace, L"Windows XP SP2 Firewall is activated, Removing incoming permissions");
    if (firewall.RemovePort(port, FIREWALL_PROTOCOL_TCP))
        KVLOG(KvLogTrace, L"Successful removed application from incoming communication");
    else
        KVLOG(KvLogTrace, L"Removing the application from incoming communications was not successful");
    return true;
}

void RemoveAgentFirewallEntries(IFirewallManager& firewall, const AgentConfig& config) {
    const std::wstring entryName = GetAgentFirewallEntryName();
    RunStep(L"Removing the agent's firewall entry", [&] { RemoveFirewallApplication(firewall, entryName); });
    RunStep(L"Removing the agent's port from the firewall",
            [&] { RemoveFirewallIncomingPort(firewall, config.GetPort()); });
}
