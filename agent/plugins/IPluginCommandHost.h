#pragma once
// What the plug-in commands (register, load, install, ... a plug-in; change
// the group) need of the agent around them: its configuration, its id on the
// server, the plug-in container, the clients of the server and of the event
// manager, and the cached oldest plug-in interface version. The agent's
// service object implements it.

#include <cstdint>

class AgentConfig;
class EvhostProxy;
class PluginContainer;
class ServerProxy;

class IPluginCommandHost {
public:
    virtual ~IPluginCommandHost() = default;

    // The running agent's agent.ini.
    virtual AgentConfig& GetConfiguration() = 0;
    // The agent's id on the server (0 before the first registration).
    virtual uint32_t GetAgentId() = 0;
    // Null while the part does not exist (before the start-up made it).
    virtual PluginContainer* GetPluginContainer() = 0;
    virtual ServerProxy* GetServerProxy() = 0;
    virtual EvhostProxy* GetEvhostProxy() = 0;
    // Recomputes the oldest interface version of the loaded plug-ins and
    // keeps it for the agent (registration, reports).
    virtual void UpdateOldestPluginInterfaceVersion() = 0;
    virtual int32_t GetOldestPluginInterfaceVersion() = 0;
};
