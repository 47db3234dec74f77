#pragma once
// The server's central object. The service body constructs it with the
// server configuration and starts it; it then owns, for the whole run, the
// server's settings ("talvos.ini"), the node tree, the user accounts, the
// agents' registry, the virtual groups, the IP filters, the table of console
// sessions and the list of warnings that consoles fetch; the SOAP interface
// is built over it.
//
// Life cycle, as the service body drives it: constructor (nothing started),
// Start, the SOAP interface is set, initialised and started, Stop, Shutdown,
// destructor. Start, Stop and Shutdown run on the service thread.
//
// Accessors take no lock: what they return lives from Start to Shutdown, and
// Stop ends every connection's dispatcher before Shutdown deletes anything,
// so no request can reach a deleted manager. An accessor of a part that this
// build does not have is absent here; the operations that need one answer
// that it is not available yet.

#include "nodes/IAsyncReplyQueueSource.h"
#include "service/CAgentInstallerPaths.h"
#include "service/CIpAddress.h"
#include "service/CKvServerConfiguration.h"
#include "service/IServerSessionManager.h"
#include "sessions/CAllocatorTrim.h"
#include "sessions/CLoginBackoff.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class AutomaticUpdateModeHandler;
class CAccountRepository;
class CSoftwareRepository;
class CStaticSoftwareConfigs;
class CAgentsManager;
class CAgentConnectionFactory;
class CComputerJobs;
class GuxProxyHandler;
class CGroupIpFilters;
class CJobExecutor;
class CKvLocalizedLogFile;
class CProductStateEMailNotifier;
class CKvSession;
class CNodeContainer;
class CReportManager;
class CScheduler;
class CServerMaintenance;
class CServerServiceConfig;
class CServerTasks;
class CServerUpdater;
class CVirtualGroupsHandler;
struct CServerTaskEnvironment;

class CKvSessionManager : public IServerSessionManager, public IAsyncReplyQueueSource {
public:
    // The manager over the server configuration (not owned); the settings
    // of "talvos.ini" are those of the server data directory.
    explicit CKvSessionManager(CServerServiceConfig& config);
    // Deletes the SOAP interface first (its listeners and dispatchers
    // stopped), then what Shutdown did not release.
    ~CKvSessionManager() override;

    CKvSessionManager(const CKvSessionManager&) = delete;
    CKvSessionManager& operator=(const CKvSessionManager&) = delete;

    // Starts the server, in this order: registers the manager and the
    // configuration process-wide; checks the message file against the
    // digests of this build and loads it into the process-wide message table
    // (either failure is logged at critical level and throws
    // CKvCriticalException 30011); registers that table for messages and for
    // localized exceptions; sets the server log to the configured level,
    // line format and size and reports message 1001; hands the log to the
    // settings and loads "talvos.ini"; opens the account repository; loads
    // the node tree ("Nodes.xml"; messages 20/21 when it had to be
    // repaired); creates the agents' registry, the virtual groups, the
    // report manager (its own reporting library, then the templates: a
    // failure of either is logged and thrown), the event-manager client and
    // the IP filters; then the scheduler with the
    // node-tree saver, the error-state ager (when enabled) and the
    // virtual-group checker, the updater, and the server tasks from
    // "ServerTasks.xml" (a damaged file is reported and kept aside).
    void Start();

    // Writes the server half of the agent's set-up parameters into
    // "agent/installvekagent.iss" of the data directory (the response file
    // that Windows deployments start from); false when it cannot be written.
    // Start fails with message 7590 then; a configuration change of the
    // agent only logs it.
    bool WriteAgentSetupParameters();

    // Stops the server: sets the shutting-down flag (no session is created
    // from then on), closes every session's reply queue (a waiting fetch
    // returns), stops the SOAP interface (no request is served after it:
    // every connection is shut down and its dispatcher has ended), waits
    // for the session-ending threads, saves the node tree when it changed,
    // the accounts and "talvos.ini", reports message 1002 and stops every
    // remaining session. True.
    bool Stop() override;
    // Releases what the start set up (after Stop; runs Stop's interface
    // step itself when Stop did not run): reports message 10 for each
    // remaining session and deletes it, saves the server tasks and deletes
    // them and the scheduler, deletes the agents' registry, saves and
    // deletes the node tree, the other managers, and releases the message
    // table. True.
    bool Shutdown() override;

    void SetInterface(std::unique_ptr<IServerInterface> soapInterface) override;
    IServerInterface* GetInterface() override { return m_interface.get(); }

    // The server log: the process-wide logger, seen as the server's
    // localized log file.
    CKvLogger& GetLogFile() override;
    CKvLocalizedLogFile& GetServerService();
    CKvLocalizedLogFile& GetServerLog() { return GetServerService(); }

    // ---- the managers (null before Start and after Shutdown) ----
    CServerServiceConfig& GetServerConfig() const { return m_config; }
    CKvServerConfiguration& GetServerSettings() { return m_serverSettings; }
    CAgentInstallerPaths& GetAgentInstallerPaths() { return m_agentInstallerPaths; }
    CNodeContainer* GetNodeContainer() const { return m_nodeContainer.get(); }
    CAccountRepository* GetAccountRepository() const { return m_accounts.get(); }
    CSoftwareRepository* GetSoftwareRepository() const { return m_repository.get(); }
    CStaticSoftwareConfigs* GetStaticSoftwareConfigs() const { return m_staticConfigs.get(); }
    CAgentsManager* GetAgentsManager() const { return m_agentsManager.get(); }
    // The slow-down of repeated failed logins per address.
    CLoginBackoff& GetLoginBackoff() { return m_loginBackoff; }
    CGroupIpFilters* GetGroupIpFilters() const { return m_ipFilters.get(); }
    CVirtualGroupsHandler* GetVirtualGroupsHandler() const { return m_virtualGroups.get(); }
    CScheduler* GetScheduler() const { return m_scheduler.get(); }
    CServerTasks* GetServerTasks() const { return m_serverTasks.get(); }
    CServerUpdater* GetServerUpdater() const { return m_updater.get(); }
    // The package updates and imports of the server's tasks and consoles.
    CServerMaintenance* GetServerMaintenance() const { return m_maintenance.get(); }
    CReportManager* GetReportManager() const { return m_reportManager.get(); }
    // The global job executor (also GetJobExecutor of ServerGlobals.h).
    CJobExecutor* GetJobExecutor() const { return m_jobExecutor.get(); }
    // Serialises every use of the process-wide event-manager client
    // (CEvhostClient's lock).
    CriticalSection& GetEvhostLock();

    // ---- update mirrors (CKvSessionManagerMirror.cpp) ----
    // The server's channels to the configured mirrors; null without one.
    AutomaticUpdateModeHandler* GetServerGuxInterface() const { return m_guxHandler.get(); }
    // The consoles' mirror sessions; CKvLocalizedException 7785 when there
    // is none (before Start, after Stop).
    GuxProxyHandler& GetGuxProxyHandler();
    // A copy of the stored mirror settings of the consoles ("GuxGui.ini").
    void GetGuxUserConfig(BasicConfig& config);
    // Stores the settings ("GuxGui.ini", mode 0600) and brings the mirror
    // channels in line with their connection list.
    void SetGuxUserConfig(const BasicConfig& config);

    // ---- warnings for consoles ----
    // Appends the text unless an equal text is there.
    void AddFrontendWarning(const std::wstring& text);
    void AddFrontendWarnings(const std::vector<std::wstring>& texts);
    // The warnings in order; the list is empty afterwards (each warning is
    // handed out once).
    std::vector<std::wstring> TakeFrontendWarnings();

    // The reply queue of every session, in ascending session number (the
    // node tree's broadcasts post to them).
    void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) override;

    // ---- session table ----
    // A new session number: drawn from a cryptographically strong source,
    // never 0, never a number in the table or reserved by another login
    // under way. The reservation ends when GetOrCreateSession with it has
    // entered its session or failed (or with ReleaseSessionId).
    uint32_t NewSessionId();
    void ReleaseSessionId(uint32_t number);

    // The running session of that number, or, when there is none, a login
    // of the user with the password that creates it under the number.
    // Throws CKvLocalizedException: -1/7785 while the server shuts down,
    // -1/1000 without installation path, 5/1008 when the number is unknown
    // and the login is refused (an empty user name is always refused, and
    // 1007 is logged unless quiet), -1/1006 without user directory, -1/7097
    // when the user has a session already. Null only when the session could
    // not be created for lack of memory.
    std::shared_ptr<CKvSession> GetOrCreateSession(uint32_t number, const std::wstring& userName,
                                                   const std::wstring& password, bool quiet);
    // The session of that number, or null (no login, no exception).
    std::shared_ptr<CKvSession> FindSession(uint32_t number);

    // Whether a session belongs to the account with that directory (exact
    // comparison); address: the dotted text of the connection the session
    // last logged in or re-attached on (empty when none).
    bool IsUserLoggedIn(const std::wstring& accountDirectory, std::wstring& address);
    // Removes the session from the table and stops and deletes it on a
    // thread of its own (message 1011; 1009/1010 on that thread). False when
    // the number is not in the table.
    bool EndSession(const CIpAddress& caller, uint32_t number);
    // Returns once every session of that account that EndSession handed to
    // its thread has stopped (joins those threads). Not on such a thread.
    void WaitForEndingSessions(uint32_t userId);
    // Shuts down the connection of the session of that account (when it has
    // one); false when the account has no session.
    bool CloseUserConnection(uint32_t userId);
    // The number of sessions in the table.
    size_t GetSessionCount();
    // Whether Stop or Shutdown of this manager has begun (the process-wide
    // flag of ServerGlobals.h is set then too, and stays set).
    bool IsShuttingDown() const { return m_shuttingDown.load(); }

private:
    class AccountEvents;
    struct EndingThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        uint32_t userId = 0;
    };

    void CheckMessageFile();
    void ConfigureServerLog();
    // The one-time preparation of the process (the XML library); false when
    // it failed (a later login tries again).
    bool PrepareRuntime();
    void StopInterface();
    // StopInterface, reporting while it waits long for requests being served.
    void StopInterfaceBounded();
    void CloseAllReplyQueues();
    void LoadNodeContainer();
    void LoadSoftwareRepository();
    void CreateEvhostConnection();
    // The server updater and the package maintenance that the server tasks
    // and the mirrors' workers use; made before either can run.
    void CreateServerMaintenance();
    // The scheduler with the saver, the ager (when enabled) and the
    // virtual-group checker, then the server tasks from their file.
    void StartScheduler();
    // Saves the tasks, then deletes them and the scheduler.
    void ReleaseScheduler();
    void CreateReportManager();
    void LoadReportTemplates();
    void DeleteReportManager();
    void ReapEndingThreads(bool all);
    void JoinEndingThreads();
    void StopSessions();
    void ReleaseManagers();
    // The global job executor (CKvSessionManagerJobs.cpp): made before the
    // node tree loads, so that the tree's jobs find it; drained and
    // destroyed before the managers its jobs use go.
    void CreateJobExecutor();
    void DeleteJobExecutor();
    // The product-status mail over the loaded node tree (its template put
    // into the data directory first); a template without one of its sections
    // stops the start (7640). Released after the executor.
    void CreateMailNotifier();
    void DeleteMailNotifier();
    void CreateGuxProxyHandler();
    // On the first start with a configured mirror (gux_uri), that mirror
    // becomes the stored connection list and the default mirror.
    void ConfigureDefaultGux();
    // The mirrors from "GuxGui.ini". Made once the managers their workers
    // reach exist (node tree, computer jobs, package maintenance), and
    // published before any mirror's notification thread starts.
    void CreateAutomaticUpdateHandler();
    void SaveGuxUserConfig();
    // The mirror channels go first, then the consoles' mirror sessions.
    void ReleaseMirrorHandlers();

    CServerServiceConfig& m_config;
    CKvServerConfiguration m_serverSettings;
    CAgentInstallerPaths m_agentInstallerPaths;
    // The process-wide logger when it is the server's localized log (set up
    // by the program entry); otherwise a log of our own that writes nothing,
    // so that reports by message id still have a receiver.
    std::once_flag m_logOnce;
    CKvLocalizedLogFile* m_log = nullptr;
    std::unique_ptr<CKvLocalizedLogFile> m_ownLog;
    std::unique_ptr<AccountEvents> m_accountEvents;

    // Owned managers, created by Start in this order and deleted in reverse.
    std::unique_ptr<CAccountRepository> m_accounts;
    std::unique_ptr<CSoftwareRepository> m_repository;
    std::unique_ptr<CStaticSoftwareConfigs> m_staticConfigs;
    std::unique_ptr<CNodeContainer> m_nodeContainer;
    std::unique_ptr<CAgentsManager> m_agentsManager;
    std::unique_ptr<CAgentConnectionFactory> m_agentConnections;
    // The computer jobs and pending-operation kinds the node tree starts.
    std::unique_ptr<CComputerJobs> m_computerJobs;
    CLoginBackoff m_loginBackoff;
    // Memory freed by ended sessions and their connections goes back to the
    // system once they are gone.
    CAllocatorTrim m_allocatorTrim;
    std::unique_ptr<CVirtualGroupsHandler> m_virtualGroups;
    std::unique_ptr<CReportManager> m_reportManager;
    std::unique_ptr<CGroupIpFilters> m_ipFilters;
    std::unique_ptr<GuxProxyHandler> m_guxProxyHandler;
    std::unique_ptr<AutomaticUpdateModeHandler> m_guxHandler;
    // The consoles' mirror settings, kept in "GuxGui.ini"; guarded by its own lock.
    BasicConfig m_guxUserConfig;
    std::unique_ptr<CScheduler> m_scheduler;
    std::unique_ptr<CServerTaskEnvironment> m_taskEnvironment;
    std::unique_ptr<CServerUpdater> m_updater;
    std::unique_ptr<CServerMaintenance> m_maintenance;
    std::unique_ptr<CServerTasks> m_serverTasks;
    std::unique_ptr<CJobExecutor> m_jobExecutor;
    std::unique_ptr<CProductStateEMailNotifier> m_mailNotifier;

    // The session table and the numbers reserved by logins under way.
    CriticalSection m_tableLock;
    std::map<uint32_t, std::shared_ptr<CKvSession>> m_sessions;
    std::set<uint32_t> m_reservedNumbers;

    // Threads that stop and delete ended sessions.
    std::mutex m_endingMutex;
    std::list<EndingThread> m_endingThreads;

    std::mutex m_warningsMutex;
    std::vector<std::wstring> m_frontendWarnings;

    std::unique_ptr<IServerInterface> m_interface;
    bool m_stopped = false;
    bool m_shutDown = false;
    std::atomic<bool> m_shuttingDown{false};
};
