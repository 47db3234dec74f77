#pragma once
// The agent's service object: the daemon on the service frame, owner of every
// long-lived part of the agent (configuration, clients of the server and of
// the event manager, plug-in container, SOAP server, event queue, task
// scheduler), and the host that the plug-in container and the registration
// reach.
//
// The program holds one instance (Instance). The service body (Run) brings
// the parts up in a fixed order, registers with the server, ticks once a
// second until the service is told to stop, and takes everything down again
// (shutdownAgent) on every way out, also when a start-up step failed; such a
// failure is passed on to the frame after the stop sequence.
//
// Parts that a later version of the agent brings (product installation,
// file transfer) are not part of this one: the service
// runs without them, says so in its log, and whatever asks for them gets an
// Exception saying that they are not available yet. The event queue, the task
// scheduler, the network change source and the local command channel are
// made through the makers given with SetParts (the program gives the real
// ones; tests give doubles or none).

#include "core/AgentConfig.h"
#include "core/AgentRegistration.h"
#include "core/CommandHandlers.h"
#include "core/IAgentEventQueue.h"
#include "core/IAgentTaskScheduler.h"

#include "plugins/IPluginCommandHost.h"
#include "plugins/IPluginHost.h"

#include "soapruntime/SoapSessionFactoryConfig.h"

#include "corlibw/CNTService.h"
#include "corlibw/Event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct soap;
class EvhostProxy;
class PluginContainer;
class ServerProxy;
class SoapSessionFactory;
class CAgent;
class AgentReregistrationHandler;
class CommandInterpreter;
class CPluginCommands;
class INetworkChangeSource;

// The service's name for the service frame.
constexpr const wchar_t AGENT_SERVICE_NAME[] = L"Kestova Vek Center Agent";
// The interface version that Agent:getInterfaceVersion answers.
constexpr uint32_t AGENT_INTERFACE_VERSION = 2100;
// The event queue's file in the data directory.
constexpr const wchar_t AGENT_EVENT_QUEUE_FILE[] = L"EventQueue.xml";
// The folder of product setup files in the data directory.
constexpr const wchar_t AGENT_SETUP_FOLDER[] = L"SETUP";

// The makers of the parts that come with a later version of the agent. An
// empty maker means the part is not available.
struct CAgentParts {
    // queueFile: EventQueue.xml in the data directory.
    std::function<std::unique_ptr<IAgentEventQueue>(CAgent& agent, const std::wstring& queueFile)> createEventQueue;
    std::function<std::unique_ptr<IAgentTaskScheduler>(CAgent& agent)> createTaskScheduler;
    // The source of network change notices that wakes the re-registration
    // handler; without one the agent does not follow address changes.
    std::function<std::unique_ptr<INetworkChangeSource>()> createNetworkChangeSource;
    // Whether the service serves the local command channel (the named events
    // and the command file of the data directory).
    bool localCommandChannel = false;
};

class CAgent : public CNTService, public IPluginHost, public IAgentRegistrationHost, public IPluginCommandHost {
public:
    // The program's one service object, made by the first call.
    static CAgent& Instance();
    // Destroys the object that Instance made (the program does so before it
    // ends, so that the agent's parts go before the process-wide objects).
    static void ReleaseInstance();

    // Reads agent.ini of the data directory. The program uses Instance; tests
    // may make their own object.
    CAgent();
    ~CAgent() override;

    // ---- service frame ----
    bool HandleCommands(int argc, const wchar_t* const* argv) override;
    void Install(const wchar_t* account, const wchar_t* password, bool autoStart) override;
    void Uninstall() override;
    bool OnInit(int argc, const wchar_t* const* argv) override;
    void OnStop() override;
    void Run() override;
    bool CheckRun() override;
    void Suspend() override;
    void Resume() override;

    // ---- the parts ----
    AgentConfig& GetConfiguration() override { return *m_config; }
    // Null before OnInit.
    ServerProxy* GetServerProxy() override { return m_server.get(); }
    EvhostProxy* GetEvhostProxy() override { return m_evhost.get(); }
    // Null before the start-up created it.
    PluginContainer* GetPluginContainer() override { return m_container.get(); }
    SoapSessionFactory* GetSoapServer() { return m_soapServer.get(); }
    IAgentEventQueue* GetEventQueue() { return m_eventQueueView.load(); }
    // Throws Exception (code -1) when this agent has no task scheduler.
    IAgentTaskScheduler& GetTaskScheduler();
    void SetParts(CAgentParts parts);
    // The plug-in commands, for the served plug-in operations.
    CPluginCommands& GetPluginCommands() { return *m_pluginCommands; }

    // Whether the agent program runs as the service in another process.
    bool IsAgentRunning();

    // ---- state that other parts read and set ----
    uint32_t GetAgentId() override { return m_agentId.load(); }
    void SetAgentId(uint32_t id) override;
    int32_t GetClockOffset() override { return m_clockOffset.load(); }
    void SetClockOffset(int32_t offset) override { m_clockOffset = offset; }
    int32_t GetOldestPluginInterfaceVersion() override { return m_oldestPluginVersion.load(); }
    void UpdateOldestPluginInterfaceVersion() override;
    // Asked by Agent:doServerSync; the run loop synchronises at its next tick.
    void RequestSynchronization() { m_syncRequested = true; }
    bool IsSynchronizationRequested() const { return m_syncRequested.load(); }

    // ---- SOAP server ----
    // Makes and starts the agent's SOAP server from agent.ini (replacing a
    // running one) and logs where it listens.
    void startSoapServer();
    // The SOAP server's settings as agent.ini gives them.
    static SoapSessionFactoryConfig MakeSoapServerSettings(const AgentConfig& config);
    // Accepts the request only when its SOAP header's userData is this
    // agent's guid (exact, compared in constant time); otherwise Exception
    // with message 1084 (the caller's address), code -1. An agent without a
    // guid accepts no request.
    void CheckRequestGuid(struct soap* soap);

    // ---- registration ----
    void registerWithServer();
    bool HasSoapServer() override { return m_soapServer != nullptr; }
    std::string GetSoapServerAddress() override;
    int GetSoapServerPort() override;
    void GetLoadedProductIds(std::vector<int32_t>& productIds) override;

    // ---- the event filter and what the plug-ins' callbacks lead to ----
    // Drops events by level as drop_events says (an event marked
    // REP-ATTR-NO-DROP always passes) and hands the others to the event
    // queue; without a queue they are logged as not sent.
    void QueueEvent(const PluginEvent& event) override;
    void NotifyStatus() override;
    void NotifyVersionInfo() override;
    void NotifyStatusChange(uint32_t agentId, int32_t productId, int32_t errorStatus) override;
    void NotifyConfigurationChange(uint32_t agentId, int32_t productId, bool renew) override;
    void NotifyError(uint32_t agentId, int32_t productId, int32_t errorLevel, const std::wstring& text) override;
    // No product installation runs in this version of the agent: returns at once.
    void WaitForProductInstallation() override { m_handlers.WaitForProductInstallation(); }
    int32_t VerifyFileSignature(const std::wstring& path) override;
    void RelaunchAgent() override;

    // ---- the run loop ----
    // One pull-mode synchronisation round with the server (tasks, reports,
    // pending operations); throws Exception when the round could not run.
    void synchronizeWithServer();
    // Stops and frees the parts in the stop order; parts never made are
    // skipped. Safe to call more than once.
    void shutdownAgent();

    // How long one of the agent's one-second steps lasts (registration delay,
    // address waits, registration retries, the run loop's tick). Tests make
    // it short.
    void SetTimeStep(std::chrono::milliseconds step) { m_timeStep = step; }

private:
    // Waits the given number of steps; false as soon as the service is to end.
    bool WaitSteps(int64_t steps);
    // The start-up steps up to the run loop; false when the service was told
    // to end meanwhile.
    bool StartUp();
    void RunLoop();
    void SynchronizeTasks();
    std::wstring FindLocalAddress();
    void StopStep(const wchar_t* text, const std::function<void()>& step);

    std::wstring m_configPath;
    std::unique_ptr<AgentConfig> m_config;
    CommandHandlers m_handlers;
    std::unique_ptr<SoapSessionFactory> m_soapServer;
    std::unique_ptr<PluginContainer> m_container;
    std::unique_ptr<IAgentTaskScheduler> m_taskScheduler;
    std::unique_ptr<IAgentEventQueue> m_eventQueue;
    std::atomic<IAgentEventQueue*> m_eventQueueView{nullptr};
    std::unique_ptr<EvhostProxy> m_evhost;
    std::unique_ptr<ServerProxy> m_server;
    std::unique_ptr<CPluginCommands> m_pluginCommands;
    std::unique_ptr<CommandInterpreter> m_commandInterpreter;
    std::unique_ptr<AgentReregistrationHandler> m_networkChangeHandler;
    CAgentParts m_parts;

    std::atomic<int32_t> m_oldestPluginVersion{0};
    std::atomic<uint32_t> m_agentId{0};
    std::atomic<int32_t> m_clockOffset{0};
    std::atomic<bool> m_syncRequested{false};
    std::atomic<bool> m_reregistrationRequested{false};

    std::chrono::milliseconds m_timeStep{1000};
    Event m_stopEvent{true, false};
    std::mutex m_shutdownMutex;
    // Set while Run has parts that the stop sequence must take down.
    bool m_partsUp = false;
};
