#pragma once
// What the agent's command line needs of the local command channel: the
// client side that hands a plug-in command to the running agent service (or
// does its local part when no service runs).

#include <string>
#include <vector>

class IAgentCommandClient {
public:
    virtual ~IAgentCommandClient() = default;

    // Sends command ("install-plugin", "uninstall-plugin", "load-plugin",
    // "unload-plugin", "register-plugin", "unregister-plugin",
    // "change-group") with its operands and waits up to timeoutMs for the
    // service's answer. Throws Exception when the service refuses or does
    // not answer in time.
    virtual void SendCommand(const std::wstring& command, const std::vector<std::wstring>& operands, int timeoutMs) = 0;
};
