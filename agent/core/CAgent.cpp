#include "core/CAgent.h"

#include "core/AgentCommandLine.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "plugins/CEventFilter.h"
#include "plugins/TaskFile.h"
#include "plugins/PluginContainer.h"
#include "plugins/VerifyFileSignature.h"

#include <cerrno>

#include <unistd.h>
#include "plugins/CLocalCommandClient.h"
#include "plugins/CPluginCommands.h"
#include "plugins/CommandInterpreter.h"

#include "core/AgentFirewall.h"
#include "core/AgentReregistrationHandler.h"
#include "core/CNoFirewallManager.h"
#include "core/INetworkChangeSource.h"
#include "core/PullModeSync.h"

#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSessionFactory.h"

#include "Namespaces.h"

#include "corlibw/AppRunning.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Network.h"
#include "corlibw/StringConv.h"

#include <exception>

namespace {

// Ids of the messages of the service object and its run loop.
enum : uint32_t {
    MSG_SOAP_SERVER_LISTENING = 1080,
    MSG_REQUEST_REFUSED = 1084,
    MSG_WAITING_BEFORE_REGISTRATION = 1089,
    MSG_PULL_MODE = 1098,
    MSG_PUSH_MODE = 1099,
    MSG_AGENT_IS_RUNNING = 1121,
};

// The waits (in steps) after each empty answer of the address look-up: after
// the first five, after the next five, after every later one.
constexpr int64_t ADDRESS_WAIT_FIRST = 10;
constexpr int64_t ADDRESS_WAIT_SECOND = 60;
constexpr int64_t ADDRESS_WAIT_LATER = 600;

std::unique_ptr<CAgent>& InstanceOwner() {
    static std::unique_ptr<CAgent> owner;
    return owner;
}

// Compares without an early exit, so that the time taken tells nothing about
// where two texts first differ.
bool ConstantTimeEquals(const std::string& given, const std::string& expected) {
    const size_t length = given.size() > expected.size() ? given.size() : expected.size();
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
        difference |= static_cast<unsigned char>(a ^ b);
    }
    return difference == 0;
}

}  // namespace

// ---- the one instance ----

CAgent& CAgent::Instance() {
    std::unique_ptr<CAgent>& owner = InstanceOwner();
    if (!owner) owner = std::make_unique<CAgent>();
    return *owner;
}

void CAgent::ReleaseInstance() { InstanceOwner().reset(); }

CAgent::CAgent()
    : CNTService(AGENT_SERVICE_NAME, GetComponentName(COMPONENT_AGENT).c_str(),
                 LoadMessage(GetAgentMessageTable(), MSG_SERVICE_DESCRIPTION).c_str(), nullptr),
      m_configPath(GetAgentDataPath().getExtend(AgentConfig::FILE_NAME)),
      m_config(std::make_unique<AgentConfig>(m_configPath, true)),
      m_handlers(*this),
      m_pluginCommands(std::make_unique<CPluginCommands>(*this)) {
    SetDataDirectory(GetAgentDataPath());
    KvSoapSetNamespaces(agent_namespaces);
}

CAgent::~CAgent() {
    // Normally the stop sequence has run already. What is left goes in an
    // order that keeps every part's users alive: no request reaches the
    // handlers once the SOAP server is down, the scheduler (which runs
    // product commands) goes before the plug-ins, and the plug-ins (whose
    // callbacks reach the queue and the server client) before those.
    try {
        // The handler's thread reads the SOAP server's address and uses the
        // server client; the interpreter runs plug-in commands.
        m_networkChangeHandler.reset();
        m_commandInterpreter.reset();
        if (m_soapServer) m_soapServer->Stop(-1);
        m_soapServer.reset();
        if (m_taskScheduler) m_taskScheduler->Stop();
        m_taskScheduler.reset();
        m_container.reset();
        m_eventQueueView = nullptr;
        if (m_eventQueue) m_eventQueue->Stop();
        m_eventQueue.reset();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"Taking the agent's parts down failed: " << Utf8ToWide(e.what()));
    }
    try {
        m_handlers.WaitForProductInstallation();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"Waiting for the product installation failed: " << Utf8ToWide(e.what()));
    }
    m_server.reset();
    m_evhost.reset();
}

void CAgent::SetParts(CAgentParts parts) { m_parts = std::move(parts); }

IAgentTaskScheduler& CAgent::GetTaskScheduler() {
    if (!m_taskScheduler) throw Exception(L"The task scheduler is not available in this version of the agent yet.", -1);
    return *m_taskScheduler;
}

bool CAgent::IsAgentRunning() { return AppRunning::isRunning(GetPidFilePath()); }

// ---- service frame ----

bool CAgent::HandleCommands(int argc, const wchar_t* const* argv) {
    CNTService::HandleCommands(argc, argv);
    // Plug-in commands go to the running service through the local command
    // channel, or change agent.ini alone when no service runs.
    CLocalCommandClient client(*m_config, GetAgentDataPath());
    HandleAgentOptions(*m_config, argc, argv, &client);
    return true;
}

void CAgent::Install(const wchar_t* account, const wchar_t* password, bool) {
    CNTService::Install(account, password, true);
}

void CAgent::Uninstall() {
    if (IsAgentRunning()) throw Exception(AgentMessage(MSG_AGENT_IS_RUNNING), -1);
    // There is no firewall manager on this platform: the clean-up says so
    // and goes on.
    CNoFirewallManager firewall;
    RemoveAgentFirewallEntries(firewall, *m_config);
    try {
        ServerProxy server(*m_config, agent_namespaces);
        server.NotifyProductsChange(m_config->GetVekId(), {});
    } catch (const std::exception& e) {
        KVLOG(KvLogDebug, L"The server was not told that the products are gone: " << Utf8ToWide(e.what()));
    }
    CNTService::Uninstall();
}

bool CAgent::OnInit(int, const wchar_t* const*) {
    // What a kill in the middle of a replacement left behind.
    RemoveStaleTemporaryFiles(GetDataDirectory(), {TASK_FILE_NAME, AGENT_EVENT_QUEUE_FILE, L"agent.ini"});
    m_evhost = std::make_unique<EvhostProxy>(*m_config, agent_namespaces);
    m_server = std::make_unique<ServerProxy>(*m_config, agent_namespaces);
    m_agentId = m_config->GetVekId();
    // The agent has started once its SOAP server listens (in Run).
    DeferStartupMark();
    return true;
}

void CAgent::OnStop() { m_stopEvent.Set(); }

bool CAgent::CheckRun() { return CNTService::CheckRun(); }

void CAgent::Suspend() {
    KVLOG(KvLogTrace, L"Suspending operation");
    if (!m_server) return;
    m_server->SetTimeouts(5, 5);
    try {
        const uint32_t id = GetAgentId();
        if (id != 0) m_server->UnregisterAgent(id);
    } catch (...) {
        m_server->SetTimeouts(-1, 0);
        throw;
    }
    m_server->SetTimeouts(-1, 0);
}

void CAgent::Resume() {
    KVLOG(KvLogTrace, L"Resuming operation");
    m_reregistrationRequested = true;
}

// ---- state ----

void CAgent::SetAgentId(uint32_t id) {
    m_agentId = id;
    if (IAgentEventQueue* queue = m_eventQueueView.load()) queue->SetAgentId(id);
}

void CAgent::UpdateOldestPluginInterfaceVersion() {
    m_oldestPluginVersion = m_container ? m_container->GetOldestInterfaceVersion() : NO_PLUGIN_INTERFACE_VERSION;
}

// ---- the service body ----

bool CAgent::WaitSteps(int64_t steps) {
    for (int64_t i = 0; i < steps; ++i) {
        if (!CheckRun()) return false;
        m_stopEvent.Wait(static_cast<int>(m_timeStep.count()));
    }
    return CheckRun();
}

void CAgent::Run() {
    {
        std::lock_guard<std::mutex> lock(m_shutdownMutex);
        m_partsUp = true;
    }
    // Whatever ends the start-up or the loop, the stop sequence runs, so that
    // no thread of the agent outlives the service; a failure is passed on to
    // the frame afterwards.
    std::exception_ptr failure;
    try {
        if (StartUp()) RunLoop();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The agent's service ends after a failure: " << e.text());
        failure = std::current_exception();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The agent's service ends after a failure: " << Utf8ToWide(e.what()));
        failure = std::current_exception();
    }
    KVLOG(KvLogTrace, L"Clean up...");
    shutdownAgent();
    if (failure) std::rethrow_exception(failure);
}

bool CAgent::StartUp() {
    AgentConfig& config = *m_config;
    if (!m_server || !m_evhost) throw Exception(L"The agent's clients of the server are not set up.", -1);

    // 1. The mode; in push mode the server sends the tasks again.
    if (config.IsPullModeEnabled()) {
        KVLOG(KvLogInfo, AgentMessage(MSG_PULL_MODE));
    } else {
        KVLOG(KvLogInfo, AgentMessage(MSG_PUSH_MODE));
        if (config.GetTasksVersion() != 0) {
            config.SetTasksVersion(0);
            config.saveToFile();
        }
    }

    // 2., 3. The registration delay, its limit read again after every step.
    KVLOG(KvLogInfo, AgentMessage(MSG_WAITING_BEFORE_REGISTRATION, {std::to_wstring(config.GetRegistrationDelay())}));
    for (int32_t waited = 0; waited < config.GetRegistrationDelay(); ++waited) {
        if (!WaitSteps(1)) return false;
    }
    if (!CheckRun()) return false;

    // 4. The event queue.
    KVLOG(KvLogTrace, L"Create event queue...");
    if (m_parts.createEventQueue) {
        // A queue file that cannot be read is left as it is for a look; the
        // agent runs on without a queue rather than not at all.
        try {
            m_eventQueue = m_parts.createEventQueue(*this, GetAgentDataPath().getExtend(AGENT_EVENT_QUEUE_FILE));
        } catch (const Exception& e) {
            KVLOG(KvLogError,
                  L"The event queue cannot be set up: " << e.text() << L" The events of the plug-ins are not sent.");
        }
        if (m_eventQueue) {
            m_eventQueue->SetAgentId(GetAgentId());
            m_eventQueueView = m_eventQueue.get();
        }
    } else {
        KVLOG(KvLogWarning, L"The event queue is not available in this version of the agent yet: the events of "
                            L"the plug-ins are not sent to the event manager.");
    }

    // 5. The plug-ins.
    KVLOG(KvLogTrace, L"Create plugin container and load plugins...");
    m_container = std::make_unique<PluginContainer>(*this);
    m_container->loadAllPlugins(config);
    UpdateOldestPluginInterfaceVersion();

    // 6. The task scheduler.
    KVLOG(KvLogTrace, L"Create/start task scheduler...");
    if (m_parts.createTaskScheduler) m_taskScheduler = m_parts.createTaskScheduler(*this);
    if (m_taskScheduler)
        m_taskScheduler->Start();
    else
        KVLOG(KvLogWarning, L"The task scheduler is not available in this version of the agent yet.");

    // 7. The address towards the server, where the SOAP server listens.
    KVLOG(KvLogTrace, L"Get address to listen for commands...");
    const std::wstring address = FindLocalAddress();
    if (address.empty()) return false;
    config.SetIp(address);
    config.saveToFile();

    // 8. The SOAP server.
    KVLOG(KvLogTrace, L"Create/start soap server...");
    startSoapServer();
    WriteStartupMark();
    if (!CheckRun()) return false;

    // 9. The registration.
    KVLOG(KvLogTrace, L"Register with Dxr...");
    registerWithServer();
    if (!CheckRun()) return false;

    // 10. The reports, when the server can take them.
    KVLOG(KvLogTrace, L"Send agent and product version information...");
    if (config.IsPullModeEnabled() || GetOldestPluginInterfaceVersion() >= PLUGIN_VERSION_WHOLE_REPORTS) {
        m_server->NotifyVersionInfo(GetAgentId(), *m_container);
        m_server->NotifyStatus(GetAgentId(), *m_container);
    }

    // 11., 12. The plug-ins and the event queue start.
    KVLOG(KvLogTrace, L"Start plugins...");
    m_container->StartPlugins();
    UpdateOldestPluginInterfaceVersion();
    KVLOG(KvLogTrace, L"Start event queue...");
    if (m_eventQueue) m_eventQueue->Start();

    // 13. The agent's tasks to the server, until one upload succeeded.
    KVLOG(KvLogTrace, L"Synchronize tasks...");
    SynchronizeTasks();

    // 14. The network change handler.
    KVLOG(KvLogTrace, L"Create/start network change handler...");
    if (m_parts.createNetworkChangeSource) {
        m_networkChangeHandler =
            std::make_unique<AgentReregistrationHandler>(*this, *m_server, m_parts.createNetworkChangeSource());
        m_networkChangeHandler->Start();
    } else {
        KVLOG(KvLogWarning, L"No network change source is set up: a changed address needs a restart of the agent.");
    }

    // 15. The local command channel.
    KVLOG(KvLogTrace, L"Create/start command interpreter...");
    if (m_parts.localCommandChannel) {
        m_commandInterpreter = std::make_unique<CommandInterpreter>(*m_pluginCommands, GetAgentDataPath());
        m_commandInterpreter->Start();
    }
    return CheckRun();
}

std::wstring CAgent::FindLocalAddress() {
    for (int64_t answers = 1;; ++answers) {
        const std::wstring address = m_server->GetLocalAddress(true);
        if (!address.empty()) return address;
        const int64_t wait =
            answers <= 5 ? ADDRESS_WAIT_FIRST : (answers <= 10 ? ADDRESS_WAIT_SECOND : ADDRESS_WAIT_LATER);
        if (!WaitSteps(wait)) return std::wstring();
    }
}

void CAgent::SynchronizeTasks() {
    AgentConfig& config = *m_config;
    if (config.IsTasksServerSynced()) return;
    try {
        std::vector<Task> tasks;
        GetTaskScheduler().GetTasks(tasks);
        m_server->NotifyAgentTasks(GetAgentId(), tasks);
        // Recorded only after the server has them, so that a failed upload
        // is tried again at the next start.
        config.SetTasksServerSynced();
        config.saveToFile();
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text() << L" The agent's tasks are sent to the server at the next start.");
    }
}

void CAgent::RunLoop() {
    KVLOG(KvLogTrace, L"Enter run loop...");
    AgentConfig& config = *m_config;
    int64_t limit = static_cast<int64_t>(config.GetPullInterval()) * 60;
    if (limit <= 0) limit = static_cast<int64_t>(AgentConfig::DEFAULT_PULL_INTERVAL) * 60;
    int64_t counter = 0;
    const bool pullMode = config.IsPullModeEnabled();
    m_syncRequested = pullMode;
    // Ticks to wait before a failed re-registration is tried again.
    int64_t registrationRetryIn = 0;

    while (CheckRun()) {
        if (pullMode) {
            ++counter;
            if (counter >= limit || m_syncRequested.exchange(false)) {
                m_syncRequested = false;
                try {
                    synchronizeWithServer();
                } catch (const std::exception& e) {
                    KVLOG(KvLogError, Utf8ToWide(e.what()));
                }
                counter = 0;
            }
        }
        if (m_reregistrationRequested.load()) {
            if (registrationRetryIn > 0) {
                --registrationRetryIn;
            } else {
                // Cleared first, so that a continue request that arrives while
                // registering is not lost.
                m_reregistrationRequested = false;
                try {
                    registerWithServer();
                } catch (const std::exception& e) {
                    KVLOG(KvLogError, L"The registration with the server failed: "
                                          << Utf8ToWide(e.what()) << L" It is tried again in "
                                          << AgentRegistration::RETRY_WAIT_STEPS << L" seconds.");
                    m_reregistrationRequested = true;
                    registrationRetryIn = AgentRegistration::RETRY_WAIT_STEPS;
                }
            }
        }
        if (!WaitSteps(1)) break;
    }
    KVLOG(KvLogTrace, L"Leave run loop...");
}

void CAgent::synchronizeWithServer() {
    PullModeSync sync(*this, m_handlers, m_timeStep);
    sync.synchronizeWithServer();
}

void CAgent::StopStep(const wchar_t* text, const std::function<void()>& step) {
    KVLOG(KvLogTrace, text);
    try {
        step();
    } catch (const Exception& e) {
        KVLOG(KvLogError, text << L" " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, text << L" " << Utf8ToWide(e.what()));
    }
}

void CAgent::shutdownAgent() {
    std::lock_guard<std::mutex> lock(m_shutdownMutex);
    if (!m_partsUp) return;
    m_partsUp = false;
    // The parts that issue work go first, then the plug-ins and the queue
    // they feed; the SOAP server stops only after the server was told that
    // the agent is gone, so that it stops calling before the agent stops
    // listening.
    if (m_commandInterpreter) StopStep(L"Stop command interpreter...", [this] { m_commandInterpreter->Stop(-1); });
    if (m_networkChangeHandler)
        StopStep(L"Stop network change handler...", [this] { m_networkChangeHandler->Stop(-1); });
    if (m_taskScheduler) StopStep(L"Stop task scheduler...", [this] { m_taskScheduler->Stop(); });
    if (m_container) StopStep(L"Stop plugins...", [this] { m_container->StopPlugins(); });
    if (m_eventQueue) StopStep(L"Stop event queue...", [this] { m_eventQueue->Stop(); });
    if (m_server && GetAgentId() != 0)
        StopStep(L"Unregister with Dxr...", [this] { m_server->UnregisterAgent(GetAgentId()); });
    if (m_soapServer) StopStep(L"Stop soap server...", [this] { m_soapServer->Stop(-1); });
    // A product installation still running reports through the server client.
    StopStep(L"Wait for product installation...", [this] { m_handlers.WaitForProductInstallation(); });
    if (m_container) {
        StopStep(L"Unload plugins...", [this] {
            m_container->UnloadPlugins();
            UpdateOldestPluginInterfaceVersion();
        });
    }
}

// ---- SOAP server ----

SoapSessionFactoryConfig CAgent::MakeSoapServerSettings(const AgentConfig& config) {
    SoapSessionFactoryConfig settings;
    settings.namespaces = agent_namespaces;
    settings.serveRequest = soap_serve_request;
    settings.bindAddress = WideToUtf8(config.GetIp());
    if (settings.bindAddress.empty()) settings.bindAddress = "0.0.0.0";
    settings.port = config.GetPort();
    settings.sessionCount = config.GetSessionCount();
    settings.requestTimeout = config.GetRequestTimeout();
    settings.backlog = config.GetListenBacklog();
    settings.useSsl = config.IsSslEnabled();
    if (settings.useSsl && !config.GetSslKeyFile().empty()) {
        // An absolute name as it stands, else below the installation's "ssl".
        const std::wstring keyFile = config.GetSslKeyFile();
        settings.keyFile =
            WideToUtf8(keyFile[0] == L'/' ? keyFile : GetAgentPath().getExtend(L"ssl").getExtend(keyFile));
        settings.keyPassword = WideToUtf8(config.GetSslKeyPassword());
    }
    return settings;
}

void CAgent::startSoapServer() {
    const SoapSessionFactoryConfig settings = MakeSoapServerSettings(*m_config);
    // With SSL on, a listener without a usable key would accept connections
    // and fail every handshake: the start-up fails instead.
    if (settings.useSsl && settings.keyFile.empty())
        throw Exception(L"SSL is on (communication/ssl_enable) but communication/ssl_key_file names no key file; "
                        L"the agent cannot serve https.",
                        -1);
    if (settings.useSsl && ::access(settings.keyFile.c_str(), R_OK) != 0)
        throw Exception(L"The SSL key file " + Utf8ToWide(settings.keyFile) + L" cannot be read.", errno);

    if (m_soapServer) m_soapServer->Stop(-1);
    auto server = std::make_unique<SoapSessionFactory>(settings);
    const int bound = WireHandlers::Bind(server->GetSoap(), &m_handlers);
    if (bound != SOAP_OK) throw Exception(L"The agent's operations cannot be bound to its SOAP server.", bound);
    m_soapServer = std::move(server);
    m_soapServer->Start();
    // The registration announces the bound port, so the listener is given
    // the time to bind. An agent that cannot listen must not run (and
    // register a port that nothing serves): the start-up fails.
    if (!m_soapServer->WaitListening(10000)) {
        const Exception* failure = m_soapServer->GetException();
        const std::wstring text = failure ? failure->text()
                                          : L"The agent's SOAP server does not listen on " +
                                                Utf8ToWide(settings.bindAddress) + L" port " +
                                                std::to_wstring(settings.port) + L".";
        const int code = failure ? failure->code() : -1;
        m_soapServer->Stop(-1);
        m_soapServer.reset();
        throw Exception(text, code);
    }
    KVLOG(KvLogInfo, AgentMessage(MSG_SOAP_SERVER_LISTENING, {Utf8ToWide(m_soapServer->GetURI())}));
}

void CAgent::CheckRequestGuid(struct soap* soap) {
    const char* given = soap && soap->header ? soap->header->userData : nullptr;
    const std::string expected = WideToUtf8(m_config->GetGuid());
    if (given && !expected.empty() && ConstantTimeEquals(given, expected)) return;
    const std::wstring peer = soap ? Network::getPeerAddr(soap->socket) : std::wstring();
    throw Exception(AgentMessage(MSG_REQUEST_REFUSED, {peer}), -1);
}

// ---- registration ----

void CAgent::registerWithServer() {
    if (!m_server || !m_evhost) throw Exception(L"The agent's clients of the server are not set up.", -1);
    AgentRegistration registration(*this, *m_config, *m_server, *m_evhost, m_timeStep);
    registration.registerWithServer();
}

std::string CAgent::GetSoapServerAddress() { return m_soapServer ? m_soapServer->GetAddress() : std::string(); }

int CAgent::GetSoapServerPort() { return m_soapServer ? m_soapServer->GetPort() : 0; }

void CAgent::GetLoadedProductIds(std::vector<int32_t>& productIds) {
    if (!m_container) return;
    CriticalSectionLock hold(*m_container);
    m_container->GetProductIds(productIds);
}

// ---- event filter and plug-in callbacks ----

void CAgent::QueueEvent(const PluginEvent& event) {
    if (!CEventFilter::PassesDropFilter(m_config->GetDropEvents(), event.eventLevel, event.eventAttribute)) return;
    if (IAgentEventQueue* queue = m_eventQueueView.load()) {
        queue->pushEvent(event);
        return;
    }
    KVLOG(KvLogDebug, L"No event queue: event " << event.eventType << L" of product " << event.productId << L" (level "
                                                << event.eventLevel << L") is not sent.");
}

void CAgent::NotifyStatus() {
    if (m_server && m_container) m_server->NotifyStatus(GetAgentId(), *m_container);
}

void CAgent::NotifyVersionInfo() {
    if (m_server && m_container) m_server->NotifyVersionInfo(GetAgentId(), *m_container);
}

void CAgent::NotifyStatusChange(uint32_t agentId, int32_t productId, int32_t errorStatus) {
    if (m_server) m_server->NotifyStatusChange(agentId, productId, errorStatus);
}

void CAgent::NotifyConfigurationChange(uint32_t agentId, int32_t productId, bool renew) {
    if (m_server) m_server->NotifyConfigurationChange(agentId, productId, renew);
}

void CAgent::NotifyError(uint32_t agentId, int32_t productId, int32_t errorLevel, const std::wstring& text) {
    if (m_server) m_server->NotifyError(agentId, productId, errorLevel, text);
}

int32_t CAgent::VerifyFileSignature(const std::wstring& path) {
    int32_t status = 0;
    return ::VerifyFileSignature(path, status);
}

void CAgent::RelaunchAgent() { relaunchAgent(); }
