#include "sessions/CSessionData.h"

#include "jobs/CJobExecutor.h"
#include "repository/CSoftwareRepository.h"
#include "service/ServerGlobals.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConnectionContext.h"

#include "jobs/NetworkManager.h"
#include "nodes/CNodeManager.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "service/CKvConfiguration.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CLogFileCollector.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerPaths.h"

namespace {

// A computer's list of log files from its agent, through the agent
// connections the server registered at its start (none: not available). A
// failed call reaches the collector as CKvLocalizedException, which it
// writes into the computer's own log.
class RegisteredAgentLogFiles : public IAgentLogFileClient {
public:
    bool GetAllLogFilesList(const std::wstring& netName, int32_t agentPort, const std::wstring& uuid,
                            std::vector<CLogFileRecord>& out) override {
        IAgentConnectionFactory* factory = GetAgentConnectionFactory();
        if (!factory) CKvSession::ThrowNotAvailableYet(L"The connection to agents");
        std::unique_ptr<IAgentConnection> agent = factory->Open(netName, agentPort, uuid);
        return agent && agent->GetLogFilesList(out);
    }
};

// The session data as its network manager sees it.
class NetworkSessionOf : public INetworkManagerSession {
public:
    explicit NetworkSessionOf(CSessionData& data) : m_data(data) {}
    CJobExecutor* GetNetworkBrowseJobExecutor() override { return m_data.GetNetworkBrowseJobExecutor(); }
    CJobExecutor* GetComputerInfoJobExecutor() override { return m_data.GetComputerInfoJobExecutor(); }
    uint32_t GetJobContext() override { return m_data.GetJobContext(); }
    CAsyncReplyQueue* GetAsyncReplyQueue() override { return m_data.GetAsyncReplyQueue(); }
    bool IsBrowsedNodeManaged(const std::wstring& netName, const std::wstring& displayName) override {
        CNodeManager* nodes = m_data.GetNodeManager();
        if (!nodes) return false;
        if (!netName.empty() && nodes->NetNameExists(netName)) return true;
        return !displayName.empty() && nodes->NodeNameExists(displayName);
    }

private:
    CSessionData& m_data;
};

}  // namespace

CSessionData::CSessionData(CKvSession& session, CKvLocalizedLogFile* log)
    : m_session(session),
      m_log(log),
      m_networkSession(std::make_unique<NetworkSessionOf>(*this)),
      m_networkManager(std::make_unique<NetworkManager>(m_networkSession.get())) {}

CSessionData::~CSessionData() { StopJobExecutors(); }

void CSessionData::SetSoapContext(std::shared_ptr<ConnectionLink> connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connection = std::move(connection);
}

std::shared_ptr<ConnectionLink> CSessionData::GetSoapContext() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connection;
}

void CSessionData::SetConfiguration(CKvConfiguration* configuration) {
    m_configuration = configuration;
    if (m_configuration) PrepareSessionTempDirectory(*m_configuration);
}

uint32_t CSessionData::GetJobContext() { return m_session.GetNodeContainer().GetJobContext(); }

std::wstring CSessionData::GetLogsPath() { return GetSessionLogsPath(m_configuration); }

std::wstring CSessionData::GetTempPath() {
    if (!m_configuration) return GetTempDirectory();
    return GetSessionTempPath(*m_configuration);
}

uint32_t CSessionData::GetUserId() { return m_session.GetUserId(); }

std::wstring CSessionData::GetSessionLogFileName() {
    if (m_log) return m_log->getLogFileName();
    return CKvLogger::instance().getLogFileName();
}

bool CSessionData::FindComputer(uint32_t nodeId, Computer& out) {
    CNodeContainer& container = m_session.GetNodeContainer();
    CriticalSectionLock tree(container.GetTreeLock());
    CNodeBase* node = container.FindNode(nodeId);
    if (!node || !node->IsComputer()) return false;
    auto* computer = static_cast<CComputerNode*>(node);
    // The full path the node's log was opened at; its bare name when the log
    // was never opened.
    out.logFileName = computer->GetNodeLog().getLogFileName();
    if (out.logFileName.empty()) out.logFileName = computer->GetLogFileName();
    out.netName = computer->GetNetName();
    out.uuid = computer->GetUUID();
    out.agentPort = computer->HasPort() ? computer->GetPort() : 0;
    out.log = &computer->GetNodeLog();
    return true;
}

bool CSessionData::AllAgentsAvailable(uint32_t nodeId) {
    return m_session.GetNodeContainer().AllAgentsAvailable(nodeId);
}

std::vector<ILogFileCollectorSources::Package> CSessionData::ListSoftwarePackages() {
    // The installable packages of the console list, in its order.
    std::vector<Package> packages;
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) return packages;
    for (const auto& [id, entry] : repository->GetAllSoftwareRecords()) {
        if (!entry.GetWithInstaller()) continue;
        Package package;
        package.id = id;
        package.name = entry.GetName();
        package.isStatic = entry.GetStatic();
        packages.push_back(package);
    }
    return packages;
}

std::wstring CSessionData::GetNodeLogFileName(uint32_t nodeId) {
    RegisteredAgentLogFiles agents;
    CLogFileCollector collector(*this, agents, m_session.GetSessionManager().GetServerConfig().GetAgentPort(),
                                GetMessageLocalizer());
    return collector.GetNodeLogFileName(nodeId);
}

std::vector<std::pair<std::wstring, std::wstring>> CSessionData::ServerLogFiles() {
    RegisteredAgentLogFiles agents;
    CLogFileCollector collector(*this, agents, m_session.GetSessionManager().GetServerConfig().GetAgentPort(),
                                GetMessageLocalizer());
    collector.CollectServerLogFiles();
    return collector.GetServerLogFiles();
}

bool CSessionData::GetNodeLogFilePath(uint32_t nodeId, const std::wstring& name, std::wstring& path) {
    if (nodeId != 0) return false;
    // Only a file of the server's own list, named by its title or its path.
    for (const auto& [file, title] : ServerLogFiles()) {
        if (name == title || name == file) {
            path = file;
            return true;
        }
    }
    return false;
}

bool CSessionData::GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files) {
    RegisteredAgentLogFiles agents;
    CLogFileCollector collector(*this, agents, m_session.GetSessionManager().GetServerConfig().GetAgentPort(),
                                GetMessageLocalizer());
    return collector.CollectLogFiles(nodeId, files);
}

namespace {

NetworkBrowseEntry ToBrowseEntry(const NetworkEntry& entry) {
    NetworkBrowseEntry out;
    out.id = entry.GetId();
    out.displayName = entry.GetResource().GetDisplayName();
    out.netName = entry.GetResource().GetNetName();
    out.isContainer = entry.IsBrowsableContainer();
    return out;
}

}  // namespace

bool CSessionData::FindBrowseEntry(uint32_t entryId, NetworkBrowseEntry& entry) {
    const NetworkEntry* found = m_networkManager->FindEntry(entryId);
    if (!found) return false;
    entry = ToBrowseEntry(*found);
    return true;
}

bool CSessionData::GetChildBrowseEntries(uint32_t entryId, std::vector<NetworkBrowseEntry>& children) {
    std::vector<NetworkEntry*> entries;
    if (!m_networkManager->GetChildEntries(entryId, entries)) return false;
    children.clear();
    for (const NetworkEntry* entry : entries) children.push_back(ToBrowseEntry(*entry));
    return true;
}
