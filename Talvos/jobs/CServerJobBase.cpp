#include "jobs/CServerJobBase.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/IAgentConnection.h"
#include "peers/CClientServiceConnection.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "sessions/AgentStateProbes.h"
#include "sessions/CAgentsManager.h"
#include "sessions/CKvSessionManager.h"

#include "DataTypes/CConfigTreeItemErrorHelper.h"
#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

#include <mutex>

namespace {

constexpr uint32_t kAgentProductId = CNodeContainer::kAgentProductId;
constexpr uint32_t kMessageJobStopped = 7450;
constexpr uint32_t kMessageInstalled = 2004;
constexpr uint32_t kMessageNotInstalled = 2005;
constexpr uint32_t kErrorLevelError = 1;

std::mutex g_settingsLock;
ComputerJobTimings g_timings;
CAgentsManager* g_agents = nullptr;

// The liveness probe of the state determination over the job's own agent
// connection; the other calls of the node tree's connection are not used
// by it.
class CJobAgentProbe : public IAgentConnection {
public:
    explicit CJobAgentProbe(CClientServiceConnection& connection) : m_connection(connection) {}
    bool IsAlive(uint32_t nodeId) override { return m_connection.IsAlive(nodeId); }
    bool GetFile(const std::wstring&, const std::wstring&) override { return false; }
    bool GetProductVersions(std::vector<NodeVersionInfo>&, std::vector<NodeVersionInfo>&) override { return false; }
    bool QueryProductStatus(std::vector<NodeProductStatus>&, std::vector<NodeModuleStatus>&) override { return false; }

private:
    CClientServiceConnection& m_connection;
};

bool MinimizeRefresh() {
    CServerServiceConfig* config = GetServerConfig();
    return config && config->GetMinimizeRefresh();
}


}  // namespace

uint32_t GetComputerAgentPort(CNodeContainer& nodes, uint32_t nodeId, const CServerServiceConfig& config) {
    CriticalSectionLock tree(nodes.GetTreeLock());
    CNodeBase* node = nodes.FindNode(nodeId);
    if (node && node->IsComputer()) {
        const CConfigTree* specific = node->GetSpecificData();
        if (specific && specific->HasKey(L"Port")) {
            const uint16_t port = static_cast<const CComputerNode*>(node)->GetPort();
            if (port != 0) return port;
        }
    }
    return static_cast<uint32_t>(config.GetAgentPort());
}

void SetComputerJobTimings(const ComputerJobTimings& timings) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_timings = timings;
}

ComputerJobTimings GetComputerJobTimings() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_timings;
}

void SetComputerJobAgentsManager(CAgentsManager* agents) {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_agents = agents;
}

CAgentsManager* GetComputerJobAgentsManager() {
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_agents;
}

CServerJobBase::CServerJobBase(uint32_t requesterId, uint32_t nodeId, uint32_t productId,
                               const std::wstring& computerName, bool chained, int32_t jobKind)
    : CKvVekMessage(GetMessageLocalizer()),
      m_jobKind(jobKind),
      m_agentState(AGENT_STATE_UNDETERMINED),
      m_requesterId(requesterId),
      m_nodeId(nodeId),
      m_productId(productId),
      m_computerName(computerName),
      m_hold(this, nodeId),
      m_chained(chained) {
    m_address.Clear();
    if (CNodeContainer* nodes = GetNodeContainer()) {
        CConfigTree detail;
        m_agentState = nodes->GetNodeStatus(nodeId, detail);
    }
    if (!MinimizeRefresh()) PostNodeInfoNotification(nodeId, productId);
}

CServerJobBase::~CServerJobBase() = default;

CKvLocalizedLogFile* CServerJobBase::GetComputerNodeLog() {
    CNodeContainer* nodes = GetNodeContainer();
    return nodes ? nodes->GetComputerNode(m_nodeId) : nullptr;
}

void CServerJobBase::WriteNodeLog(int level, const std::wstring& line) {
    CNodeContainer* nodes = GetNodeContainer();
    if (!nodes) return;
    CriticalSectionLock tree(nodes->GetTreeLock());
    if (CKvLocalizedLogFile* log = nodes->GetComputerNode(m_nodeId)) log->log(level, line, nullptr, -1);
}

std::wstring CServerJobBase::GetNodeDisplayName() {
    std::wstring name;
    if (CNodeContainer* nodes = GetNodeContainer()) nodes->GetNodeName(m_nodeId, name);
    return name;
}

void CServerJobBase::Run() {
    if (IsServerShuttingDown()) return;
    CNodeContainer* nodes = GetNodeContainer();
    CServerServiceConfig* config = GetServerConfig();
    if (!nodes || !config) {
        KVLOG(KvLogError, L"A computer job for node "
                              << m_nodeId << L" found no node tree or server configuration; it did nothing.");
        return;
    }
    // A job started by a registration must not call the agent before it
    // holds the registration's answer: it would not yet answer as this
    // computer's agent, and the work would be left pending.
    CAgentsManager* agents = GetComputerJobAgentsManager();
    if (!agents)
        if (CKvSessionManager* manager = GetSessionManager()) agents = manager->GetAgentsManager();
    if (agents && !agents->WaitUntilAgentHoldsAnswer(
                      m_nodeId, std::chrono::milliseconds(GetComputerJobTimings().registrationAnswerWaitMs)))
        if (!IsServerShuttingDown())
            KVLOG(KvLogWarning, L"The agent of computer " << m_nodeId << L" has not reported since its registration; "
                                                          << L"the job calls it all the same.");
    if (IsServerShuttingDown()) return;
    m_hold.LockNode();

    std::wstring uuid;
    nodes->GetComputerUUID(m_nodeId, uuid, true);
    m_connection = std::make_unique<CClientServiceConnection>(*config, m_computerName,
                                                              GetComputerAgentPort(*nodes, m_nodeId, *config), uuid);

    int32_t before = m_agentState;
    bool failed = false;
    std::wstring details;
    if (m_hold.IsStopRequested()) {
        failed = true;
        details = FormatText(kMessageJobStopped);
    } else {
        m_address = CIpAddress::Resolve(m_computerName);
        const bool probe = IsAgentReachableState(m_agentState) || m_agentState == AGENT_STATE_UNDETERMINED ||
                           m_agentState == AGENT_STATE_NONE ||
                           (IsComputerUnreachableState(m_agentState) &&
                            (m_jobKind == kJobKindSetup || m_jobKind == kJobKindFileSetup));
        if (probe) {
            CJobAgentProbe agent(*m_connection);
            m_agentState = DetermineAgentState(*nodes, m_nodeId, m_address, &agent, true);
            before = m_agentState;
        }
        if (!DoWork(m_agentState, details)) failed = true;
    }

    uint32_t errorId = 0xFFFFFFFF;
    if (failed) errorId = nodes->AddNodeError(m_nodeId, m_productId, details, kErrorLevelError, true);

    if (m_chained) {
        if (nodes->HasPendingOperations(m_nodeId))
            nodes->FlushPendingOperations(m_nodeId);
        else
            m_agentState = FromBusyAgentState(m_agentState);
    }

    // With minimize_refresh the consoles hear of a job only when it changed
    // the computer's state or failed (a failure is always worth seeing, the
    // first of a computer too).
    if (!failed && m_agentState == before && MinimizeRefresh()) return;
    TellConsoles(failed, errorId, details);
}

void CServerJobBase::TellConsoles(bool failed, uint32_t errorId, const std::wstring& details) {
    CNodeContainer& nodes = *GetNodeContainer();
    // A computer that vanished gets nothing stored; there is nobody to tell.
    if (!nodes.IsComputer(m_nodeId)) return;

    CConfigTree detail;
    const bool agentInstalled = nodes.NodeHasSoftwareID(m_nodeId, kAgentProductId, true, true);
    detail.SetChild(L"ClientService", FormatText(agentInstalled ? kMessageInstalled : kMessageNotInstalled));
    nodes.SetComputerStatus(m_nodeId, m_agentState, false, &detail);
    nodes.GetNodeStatus(m_nodeId, detail);
    std::vector<uint32_t> softwareIds;
    nodes.GetNodeSoftwareIDs(m_nodeId, softwareIds, true, false);

    int32_t changeCode = 3;
    if (m_jobKind == kJobKindSetup) changeCode = 4;
    if (m_jobKind == kJobKindFileSetup) changeCode = 28;
    auto tree = std::make_unique<CNodeInfoTree>();
    CConfigTree* item = tree->AddNode(m_nodeId, NodeKindComputer, changeCode, std::wstring(), std::wstring(), false, 3,
                                      m_productId, 0xFFFFFFFF, static_cast<uint32_t>(m_agentState), softwareIds);
    for (const auto& [name, child] : detail.GetChildren()) item->SetChild(name, child->GetString());
    if (failed) CConfigTreeItemErrorHelper(item).SetError(kErrorLevelError, m_productId, errorId, details);
    PostToAllAsyncReplyQueues(std::move(tree));
}
