#pragma once
// The firewall operations that the agent's uninstallation needs: taking out
// the entry that let the agent communicate and the opening of its SOAP port
// for incoming connections. The agent itself never adds firewall entries.

#include <cstdint>
#include <string>

// The protocol number of TCP, as firewalls name protocols.
constexpr int FIREWALL_PROTOCOL_TCP = 6;

class IFirewallManager {
public:
    virtual ~IFirewallManager() = default;

    // Removes the agent's entry: the rule called ruleName where the firewall
    // keeps named rules, otherwise the authorized application imagePath (only
    // when it is enabled). Nothing to remove is success. False, with
    // errorText, only when the firewall's rules cannot be read.
    virtual bool RemoveRuleOrApp(const std::wstring& imagePath, const std::wstring& ruleName,
                                 std::wstring& errorText) = 0;

    // Whether the firewall's current profile can be read; false when there is
    // no firewall manager to ask.
    virtual bool HasCurrentProfile() = 0;
    // Asks whether the port is open for incoming connections of the
    // protocol; false when the question fails.
    virtual bool IsPortEnabled(int32_t port, int protocol, bool& enabled) = 0;
    // Closes the port's opening when it is open; false when that fails.
    virtual bool RemovePort(int32_t port, int protocol) = 0;
};
