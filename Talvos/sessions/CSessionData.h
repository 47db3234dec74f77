#pragma once
// What a console session hands to the parts that work for it: its job
// configuration (and with it its directories), its node manager, its reply
// queue, its job executors (one per used job group), the connection that logged
// it in or re-attached it last, and the server log. The node manager reaches
// the session through it (INodeSessionData).
//
// Everything but the connection link is owned by the session or the server;
// the session data frees only its own lists.

#include "nodes/INodeSessionData.h"
#include "service/ILogFileCollectorSources.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CAsyncReplyQueue;
class CJobExecutor;
class CKvConfiguration;
class CKvLocalizedLogFile;
class CKvSession;
class CNodeManager;
class ConnectionLink;
class INetworkManagerSession;
class NetworkManager;

class CSessionData : public INodeSessionData, public ILogFileCollectorSources {
public:
    CSessionData(CKvSession& session, CKvLocalizedLogFile* log);
    ~CSessionData() override;

    CSessionData(const CSessionData&) = delete;
    CSessionData& operator=(const CSessionData&) = delete;

    // The connection that logged the session in or re-attached it last
    // (null when none).
    void SetSoapContext(std::shared_ptr<ConnectionLink> connection);
    std::shared_ptr<ConnectionLink> GetSoapContext();

    // Stores the job configuration; its "Temp" folder is made and emptied.
    void SetConfiguration(CKvConfiguration* configuration);
    CKvConfiguration* GetConfiguration() const { return m_configuration; }
    void SetNodeManager(CNodeManager* manager) { m_nodeManager = manager; }
    CNodeManager* GetNodeManager() const { return m_nodeManager; }
    void SetAsyncReplyQueue(CAsyncReplyQueue* queue) { m_replyQueue = queue; }
    CAsyncReplyQueue* GetAsyncReplyQueue() const { return m_replyQueue; }
    CKvSession& GetSession() const { return m_session; }
    CKvLocalizedLogFile* GetLogFile() const { return m_log; }

    // Makes one executor per used job group of the configuration
    // (JobGroupPlan: corrected settings are logged as warnings) and gives
    // each job kind the executor of its group. Executors made before are
    // stopped first.
    void StartJobExecutors(const CKvConfiguration& configuration);
    // Each executor in turn: waits until its queue is empty, then stops it
    // (its running jobs end first; later jobs are refused). The getters give
    // null afterwards; the stopped executors are freed with the session data.
    void StopJobExecutors();
    // The executors of the four job kinds; null before StartJobExecutors
    // and after StopJobExecutors.
    CJobExecutor* GetNetworkBrowseJobExecutor();

    // The session's browsed network (made with the session data; the
    // session's executors stop before it goes, since browse jobs refer to it).
    NetworkManager& GetNetworkManager() { return *m_networkManager; }

    // ---- INodeSessionData ----
    CJobExecutor* GetComputerInfoJobExecutor() override;
    CJobExecutor* GetComputerConfigJobExecutor() override;
    CJobExecutor* GetComputerSetupJobExecutor() override;
    uint32_t GetJobContext() override;
    // MakeLogsDirectory of the configuration's directory; the data directory
    // without a configuration.
    std::wstring GetLogsPath() override;
    // The configuration's directory + "Temp".
    std::wstring GetTempPath() override;
    uint32_t GetUserId() override;
    std::wstring GetNodeLogFileName(uint32_t nodeId) override;
    // Node 0: the server log file of that title or file name; false for
    // computers (their files come from their agents).
    bool GetNodeLogFilePath(uint32_t nodeId, const std::wstring& name, std::wstring& path) override;
    // Node 0: the server's own log files. A computer's list comes from its
    // agent, which this build cannot ask: false.
    bool GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files) override;
    // The entries of the session's browsed network.
    bool FindBrowseEntry(uint32_t entryId, NetworkBrowseEntry& entry) override;
    bool GetChildBrowseEntries(uint32_t entryId, std::vector<NetworkBrowseEntry>& children) override;

    // ---- ILogFileCollectorSources ----
    std::wstring GetSessionLogFileName() override;
    bool FindComputer(uint32_t nodeId, Computer& out) override;
    bool AllAgentsAvailable(uint32_t nodeId) override;
    std::vector<Package> ListSoftwarePackages() override;

private:
    std::vector<std::pair<std::wstring, std::wstring>> ServerLogFiles();

    CKvSession& m_session;
    CKvLocalizedLogFile* m_log;
    CKvConfiguration* m_configuration = nullptr;
    CNodeManager* m_nodeManager = nullptr;
    CAsyncReplyQueue* m_replyQueue = nullptr;
    // What the network manager asks of the session, and the manager.
    std::unique_ptr<INetworkManagerSession> m_networkSession;
    std::unique_ptr<NetworkManager> m_networkManager;
    std::mutex m_mutex;
    std::shared_ptr<ConnectionLink> m_connection;

    // The job-group executors and the kinds' picks among them, guarded by
    // m_executorMutex (jobs are queued from request threads while the
    // session stops).
    std::mutex m_executorMutex;
    std::vector<std::unique_ptr<CJobExecutor>> m_executors;
    CJobExecutor* m_networkBrowseExecutor = nullptr;
    CJobExecutor* m_computerInfoExecutor = nullptr;
    CJobExecutor* m_computerSetupExecutor = nullptr;
    CJobExecutor* m_computerConfigExecutor = nullptr;
    std::vector<std::unique_ptr<CJobExecutor>> m_stoppedExecutors;
};
