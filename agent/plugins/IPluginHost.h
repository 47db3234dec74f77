#pragma once
// What the plug-in container, its callbacks and the built-in agent plug-in
// need of the agent around them: the agent's configuration and state, the
// event filter and queue, the reports to the server, the product
// installation, the signature check and the restart. The agent's service
// object implements it.

#include "plugins/EnterprisePlugin.h"

#include <cstdint>
#include <string>

class AgentConfig;

class IPluginHost {
public:
    virtual ~IPluginHost() = default;

    // ---- configuration and state ----
    // The running agent's agent.ini.
    virtual AgentConfig& GetConfiguration() = 0;
    // The agent's id on the server (0 before the first registration).
    virtual uint32_t GetAgentId() = 0;
    // The lowest interface version of the loaded plug-ins, as cached after
    // the last load or unload.
    virtual int32_t GetOldestPluginInterfaceVersion() = 0;
    // Seconds to add to this computer's times to get the event manager's.
    virtual int32_t GetClockOffset() = 0;

    // ---- what the callbacks lead to ----
    // An event of a product, its issue time already shifted by the clock
    // offset: filtered and queued for the event manager.
    virtual void QueueEvent(const PluginEvent& event) = 0;
    // The whole status report of all plug-ins to the server (it takes the
    // container's lock to ask every plug-in).
    virtual void NotifyStatus() = 0;
    // The whole version report of all plug-ins to the server (likewise).
    virtual void NotifyVersionInfo() = 0;
    virtual void NotifyStatusChange(uint32_t agentId, int32_t productId, int32_t errorStatus) = 0;
    virtual void NotifyConfigurationChange(uint32_t agentId, int32_t productId, bool renew) = 0;
    virtual void NotifyError(uint32_t agentId, int32_t productId, int32_t errorLevel, const std::wstring& text) = 0;

    // ---- what the built-in agent plug-in needs ----
    // Waits, without a time limit, until a running product installation has
    // ended; returns at once when none runs.
    virtual void WaitForProductInstallation() = 0;
    // The result of the file signature check of a file (0: the file passes).
    virtual int32_t VerifyFileSignature(const std::wstring& path) = 0;
    // Restarts the agent so that it takes its configuration from agent.ini.
    virtual void RelaunchAgent() = 0;
};
