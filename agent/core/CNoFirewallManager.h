#pragma once
// The firewall of a computer without a firewall manager that holds entries
// of the agent, which is what Linux is: its packet filters (nftables,
// iptables) have no per-program entries, and the agent's installation adds
// no rules to them. There is no rule to remove and no profile to read, so
// the uninstallation logs that the firewall state couldn't be checked and
// goes on.

#include "core/IFirewallManager.h"

class CNoFirewallManager : public IFirewallManager {
public:
    // No entry of the agent exists: success without removing anything.
    bool RemoveRuleOrApp(const std::wstring& imagePath, const std::wstring& ruleName, std::wstring& errorText) override;
    // There is no profile: false.
    bool HasCurrentProfile() override;
    // Without a profile the question fails: false, enabled false.
    bool IsPortEnabled(int32_t port, int protocol, bool& enabled) override;
    // Nothing to close: false.
    bool RemovePort(int32_t port, int protocol) override;
};
