#include "nodes/CNodeManager.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IAgentConnection.h"
#include "nodes/NodeTreeMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringUtils.h"
#include "corlibw/WFormat.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

namespace {

constexpr uint32_t kMessageFetchFailed = 4500;
constexpr uint32_t kMessageAgentSilent = 4503;
constexpr uint32_t kMessageAgentWrongAnswer = 4506;
constexpr uint32_t kMessageFirstCheckFailed = 4507;

// The last component of a name from the wire (either separator), so that a
// fetched file stays inside its directory.
std::wstring LocalFileName(const std::wstring& remoteName) {
    const size_t cut = remoteName.find_last_of(L"/\\");
    std::wstring name = cut == std::wstring::npos ? remoteName : remoteName.substr(cut + 1);
    if (name == L"." || name == L"..") name.clear();
    return name;
}

}  // namespace

CNodeManager::CNodeManager(CNodeContainer& container, INodeSessionData* session, uint32_t currentNodeId)
    : m_container(container), m_currentNodeId(currentNodeId), m_session(session) {}

CNodeManager::~CNodeManager() = default;

CJobExecutor* CNodeManager::InfoExecutor() { return m_session ? m_session->GetComputerInfoJobExecutor() : nullptr; }
CJobExecutor* CNodeManager::ConfigExecutor() { return m_session ? m_session->GetComputerConfigJobExecutor() : nullptr; }
CJobExecutor* CNodeManager::SetupExecutor() { return m_session ? m_session->GetComputerSetupJobExecutor() : nullptr; }
uint32_t CNodeManager::JobContext() { return m_session ? m_session->GetJobContext() : m_container.GetJobContext(); }
std::wstring CNodeManager::LogsPath() { return m_session ? m_session->GetLogsPath() : m_container.GetLogDirectory(); }

// ---- Forwarders --------------------------------------------------------------

std::vector<std::wstring> CNodeManager::GetStartupNodeList() { return m_container.GetStartupMessages(); }
void CNodeManager::ClearStartupNodeList() { m_container.ClearStartupMessages(); }
bool CNodeManager::NetNameExists(const std::wstring& netName) { return m_container.NetNameExists(netName); }
bool CNodeManager::NodeNameExists(const std::wstring& name) { return m_container.NodeNameExists(name); }
bool CNodeManager::MoveNode(uint32_t id, uint32_t newParentId) { return m_container.MoveNode(id, newParentId); }
bool CNodeManager::GetNodeName(uint32_t id, std::wstring& name) { return m_container.GetNodeName(id, name); }
bool CNodeManager::RenameNode(uint32_t id, const std::wstring& name) { return m_container.RenameNode(id, name); }
bool CNodeManager::IsComputer(uint32_t id) { return m_container.IsComputer(id); }
void CNodeManager::OnNodeInserted(uint32_t id) { m_container.OnNodeInserted(id); }
void CNodeManager::SetModified(bool modified) { m_container.SetModified(modified); }
bool CNodeManager::NodeHasSoftwareID(uint32_t id, uint32_t productId) {
    return m_container.NodeHasSoftwareID(id, productId, false, false);
}
void CNodeManager::PostNodeDeleted(uint32_t id, uint32_t formerParentId) {
    m_container.PostNodeLeftGroupNotification(id, formerParentId);
}

// ---- Lookups and logs --------------------------------------------------------

CNodeBase* CNodeManager::FindNode(uint32_t id) { return m_container.FindNode(id == 0 ? m_currentNodeId : id); }

bool CNodeManager::GetComputerLogFile(uint32_t id, std::string& content) {
    if (!m_session) return false;
    const std::wstring path = m_session->GetNodeLogFileName(id);
    if (path.empty()) return false;
    try {
        content = ReadFileBytes(path);
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"The node log " << path << L" could not be read: " << e.what());
        return false;
    }
    return true;
}

bool CNodeManager::GetComputerLogFilePath(uint32_t id, const std::wstring& name, std::wstring& path) {
    return m_session && m_session->GetNodeLogFilePath(id, name, path);
}

bool CNodeManager::GetLogFilesList(uint32_t id, std::vector<CLogFileRecord>& files) {
    return m_session && m_session->GetLogFilesList(id, files);
}

bool CNodeManager::BrowseEntryNameExists(uint32_t entryId) {
    NetworkBrowseEntry entry;
    if (!m_session || !m_session->FindBrowseEntry(entryId, entry)) return false;
    uint32_t found = 0;
    return m_container.FindNodeByName(entry.displayName, found);
}

void CNodeManager::ReportToNodeLog(uint32_t id, int level, uint32_t messageId) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    if (CKvLocalizedLogFile* log = m_container.GetComputerNode(id)) log->Report(level, messageId);
}

void CNodeManager::ReportToNodeLog(uint32_t id, int level, uint32_t messageId, const std::wstring& parameter) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    if (CKvLocalizedLogFile* log = m_container.GetComputerNode(id)) log->Report(level, messageId, parameter);
}

// ---- Insertion and deletion --------------------------------------------------

uint32_t CNodeManager::InsertGroupNode(uint32_t parentId, const std::wstring& name) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    const uint32_t id = m_container.InsertGroupNode(parentId, name, CNodeContainer::kNoNode, std::wstring());
    if (id == CNodeContainer::kNoNode) return id;
    if (CNodeBase* node = m_container.FindNode(id)) node->InitLogFile(LogsPath());
    // Consoles learn of the new group as of a new computer (change 5).
    m_container.OnNodeInserted(id);
    return id;
}

uint32_t CNodeManager::InsertComputerNode(uint32_t parentId, const std::wstring& displayName,
                                          const std::wstring& netName) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    const uint32_t id =
        m_container.AddComputerNode(parentId, displayName, netName, CNodeContainer::kNoNode, std::wstring(), true);
    if (id == CNodeContainer::kNoNode) return id;
    if (CNodeBase* node = m_container.FindNode(id)) node->InitLogFile(LogsPath());
    m_container.OnNodeInserted(id);
    QueueComputerInfoJobs(id, true, std::wstring(), std::wstring());
    if (CVirtualGroupsHandler* handler = GetVirtualGroupsHandler()) handler->ReevaluateNode(id, false);
    return id;
}

bool CNodeManager::DeleteNode(uint32_t id, IdList& computerIds) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    uint32_t parentId = CNodeContainer::kNoNode;
    const bool hasParent = m_container.GetParentId(id, parentId);
    if (!m_container.DeleteNode(id, computerIds)) return false;
    if (hasParent) m_container.PostNodeLeftGroupNotification(id, parentId);
    return true;
}

bool CNodeManager::GetNodeInfo(uint32_t id, ConsoleNodeRecord& record, CConfigTree* detail) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    if (!m_container.FillNodeInfo(id, record, detail)) return false;
    if (record.nodeStatus == static_cast<uint32_t>(AGENT_STATE_UNDETERMINED) && m_container.IsComputer(id))
        QueueComputerInfoJobs(id, true, std::wstring(), std::wstring());
    return true;
}

bool CNodeManager::GetGroupNodeChildren(uint32_t id, std::vector<ConsoleNodeRecord>& children) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CNodeContainer::ChildList list;
    if (!m_container.GetChildren(id, list)) return false;
    for (const auto& [childId, name] : list) {
        ConsoleNodeRecord record;
        if (GetNodeInfo(childId, record)) children.push_back(record);
    }
    return true;
}

// ---- Agent calls -------------------------------------------------------------

bool CNodeManager::CopyAgentAddress(uint32_t id, AgentAddress& address) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CComputerNode* computer = FindComputerNode(id);
    if (!computer) return false;
    address.netName = computer->GetNetName();
    address.uuid = computer->GetUUID();
    // The port the agent registered with, else the configured agent port.
    const CServerServiceConfig* config = GetServerConfig();
    if (computer->HasPort())
        address.port = computer->GetPort();
    else
        address.port = config ? config->GetAgentPort() : CComputerNode::kDefaultAgentPort;
    CConfigTree detail;
    address.reachable = !computer->UsesPull() && IsAgentReachableState(computer->GetStatus(detail));
    return true;
}

namespace {

std::unique_ptr<IAgentConnection> OpenAgent(const std::wstring& netName, int32_t port, const std::wstring& uuid) {
    IAgentConnectionFactory* factory = GetAgentConnectionFactory();
    return factory ? factory->Open(netName, port, uuid) : nullptr;
}

}  // namespace

bool CNodeManager::SendTempSync(uint32_t id) {
    AgentAddress address;
    if (!CopyAgentAddress(id, address)) return false;
    // The agent is asked without the tree lock: a silent agent must not stall
    // every other request.
    std::unique_ptr<IAgentConnection> agent = OpenAgent(address.netName, address.port, address.uuid);
    if (!agent || !agent->IsAlive(id)) {
        ReportToNodeLog(id, KvLogWarning, kMessageFirstCheckFailed);
        throw MakeNodeException(kMessageAgentWrongAnswer);
    }
    if (!agent->IsAlive(id)) {
        ReportToNodeLog(id, KvLogWarning, kMessageAgentWrongAnswer);
        throw MakeNodeException(kMessageAgentWrongAnswer);
    }
    return false;
}

bool CNodeManager::GetFileFromAgent(uint32_t id, const std::wstring& remoteName, std::wstring& localPath) {
    if (id == 0) {
        localPath = remoteName;
        return true;
    }
    AgentAddress address;
    if (!CopyAgentAddress(id, address)) return false;
    std::unique_ptr<IAgentConnection> agent = OpenAgent(address.netName, address.port, address.uuid);
    if (!agent || !agent->IsAlive(id)) {
        CriticalSectionLock tree(m_container.GetTreeLock());
        if (m_container.IsComputer(id)) {
            ReportToNodeLog(id, KvLogWarning, kMessageAgentSilent);
            CConfigTree detail;
            m_container.GetNodeStatus(id, detail);
            m_container.SetComputerStatus(id, AGENT_STATE_AGENT_NOT_ANSWERING, false, &detail);
            m_container.SetAgentAvailable(id, false);
            ConsoleNodeRecord record;
            CConfigTree info;
            m_container.FillNodeInfo(id, record, &info);
            PostNodeStateNotification(id, static_cast<uint32_t>(AGENT_STATE_AGENT_NOT_ANSWERING), &info,
                                      std::wstring());
        }
        throw MakeNodeException(kMessageAgentSilent);
    }
    const std::wstring name = LocalFileName(remoteName);
    const std::wstring directory = m_session ? m_session->GetTempPath() : std::wstring();
    if (name.empty() || directory.empty()) {
        ReportToNodeLog(id, KvLogWarning, kMessageFetchFailed, remoteName);
        return false;
    }
    localPath = directory + (directory.back() == L'/' ? L"" : L"/") + name;
    const bool fetched = agent->GetFile(remoteName, localPath);
    if (!fetched) ReportToNodeLog(id, KvLogWarning, kMessageFetchFailed, remoteName);
    return fetched;
}

bool CNodeManager::IsSoftwareInUseByJob(uint32_t productId) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    if (!m_container.IsNodeBusy(CNodeContainer::kRootId)) return false;
    IdList computers;
    m_container.CollectComputerIds(CNodeContainer::kRootId, computers, false);
    for (uint32_t id : computers) {
        CNodeBase* node = m_container.FindNode(id);
        if (node && node->IsHeldInSubtree() && node->HasSoftwareID(productId, true, true)) return true;
    }
    return false;
}

void CNodeManager::RecordProductStates(uint32_t id, const std::vector<NodeProductStatus>& products) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    // 0 and 1 are the states without an error.
    for (const NodeProductStatus& product : products)
        m_container.SetProductState(id, product.productId, product.errorState > 1);
}

bool CNodeManager::GetNodeProductsVersionInfo(uint32_t id, std::vector<NodeVersionInfo>& products,
                                              std::vector<NodeVersionInfo>& modules) {
    AgentAddress address;
    if (!CopyAgentAddress(id, address)) return false;
    if (address.reachable) {
        std::unique_ptr<IAgentConnection> agent = OpenAgent(address.netName, address.port, address.uuid);
        if (agent && agent->GetProductVersions(products, modules)) return true;
        products.clear();
        modules.clear();
    }
    CriticalSectionLock tree(m_container.GetTreeLock());
    CComputerNode* computer = FindComputerNode(id);
    if (!computer) return false;
    computer->GetVersionInfo(products, modules);
    return true;
}

bool CNodeManager::GetNodeStatusInfo(uint32_t id, std::vector<NodeProductStatus>& products,
                                     std::vector<NodeModuleStatus>& modules) {
    AgentAddress address;
    if (!CopyAgentAddress(id, address)) return false;
    if (address.reachable) {
        std::unique_ptr<IAgentConnection> agent = OpenAgent(address.netName, address.port, address.uuid);
        if (agent && agent->QueryProductStatus(products, modules)) {
            RecordProductStates(id, products);
            return true;
        }
        products.clear();
        modules.clear();
    }
    CriticalSectionLock tree(m_container.GetTreeLock());
    CComputerNode* computer = FindComputerNode(id);
    if (!computer) return false;
    computer->GetStatusInfo(products, modules);
    return true;
}

bool CNodeManager::GetNodeProductStatusInfo(uint32_t id, std::vector<NodeProductStatus>& products) {
    std::vector<NodeModuleStatus> modules;
    return GetNodeStatusInfo(id, products, modules);
}

bool CNodeManager::CreateTestTree(uint32_t parentId) {
    const uint32_t top = InsertGroupNode(parentId, L"TestWurzel");
    if (top == CNodeContainer::kNoNode) return false;
    for (int group = 0; group < 10; ++group) {
        const uint32_t middle = InsertGroupNode(top, FormatW(L"MittelKnoten %d", group));
        for (int computer = 0; computer < 1000; ++computer) {
            const std::wstring name = FormatW(L"Blatt %d.%d", group, computer);
            InsertComputerNode(middle, name, name);
        }
    }
    return true;
}
