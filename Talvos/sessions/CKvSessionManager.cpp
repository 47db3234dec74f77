#include "sessions/CKvSessionManager.h"
#include "jobs/CComputerJobs.h"

#include "jobs/CPendingOperationKinds.h"
#include "mirror/AutomaticUpdateModeHandler.h"
#include "mirror/GuxProxyHandler.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CProductStateEMailNotifier.h"
#include "sessions/CAccountRepository.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CAsyncKeepAliveChecker.h"
#include "sessions/CEnterpriseSession.h"
#include "sessions/CEvhostClient.h"
#include "scheduler/CReportManager.h"
#include "service/IReportLibraries.h"
#include "sessions/CSessionData.h"
#include "sessions/ConnectionContext.h"
#include "sessions/ConsoleOperationFrame.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CGroupIpFilters.h"
#include "jobs/CAgentSetupParamWriter.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IAgentConnection.h"
#include "peers/CAgentConnectionFactory.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "repository/CSoftwareRepository.h"
#include "repository/CStaticSoftwareConfigs.h"

#include "scheduler/CIntervalErrorStateAger.h"
#include "scheduler/CIntervalNodeDataSaver.h"
#include "scheduler/CIntervalVirtualGroupChecker.h"
#include "scheduler/CScheduler.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerTasks.h"
#include "scheduler/CServerUpdater.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/XercesSupport.h"
#include "service/CKvCriticalException.h"
#include "service/CKvExceptionBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/FileTools.h"
#include "service/MessageFileIdentity.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"
#include "service/TextTools.h"

#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <arpa/inet.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kSessionRemaining = 10;
constexpr uint32_t kNodeTreeDamaged = 20;
constexpr uint32_t kNodeTreeRepaired = 21;
constexpr uint32_t kInstallationPathMissing = 1000;
constexpr uint32_t kServerStarted = 1001;
constexpr uint32_t kServerStopped = 1002;
constexpr uint32_t kXmlLibraryFailed = 1004;
constexpr uint32_t kUserLoggedIn = 1005;
constexpr uint32_t kNoUserDirectory = 1006;
constexpr uint32_t kLoginRefused = 1007;
constexpr uint32_t kNoSession = 1008;
constexpr uint32_t kSessionEnding = 1009;
constexpr uint32_t kSessionEnded = 1010;
constexpr uint32_t kEndingSession = 1011;
constexpr uint32_t kEndingThreadFailed = 1012;
constexpr uint32_t kUserHasSession = 7097;
constexpr uint32_t kServerShuttingDown = 7785;

constexpr int32_t kNoSessionCode = 5;

// How long Stop waits for the connections before it says that it still
// waits (it goes on waiting: nothing may be released while a request runs).
constexpr auto kConnectionsReport = std::chrono::seconds(10);

// The one-time preparation of the process (the XML library); retried by a
// later login while it failed.
std::atomic<bool> g_runtimePrepared{false};

// A session number as the dotted text of the address it would be.
std::wstring NumberAsAddress(uint32_t number) { return CIpAddress(htonl(number)).ToString(); }

}  // namespace

// Receives the account repository's events: closing a user's connection and
// telling every console that an account changed.
class CKvSessionManager::AccountEvents : public IAccountEvents {
public:
    explicit AccountEvents(CKvSessionManager& manager) : m_manager(manager) {}
    void CloseUserConnection(uint32_t userId) override { m_manager.CloseUserConnection(userId); }
    void WaitForEndingSessions(uint32_t userId) override { m_manager.WaitForEndingSessions(userId); }
    void AccountChanged(uint32_t userId, int32_t change) override {
        // 15 added, 16 removed, 17 modified.
        PostAccountChangeNotification(userId, change - 15);
    }

private:
    CKvSessionManager& m_manager;
};

CKvSessionManager::CKvSessionManager(CServerServiceConfig& config)
    : m_config(config),
      m_serverSettings(GetServerDataPath()),
      m_accountEvents(std::make_unique<AccountEvents>(*this)) {}

CKvSessionManager::~CKvSessionManager() {
    // The interface's dispatchers may still reach the manager until the
    // listeners are stopped and deleted.
    StopInterface();
    m_interface.reset();
    JoinEndingThreads();
    if (m_agentConnections && GetAgentConnectionFactory() == m_agentConnections.get())
        SetAgentConnectionFactory(nullptr);
    ReleaseManagers();
    if (GetAsyncReplyQueueSource() == this) SetAsyncReplyQueueSource(nullptr);
    if (::GetSessionManager() == this) SetSessionManager(nullptr);
    if (::GetServerConfig() == &m_config) SetServerConfig(nullptr);
}

CKvLogger& CKvSessionManager::GetLogFile() {
    if (m_log) return *m_log;
    return CKvLogger::instance();
}

CKvLocalizedLogFile& CKvSessionManager::GetServerService() {
    std::call_once(m_logOnce, [this] {
        m_log = dynamic_cast<CKvLocalizedLogFile*>(&CKvLogger::instance());
        if (!m_log) {
            m_ownLog = std::make_unique<CKvLocalizedLogFile>(&GetLocalizer());
            m_log = m_ownLog.get();
        }
    });
    return *m_log;
}

void CKvSessionManager::SetInterface(std::unique_ptr<IServerInterface> soapInterface) {
    if (m_interface.get() == soapInterface.get()) return;
    StopInterface();
    m_interface = std::move(soapInterface);
}

void CKvSessionManager::CheckMessageFile() {
    const std::wstring path = GetMessageFilePath();
    if (!CKvLocalizer::CheckFile(path, GetMessageFileDigests())) {
        KVLOG(KvLogCritical, L"Message File " << path << L" not found or modified.");
        throw CKvCriticalException(KV_CRITICAL_EXCEPTION_CODE);
    }
    if (!GetLocalizer().Load(path)) {
        std::wstring text;
        if (GetServerPath().empty())
            FormatString(text, L"The Registry key HKEY_LOCAL_MACHINE\\%s\\%s does not exist! Server will terminate!",
                         kServerRegistryKey, kServerPathValue);
        else
            text = L"The Message file could not be read! Server will terminate!";
        KVLOG(KvLogCritical, text);
        throw CKvCriticalException(KV_CRITICAL_EXCEPTION_CODE);
    }
}

void CKvSessionManager::ConfigureServerLog() {
    CKvLocalizedLogFile& log = GetServerService();
    if (m_ownLog) return;  // a log that writes nothing has nothing to configure
    // Append mode and backups stay as the program entry set them.
    CKvLoggerConfiguration configuration = log.getConfiguration();
    configuration.setLevel(m_config.GetLogLevel());
    const std::wstring format = m_config.GetLogFormatString();
    configuration.setFormat(format.empty() ? std::wstring(CKvLoggerConfiguration::kDefaultFormat) : format);
    configuration.setMaxSize(static_cast<uint64_t>(m_config.GetLogMaxSize()));
    log.reconfigure(configuration);
}

void CKvSessionManager::LoadNodeContainer() {
    CKvLocalizedLogFile& log = GetServerService();
    std::wstring adminDirectory;
    m_accounts->GetAdministratorDirectory(adminDirectory);
    // The container registers itself process-wide while it lives.
    m_nodeContainer = std::make_unique<CNodeContainer>(0);
    const std::wstring logDirectory = CPathString(adminDirectory).getExtend(L"logs");
    try {
        CreateDirectoryTree(logDirectory);
    } catch (const CKvExceptionBase& e) {
        KVLOG(KvLogError, L"The directory " << logDirectory << L" could not be created (error " << e.code << L").");
    }
    try {
        m_nodeContainer->Load(GetNodesFilePath(), logDirectory);
    } catch (const CKvExceptionBase& e) {
        if (e.code == 30010)
            log.Report(KvLogError, kNodeTreeDamaged);
        else if (e.code == 30009)
            log.Report(KvLogWarning, kNodeTreeRepaired);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The node tree " << GetNodesFilePath() << L" could not be loaded: " << e.text());
    }
}

void CKvSessionManager::CreateEvhostConnection() {
    try {
        CEvhostClient::Create(m_config);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The event-manager client could not be made: " << e.text());
    }
}

void CKvSessionManager::CreateReportManager() {
    auto manager = std::make_unique<CReportManager>(ReportEnvironment::ForServer(m_config));
    try {
        manager->LoadReportLibraries(m_repository.get(),
                                     [this](const std::wstring& text) { AddFrontendWarning(text); });
    } catch (const CKvLocalizedException& e) {
        KVLOG(KvLogCritical, L"The report manager could not be started: " << e.GetDisplayText());
        throw;
    }
    m_reportManager = std::move(manager);
    SetReportLibraries(m_reportManager.get());
}

// Once the scheduler runs: the templates' schedules go into it.
void CKvSessionManager::LoadReportTemplates() {
    try {
        m_reportManager->LoadTemplates(*m_scheduler);
    } catch (const CKvLocalizedException& e) {
        KVLOG(KvLogCritical, L"The report templates could not be loaded: " << e.GetDisplayText());
        throw;
    }
}

// The templates go first (saved, a running generation waited for), then the
// libraries.
void CKvSessionManager::DeleteReportManager() {
    if (GetReportLibraries() == m_reportManager.get()) SetReportLibraries(nullptr);
    m_reportManager.reset();
}

CriticalSection& CKvSessionManager::GetEvhostLock() { return CEvhostClient::GetLock(); }

void CKvSessionManager::Start() {
    SetSessionManager(this);
    SetServerConfig(&m_config);
    m_stopped = false;
    m_shutDown = false;
    m_shuttingDown = false;
    // Jobs run again: an earlier server of this process left the flag set.
    ClearServerShuttingDown();

    CheckMessageFile();
    SetMessageLocalizer(&GetLocalizer());
    SetExceptionLocalizer(&GetLocalizer());

    ConfigureServerLog();
    CKvLocalizedLogFile& log = GetServerService();
    log.Report(KvLogInfo, kServerStarted);

    m_serverSettings.SetLogFile(&log);
    m_agentInstallerPaths.SetLogFile(&log);
    if (!m_serverSettings.Load())
        KVLOG(KvLogWarning, L"The server settings " << m_serverSettings.GetIniPath()
                                                    << L" could not be read completely; defaults are used.");
    // Message 22 when "talvos.ini" holds no account: the first account comes
    // from the command line (--createaccount), there is no built-in one.
    m_accounts = std::make_unique<CAccountRepository>(m_serverSettings, &log, m_accountEvents.get());
    CreateGuxProxyHandler();
    LoadSoftwareRepository();

    PrepareRuntime();
    ConfigureDefaultGux();
    // The stored pending operations are made by their kinds while the tree loads.
    RegisterPendingOperationKinds();
    CreateJobExecutor();
    LoadNodeContainer();
    if (!WriteAgentSetupParameters()) {
        CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
        e.ReportPortable(7590);
        throw e;
    }
    CreateMailNotifier();
    m_agentsManager = std::make_unique<CAgentsManager>(*m_nodeContainer, log);
    // The node tree's connections to the agents (a factory set before the
    // start, as tests do, stays).
    m_agentConnections = std::make_unique<CAgentConnectionFactory>(&m_config);
    if (!GetAgentConnectionFactory()) SetAgentConnectionFactory(m_agentConnections.get());
    m_computerJobs = std::make_unique<CComputerJobs>();
    SetComputerJobs(m_computerJobs.get());
    m_virtualGroups = std::make_unique<CVirtualGroupsHandler>(*m_nodeContainer);
    SetVirtualGroupsHandler(m_virtualGroups.get());
    CreateReportManager();
    CreateEvhostConnection();
    m_ipFilters = std::make_unique<CGroupIpFilters>();
    SetGroupIpFilters(m_ipFilters.get());
    SetAsyncReplyQueueSource(this);
    const CEvhostClient::Settings evhost = CEvhostClient::ReadSettings(m_config);
    m_staticConfigs = std::make_unique<CStaticSoftwareConfigs>(
        m_config, CStaticSoftwareConfigs::ClientSecurity{evhost.caFile, evhost.verifyServer});
    // A mirror's notification may be handled as soon as its channel is up:
    // what its worker reaches is made first.
    CreateServerMaintenance();
    CreateAutomaticUpdateHandler();
    StartScheduler();
    LoadReportTemplates();
}

bool CKvSessionManager::WriteAgentSetupParameters() {
    const std::wstring directory = GetDataFilePath(L"agent");
    const std::wstring path = CPathString(directory).getExtend(L"installvekagent.iss");
    try {
        CreateDirectoryTree(directory);
    } catch (const CKvExceptionBase& e) {
        KVLOG(KvLogError, L"The directory " << directory << L" could not be created (error " << e.code << L").");
        return false;
    }
    CAgentSetupParamWriter writer(path, m_config);
    if (writer.WriteServerSettings()) return true;
    KVLOG(KvLogError, L"The agent's set-up parameters could not be written to " << path);
    return false;
}

void CKvSessionManager::StartScheduler() {
    m_scheduler = std::make_unique<CScheduler>();
    m_scheduler->AddObject(new CIntervalNodeDataSaver(m_serverSettings.GetNodeSaveInterval(), *m_nodeContainer,
                                                      &GetServerService(), GetNodesFilePath()));
    if (m_config.GetAutoRemoveErrorStatesEnable())
        m_scheduler->AddObject(new CIntervalErrorStateAger(*m_nodeContainer, m_config));
    m_scheduler->AddObject(new CIntervalVirtualGroupChecker(&m_config, m_virtualGroups.get()));

    m_taskEnvironment = std::make_unique<CServerTaskEnvironment>();
    m_taskEnvironment->scheduler = m_scheduler.get();
    m_taskEnvironment->nodes = m_nodeContainer.get();
    m_taskEnvironment->maintenance = m_maintenance.get();
    m_serverTasks = std::make_unique<CServerTasks>(*m_taskEnvironment, GetDataFilePath(L"ServerTasks.xml"));
    m_serverTasks->Load();
    SetServerTaskSource(m_serverTasks.get());
}

void CKvSessionManager::CreateServerMaintenance() {
    m_updater = std::make_unique<CServerUpdater>(&m_config);
    CServerMaintenance::PackageUpdateSources packages;
    packages.repository = m_repository.get();
    packages.mirrorHasUpdateFiles = [this](uint32_t productId) {
        AutomaticUpdateModeHandler* mirrors = GetServerGuxInterface();
        if (!mirrors) throw Exception(L"No update mirror is configured.", -1);
        return mirrors->HasUpdateFilesForProduct(m_config.GetVekDefaultGux(), productId);
    };
    packages.temporaryFolder = GetDataFilePath(L"Temp");
    m_maintenance = std::make_unique<CServerMaintenance>(
        *m_updater, [this](const std::wstring& text) { AddFrontendWarning(text); }, m_nodeContainer.get(), &m_config,
        std::move(packages));
}

void CKvSessionManager::ReleaseScheduler() {
    if (m_serverTasks) {
        if (GetServerTaskSource() == m_serverTasks.get()) SetServerTaskSource(nullptr);
        try {
            m_serverTasks->Save();
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The server tasks could not be saved: " << e.text());
        }
        m_serverTasks.reset();
    }
    m_scheduler.reset();
    m_taskEnvironment.reset();
    m_maintenance.reset();
    m_updater.reset();
}

void CKvSessionManager::LoadSoftwareRepository() {
    // Read at start: agents ask for setup files before any console logs in.
    // A damaged index is logged and keeps the repository from writing it
    // again; the server serves what was read.
    m_repository = std::make_unique<CSoftwareRepository>(m_serverSettings);
    m_repository->SetExtractionLimit(CSoftwareRepository::ExtractionLimitFromSetting(
        m_config.find_value(L"server.general", L"package_extraction_limit_mb")));
    const std::wstring folder = m_repository->GetRepositoryFolder();
    if (!DirExists(folder) && !CreateDirectoryTree(folder))
        KVLOG(KvLogError, L"The software repository folder " << folder << L" could not be created.");
    if (DirExists(folder)) chmod(WideToUtf8(folder).c_str(), 0700);
    try {
        m_repository->LoadIni();
    } catch (const Exception& e) {
        GetServerService().OnLevelMessage(KvLogError, e.text());
    }
    // A package that fails in a batch update is named to the consoles.
    m_repository->SetUpdateNotificationSink([this](const std::wstring& text) { AddFrontendWarning(text); });
    SetSoftwareRepository(m_repository.get());
    SetSoftwareRepositoryQueries(m_repository.get());
}

bool CKvSessionManager::PrepareRuntime() {
    if (g_runtimePrepared.load()) return true;
    try {
        EnsureXerces();
    } catch (const std::exception&) {
        GetServerService().Report(KvLogCritical, kXmlLibraryFailed);
        return false;
    }
    g_runtimePrepared = true;
    return true;
}

void CKvSessionManager::StopInterface() {
    if (!m_interface) return;
    try {
        m_interface->Stop();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"Stopping the SOAP listeners failed: " << e.text());
    }
}

void CKvSessionManager::CloseAllReplyQueues() {
    AsyncReplyQueueList queues;
    GetAllAsyncReplyQueues(queues);
    // A fetch waiting in a queue returns at once; the queues' contents go.
    for (const auto& queue : queues) queue->Close();
}

void CKvSessionManager::StopInterfaceBounded() {
    if (!m_interface) return;
    // The listeners stop accepting and shut every connection down, then wait
    // for each dispatcher. Every request ends soon: its socket is shut down
    // and the reply queues are closed, so the wait is bounded by the longest
    // request; it is reported when it takes long, never cut short, since a
    // dispatcher still running would use what Shutdown deletes.
    std::atomic<bool> done{false};
    std::thread reporter([&done] {
        const auto start = std::chrono::steady_clock::now();
        auto next = start + kConnectionsReport;
        while (!done.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done.load() && std::chrono::steady_clock::now() >= next) {
                KVLOG(KvLogWarning, L"Stopping the server still waits for requests being served.");
                next += kConnectionsReport;
            }
        }
    });
    StopInterface();
    done = true;
    reporter.join();
}

bool CKvSessionManager::Stop() {
    // From here on no session is created and no new connection is served;
    // nothing that a request may still use is saved or released before every
    // connection's dispatcher has ended.
    m_shuttingDown = true;
    SetServerShuttingDown();
    CloseAllReplyQueues();
    StopInterfaceBounded();
    JoinEndingThreads();
    if (m_stopped) return true;
    m_stopped = true;
    ReleaseMirrorHandlers();

    CKvLocalizedLogFile& log = GetServerService();
    if (m_nodeContainer && m_nodeContainer->IsModified()) {
        try {
            m_nodeContainer->Save(GetNodesFilePath());
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The node tree could not be saved: " << e.text());
        }
    }
    if (m_accounts) {
        try {
            m_accounts->Save();
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The accounts could not be saved: " << e.text());
        }
    }
    log.Report(KvLogInfo, kServerStopped);
    if (!m_serverSettings.Save())
        KVLOG(KvLogError, L"The server settings could not be saved to " << m_serverSettings.GetIniPath() << L".");
    StopSessions();
    return true;
}

void CKvSessionManager::StopSessions() {
    std::vector<std::shared_ptr<CKvSession>> sessions;
    {
        CriticalSectionLock table(m_tableLock);
        for (const auto& [number, session] : m_sessions) sessions.push_back(session);
    }
    for (const auto& session : sessions) {
        try {
            session->Stop();
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"Stopping a session failed: " << e.text());
        }
    }
}

bool CKvSessionManager::Shutdown() {
    if (m_shutDown) return true;
    m_shutDown = true;
    m_shuttingDown = true;
    SetServerShuttingDown();
    CloseAllReplyQueues();
    StopInterfaceBounded();
    JoinEndingThreads();
    {
        std::map<uint32_t, std::shared_ptr<CKvSession>> sessions;
        {
            CriticalSectionLock table(m_tableLock);
            sessions.swap(m_sessions);
            m_reservedNumbers.clear();
        }
        for (auto& [number, session] : sessions) {
            GetServerService().Report(KvLogInfo, kSessionRemaining, NumberAsAddress(number));
            if (!m_stopped) {
                try {
                    session->Stop();
                } catch (const Exception& e) {
                    KVLOG(KvLogError, L"Stopping a session failed: " << e.text());
                }
            }
            session.reset();
        }
    }
    if (GetAsyncReplyQueueSource() == this) SetAsyncReplyQueueSource(nullptr);
    CEvhostClient::Destroy();
    if (m_repository && !m_repository->SaveIni())
        KVLOG(KvLogError, L"The software index " << m_repository->GetIndexPath() << L" was not saved.");
    ReleaseManagers();
    // No thread of the server formats messages any more.
    GetLocalizer().Clear();
    return true;
}

void CKvSessionManager::ReleaseManagers() {
    // The templates' schedules leave the scheduler before it goes.
    if (m_reportManager) m_reportManager->ReleaseTemplates();
    // The mirrors' workers update packages through the maintenance: they end first.
    ReleaseMirrorHandlers();
    ReleaseScheduler();
    DeleteJobExecutor();
    DeleteMailNotifier();
    DeleteReportManager();
    if (GetGroupIpFilters() == ::GetGroupIpFilters()) SetGroupIpFilters(nullptr);
    m_ipFilters.reset();
    if (m_virtualGroups && ::GetVirtualGroupsHandler() == m_virtualGroups.get()) SetVirtualGroupsHandler(nullptr);
    m_virtualGroups.reset();
    if (m_computerJobs && GetComputerJobs() == m_computerJobs.get()) SetComputerJobs(nullptr);
    m_computerJobs.reset();
    m_agentsManager.reset();
    m_staticConfigs.reset();
    if (m_repository) {
        if (::GetSoftwareRepository() == m_repository.get()) SetSoftwareRepository(nullptr);
        if (GetSoftwareRepositoryQueries() == m_repository.get()) SetSoftwareRepositoryQueries(nullptr);
        m_repository.reset();
    }
    if (m_nodeContainer) {
        if (m_nodeContainer->IsModified()) {
            try {
                m_nodeContainer->Save(GetNodesFilePath());
            } catch (const Exception& e) {
                KVLOG(KvLogError, L"The node tree could not be saved: " << e.text());
            }
        }
        m_nodeContainer.reset();
    }
    m_accounts.reset();
}

// ---- warnings -----------------------------------------------------------------

void CKvSessionManager::AddFrontendWarning(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(m_warningsMutex);
    if (std::find(m_frontendWarnings.begin(), m_frontendWarnings.end(), text) == m_frontendWarnings.end())
        m_frontendWarnings.push_back(text);
}

void CKvSessionManager::AddFrontendWarnings(const std::vector<std::wstring>& texts) {
    for (const std::wstring& text : texts) AddFrontendWarning(text);
}

std::vector<std::wstring> CKvSessionManager::TakeFrontendWarnings() {
    std::vector<std::wstring> texts;
    {
        std::lock_guard<std::mutex> lock(m_warningsMutex);
        texts.swap(m_frontendWarnings);
    }
    // The node tree's start-up messages were handed over at the sessions'
    // starts; they are given out once.
    if (m_nodeContainer) m_nodeContainer->ClearStartupMessages();
    return texts;
}

void CKvSessionManager::GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) {
    queues.clear();
    CriticalSectionLock table(m_tableLock);
    for (const auto& [number, session] : m_sessions) queues.push_back(session->GetAsyncReplyQueueShared());
}

// ---- session table -----------------------------------------------------------

uint32_t CKvSessionManager::NewSessionId() {
    CriticalSectionLock table(m_tableLock);
    while (true) {
        uint32_t number = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&number), sizeof(number)) != 1)
            throw Exception(L"No random session number could be drawn.", -1);
        if (number == 0 || m_sessions.count(number) || m_reservedNumbers.count(number)) continue;
        m_reservedNumbers.insert(number);
        return number;
    }
}

void CKvSessionManager::ReleaseSessionId(uint32_t number) {
    CriticalSectionLock table(m_tableLock);
    m_reservedNumbers.erase(number);
}

std::shared_ptr<CKvSession> CKvSessionManager::FindSession(uint32_t number) {
    CriticalSectionLock table(m_tableLock);
    auto it = m_sessions.find(number);
    return it == m_sessions.end() ? nullptr : it->second;
}

size_t CKvSessionManager::GetSessionCount() {
    CriticalSectionLock table(m_tableLock);
    return m_sessions.size();
}

std::shared_ptr<CKvSession> CKvSessionManager::GetOrCreateSession(uint32_t number, const std::wstring& userName,
                                                                  const std::wstring& password, bool quiet) {
    // A login that fails ends the reservation of its number.
    struct Reservation {
        CKvSessionManager& manager;
        uint32_t number;
        ~Reservation() { manager.ReleaseSessionId(number); }
    } reservation{*this, number};

    CKvLocalizedLogFile& log = GetServerService();
    if (IsShuttingDown()) ThrowServerMessage(-1, kServerShuttingDown);
    if (!PrepareRuntime()) {
        log.Report(KvLogCritical, 1017);
        ThrowServerMessage(-1, 1017);
    }
    if (GetServerPath().empty()) {
        const std::wstring key = kServerRegistryKey;
        log.Report(KvLogCritical, kInstallationPathMissing, kServerPathValue, key);
        ThrowServerMessage(-1, kInstallationPathMissing, kServerPathValue, key);
    }
    if (auto session = FindSession(number)) return session;

    // A lookup without a user name never logs anybody in, whatever accounts
    // exist: this is how a connection without a session is refused.
    uint32_t userId = 0;
    if (userName.empty() || !m_accounts || !m_accounts->Authenticate(userName, password, userId)) {
        if (!quiet) log.Report(KvLogWarning, kLoginRefused, userName);
        ThrowServerMessage(kNoSessionCode, kNoSession);
    }
    std::wstring directory;
    if (!m_accounts->GetUserDirectoryByName(userName, directory)) {
        log.Report(KvLogError, kNoUserDirectory, userName);
        ThrowServerMessage(-1, kNoUserDirectory, userName);
    }

    CriticalSectionLock table(m_tableLock);
    std::wstring address;
    if (IsUserLoggedIn(directory, address)) ThrowServerMessage(-1, kUserHasSession, userName, address);
    if (IsShuttingDown()) ThrowServerMessage(-1, kServerShuttingDown);
    log.Report(KvLogInfo, kUserLoggedIn, userName);
    std::shared_ptr<CKvSession> session;
    try {
        session = std::make_shared<CEnterpriseSession>(*this, m_config, directory, userId, number);
    } catch (const std::bad_alloc&) {
        m_accounts->EndSession(userId);
        return nullptr;
    } catch (...) {
        m_accounts->EndSession(userId);
        throw;
    }
    m_sessions.emplace(number, session);
    return session;
}

bool CKvSessionManager::IsUserLoggedIn(const std::wstring& accountDirectory, std::wstring& address) {
    CriticalSectionLock table(m_tableLock);
    for (const auto& [number, session] : m_sessions) {
        if (session->GetSessionId() != accountDirectory) continue;
        address.clear();
        if (std::shared_ptr<ConnectionLink> connection = session->GetSessionData().GetSoapContext())
            address = connection->GetPeerAddress().ToString();
        return true;
    }
    return false;
}

void CKvSessionManager::ReapEndingThreads(bool all) {
    std::list<EndingThread> finished;
    {
        std::lock_guard<std::mutex> lock(m_endingMutex);
        for (auto it = m_endingThreads.begin(); it != m_endingThreads.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = m_endingThreads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (EndingThread& ending : finished)
        if (ending.thread.joinable()) ending.thread.join();
}

void CKvSessionManager::JoinEndingThreads() { ReapEndingThreads(true); }

void CKvSessionManager::WaitForEndingSessions(uint32_t userId) {
    std::list<EndingThread> ending;
    {
        std::lock_guard<std::mutex> lock(m_endingMutex);
        for (auto it = m_endingThreads.begin(); it != m_endingThreads.end();) {
            if (it->userId == userId) {
                ending.push_back(std::move(*it));
                it = m_endingThreads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (EndingThread& thread : ending)
        if (thread.thread.joinable()) thread.thread.join();
}

bool CKvSessionManager::EndSession(const CIpAddress& caller, uint32_t number) {
    ReapEndingThreads(false);
    std::shared_ptr<CKvSession> session;
    {
        CriticalSectionLock table(m_tableLock);
        auto it = m_sessions.find(number);
        if (it == m_sessions.end()) return false;
        GetServerService().Report(KvLogInfo, kEndingSession);
        session = it->second;
        m_sessions.erase(it);
    }
    // The slow part (the checker's thread, the reply queue, the account) runs
    // on a thread of its own, so that the request that ended the session is
    // answered at once.
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, session, caller, done, number]() mutable {
            CKvLocalizedLogFile& log = GetServerService();
            log.Report(KvLogInfo, kSessionEnding, caller.ToString());
            // Its mirror sessions end with it (the mirrors are told).
            if (m_guxProxyHandler) m_guxProxyHandler->CloseConsoleSessions(number);
            try {
                session->Stop();
            } catch (const Exception& e) {
                KVLOG(KvLogError, L"Stopping a session failed: " << e.text());
            }
            // The last holder deletes it: a request still running on the
            // session keeps it until it has answered.
            session.reset();
            log.Report(KvLogInfo, kSessionEnded, caller.ToString());
            m_allocatorTrim.Request();
            done->store(true);
        });
        std::lock_guard<std::mutex> lock(m_endingMutex);
        m_endingThreads.push_back(EndingThread{std::move(thread), done, session->GetUserId()});
    } catch (const std::system_error&) {
        GetServerService().Report(KvLogError, kEndingThreadFailed);
        // Not in the table any more: stop it here.
        session->Stop();
        return false;
    }
    return true;
}

bool CKvSessionManager::CloseUserConnection(uint32_t userId) {
    std::shared_ptr<ConnectionLink> connection;
    {
        CriticalSectionLock table(m_tableLock);
        auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                               [userId](const auto& entry) { return entry.second->GetUserId() == userId; });
        if (it == m_sessions.end()) return false;
        connection = it->second->GetSessionData().GetSoapContext();
    }
    if (connection) connection->Shutdown();
    return true;
}
