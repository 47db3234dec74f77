#pragma once
// Registration of the agent with the management server and then with the
// event manager (the service object's registerWithServer).
//
// The server answers the agent's id, guid and display name; what differs
// from what the agent sent is stored in agent.ini (vek_id, guid,
// display_name). A failed server registration is tried again every 60
// seconds (60 waits of one step, the service's run flag tested after each)
// for as long as the service runs. The event manager answers its clock
// offset; when it cannot be reached, the failure is reported to the server
// with notifyError and the server registration stays valid.
//
// The registration catches nothing: a failure to read the module version or
// the host name, or to save agent.ini, leaves registerWithServer as an
// Exception.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class AgentConfig;
class EntityInfo;
class EvhostProxy;
class ServerProxy;

// What the registration needs of the service object around it.
class IAgentRegistrationHost {
public:
    virtual ~IAgentRegistrationHost() = default;

    // Whether the agent's SOAP server exists; its bound address (ANSI) and port.
    virtual bool HasSoapServer() = 0;
    virtual std::string GetSoapServerAddress() = 0;
    virtual int GetSoapServerPort() = 0;
    // Product ids of the loaded plug-ins in the container's order (the
    // built-in agent plug-in's 3 may be among them).
    virtual void GetLoadedProductIds(std::vector<int32_t>& productIds) = 0;
    virtual int32_t GetOldestPluginInterfaceVersion() = 0;
    // The agent id of the service object; SetAgentId also gives it to the
    // event queue.
    virtual uint32_t GetAgentId() = 0;
    virtual void SetAgentId(uint32_t id) = 0;
    virtual int32_t GetClockOffset() = 0;
    virtual void SetClockOffset(int32_t offset) = 0;
    // Whether the service is still meant to run.
    virtual bool CheckRun() = 0;
};

class AgentRegistration {
public:
    // retryStep: one of the 60 waits between two server registrations
    // (1000 ms; tests make it short).
    AgentRegistration(IAgentRegistrationHost& host, AgentConfig& config, ServerProxy& server, EvhostProxy& evhost,
                      std::chrono::milliseconds retryStep = std::chrono::milliseconds(1000));

    // Registers with the server (registerAgentNat in pull mode, otherwise the
    // newest registration operation the plug-ins allow), then with the event
    // manager. Returns without registering when there is no SOAP server, or
    // when the service is told to end while waiting for a retry.
    void registerWithServer();

    // The registration record as registerWithServer sends it.
    void FillEntityInfo(EntityInfo& info);

    static constexpr int RETRY_WAIT_STEPS = 60;

private:
    IAgentRegistrationHost& m_host;
    AgentConfig& m_config;
    ServerProxy& m_server;
    EvhostProxy& m_evhost;
    std::chrono::milliseconds m_retryStep;
};
