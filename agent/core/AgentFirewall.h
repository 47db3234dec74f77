#pragma once
// What the agent's uninstallation takes out of the firewall: first the entry
// named by the text of message 1000 followed by " (Outgoing)", then the
// opening of the configured SOAP port (TCP). Nothing here stops the
// uninstallation: failures are logged at trace level and it goes on.

#include "core/IFirewallManager.h"

#include <cstdint>
#include <string>

class AgentConfig;

// Follows the text of message 1000 in the agent's entry name.
constexpr const wchar_t AGENT_FIREWALL_ENTRY_SUFFIX[] = L" (Outgoing)";

// The agent's entry name from the message table.
std::wstring GetAgentFirewallEntryName();

// Removes the entry of the running program (its full path) or the rule
// called entryName. A false result (the firewall's rules cannot be read) is
// logged with the firewall's error text and given back.
bool RemoveFirewallApplication(IFirewallManager& firewall, const std::wstring& entryName);

// Closes the port's opening for incoming TCP connections when it is open,
// logging each step. Always true.
bool RemoveFirewallIncomingPort(IFirewallManager& firewall, int32_t port);

// The uninstallation's step: the agent's entry, then agent.ini's port. An
// exception of the firewall is logged and does not end the step.
void RemoveAgentFirewallEntries(IFirewallManager& firewall, const AgentConfig& config);
