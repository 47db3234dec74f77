// The session's work on the pending operations of computers and on the log
// files that the server keeps or lists for them.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/NodeWireRecords.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/IAgentConnection.h"
#include "nodes/NodeTreeMessages.h"
#include "nodes/PermissionNames.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvMessage.h"
#include "service/ComponentTable.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"
#include "service/CLogFileRecord.h"

namespace {

CNodeManager& NodeManagerOf(CKvSession& session) {
    CNodeManager* manager = session.GetNodeManager();
    if (!manager) throw Exception(L"The session has not been started.", -1);
    return *manager;
}

constexpr uint32_t kMessageUnknownProduct = 7477;
constexpr uint32_t kMessageProductNumber = 2503;

std::wstring KeyOf(const CConfigTree& item, const wchar_t* key) {
    const CConfigTree* child = item.GetChild(key);
    return child ? child->GetString() : std::wstring();
}

// The right that queues the kind of work a pending operation stands for
// (its stored kind name), and so the right to drop it.
const wchar_t* RightToDrop(const std::wstring& kindName, uint32_t productId) {
    const bool agent = productId == CNodeBase::kAgentProductId;
    if (kindName == L"Config") return agent ? gConfigureAgents : gConfigureProducts;
    if (kindName == L"Command") return gExecuteCommands;
    if (kindName == L"Setup" || kindName == L"UpdateCommand") return agent ? gDeployAgents : gInstallProducts;
    if (kindName == L"SyncServerTasks") return gServerTasks;
    return nullptr;
}

}  // namespace

bool CKvSession::GetAllPendingOps(uint32_t nodeId, std::vector<PendingOperationRecord>& operations) {
    CNodeContainer& container = GetNodeContainer();
    // One lock over the operations and the names of their computers.
    CriticalSectionLock tree(container.GetTreeLock());
    if (!container.FindNode(nodeId)) return false;
    std::vector<uint32_t> computers;
    container.CollectComputerIds(nodeId, computers, false);
    CSoftwareRepository* repository = m_manager.GetSoftwareRepository();
    const auto productName = [repository](uint32_t productId) {
        try {
            if (repository && repository->HasSoftware(productId)) return repository->GetSoftware(productId).GetName();
        } catch (const Exception&) {
            // Removed from the repository meanwhile: named as unknown.
        }
        if (productId == CPendingOperation::kNoProduct) return NodeMessageText(kMessageUnknownProduct);
        return CKvMessage(GetMessageLocalizer()).FormatText(kMessageProductNumber, CKvMessageParam(productId, 10));
    };
    for (uint32_t computerId : computers) {
        CNodeBase* node = container.FindNode(computerId);
        if (!node || !node->IsComputer()) continue;
        std::wstring displayName;
        container.GetNodeName(computerId, displayName);
        static_cast<CComputerNode*>(node)->GetPendingOperations().GetRecords(operations, displayName, productName);
    }
    return true;
}

bool CKvSession::DeletePendingOp(uint32_t nodeId, uint32_t operationId) {
    CNodeContainer& container = GetNodeContainer();
    // The operation must not change between the rights check and its removal.
    CriticalSectionLock tree(container.GetTreeLock());
    if (!container.IsComputer(nodeId)) return false;
    std::vector<CConfigTree> stored;
    container.GetAllPendingOperations(nodeId, stored);
    for (const CConfigTree& item : stored) {
        if (static_cast<uint32_t>(Str2Num(KeyOf(item, L"ID"))) != operationId) continue;
        const wchar_t* right = RightToDrop(item.GetString(), static_cast<uint32_t>(Str2Num(KeyOf(item, L"ProductID"))));
        if (right)
            CheckNodePermission(nodeId, right);
        else
            CheckAdministrator();
        return container.DeletePendingOperation(nodeId, operationId);
    }
    return false;
}

bool CKvSession::GetComputerNodeLogFile(uint32_t nodeId, std::string& content) {
    // Node 0 stands for the server's own log.
    if (nodeId == 0) CheckAdministrator();
    return NodeManagerOf(*this).GetComputerLogFile(nodeId, content);
}

bool CKvSession::GetLogFilesList(uint32_t nodeId, std::vector<CLogFileRecord>& files) {
    // The server's own files, or the list a computer's agent gives (nothing
    // when its agent is not reachable; a failed call is named in the
    // computer's log).
    if (nodeId != 0 && !GetNodeContainer().IsComputer(nodeId)) return false;
    return NodeManagerOf(*this).GetLogFilesList(nodeId, files);
}
