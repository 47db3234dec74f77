#pragma once
// The client side of the local command channel, used by command-line calls
// of the agent program: hands a plug-in command to the running agent service
// and turns its answer into the call's result.
//
// Each command first waits for the service's command channel (the command
// event): registration_delay (30 when 0 or absent) plus 10 tries, one step
// apart, the first at once. When the channel is up, the command goes through
// the command file and the two events; an answer other than 0 is thrown as
// Exception with the answer's message and number, and a service that does
// not answer in time fails the command too. When no service runs, the part
// of the command that needs none is done here:
//   install-plugin, register-plugin      message 1125; the plug-in is stored
//                                        in agent.ini for the next start
//   uninstall-plugin, unregister-plugin  message 1126; it is removed there
//   load-plugin, unload-plugin, change-group  message 1122; nothing
// A caller without access to the channel (another user than the service's)
// gets an Exception at once.

#include "core/AgentConfig.h"
#include "core/IAgentCommandClient.h"

#include "plugins/LocalCommandChannelNames.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CLocalCommandClient : public IAgentCommandClient {
public:
    // config: this call's agent.ini (registration_delay; the local part of
    // register and unregister). dataDirectory: where the command file lies.
    // tryStep: the time between two looks for the channel.
    CLocalCommandClient(AgentConfig& config, std::wstring dataDirectory,
                        LocalCommandChannelNames names = GetAgentChannelNames(),
                        std::chrono::milliseconds tryStep = std::chrono::milliseconds(1000));

    void SendCommand(const std::wstring& command, const std::vector<std::wstring>& operands, int timeoutMs) override;

    // Whether the service's command channel appeared within the tries.
    // Throws Exception when it exists but this process may not use it.
    bool waitForCommandChannel();
    // Writes the command, signals the service and waits up to timeoutMs for
    // its answer. Returns the answer's number and stores its message; -1 with
    // the message left as it was when the time passed. Operands holding a
    // line break are refused (Exception).
    int32_t sendCommandToService(const std::wstring& command, const std::wstring& argument1,
                                 const std::wstring& argument2, int timeoutMs, std::wstring& message);

private:
    void RunLocally(const std::wstring& command, const std::wstring& argument1, const std::wstring& argument2);

    AgentConfig& m_config;
    std::wstring m_dataDirectory;
    LocalCommandChannelNames m_names;
    std::chrono::milliseconds m_tryStep;
};
