// The console session's work on the tree of groups and computers: inserting,
// renaming, moving and deleting nodes, bulk changes, and the queries that
// describe nodes, their children, names and paths.

#include "sessions/CKvSession.h"

#include "sessions/CEvhostClient.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/PermissionNames.h"

#include "scheduler/CServerTasks.h"

#include "DataTypes/CNodeInfoTree.h"
#include "EnterpriseEvhost.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"

#include <algorithm>

namespace {

constexpr uint32_t kNoNode = CNodeContainer::kNoNode;
constexpr uint32_t kNameInUse = 15;
constexpr uint32_t kNetNameInUse = 7098;
constexpr uint32_t kNodeNotFound = 7080;
constexpr uint32_t kNoMatch = 7651;
constexpr uint32_t kNoFurtherMatch = 7652;
constexpr uint32_t kRequestFailed = 33;

CNodeManager& NodeManagerOf(CKvSession& session) {
    CNodeManager* manager = session.GetNodeManager();
    if (!manager) throw Exception(L"The session has not been started.", -1);
    return *manager;
}

bool NodeExists(CNodeContainer& container, uint32_t id) {
    std::wstring name;
    return container.GetNodeName(id, name);
}

// The node whose rights decide about renaming it: its parent, for the root
// the root itself.
uint32_t RenameRightsNode(CNodeContainer& container, uint32_t id) {
    uint32_t parentId = kNoNode;
    return container.GetParentId(id, parentId) ? parentId : id;
}

}  // namespace

// ---- Tree changes -----------------------------------------------------------

bool CKvSession::InsertGroupNode(uint32_t parentId, const std::wstring& name, uint32_t& newId) {
    newId = kNoNode;
    if (!NodeExists(GetNodeContainer(), parentId)) return false;
    CheckNodePermission(parentId, gCreateGroups);
    if (name.empty()) return false;
    newId = NodeManagerOf(*this).InsertGroupNode(parentId, name);
    return newId != kNoNode;
}

void CKvSession::CheckInsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& netName) {
    CNodeContainer& container = GetNodeContainer();
    if (container.NodeNameExists(name)) ThrowServerMessage(-1, kNameInUse, name);
    if (!NodeExists(container, parentId)) ThrowServerMessage(-1, kNodeNotFound);
    CheckNodePermission(parentId, gInsertComputers);
    if (container.NetNameExists(netName)) ThrowServerMessage(-1, kNetNameInUse, netName);
}

bool CKvSession::InsertComputerNode(uint32_t parentId, const std::wstring& name, const std::wstring& netName,
                                    uint32_t& newId) {
    newId = kNoNode;
    if (!NodeExists(GetNodeContainer(), parentId)) return false;
    CheckInsertComputerNode(parentId, name, netName);
    if (name.empty() || netName.empty()) return false;
    // The node manager announces the computer, queues its information job
    // and lets the virtual groups above it consider it.
    newId = NodeManagerOf(*this).InsertComputerNode(parentId, name, netName);
    return newId != kNoNode;
}

bool CKvSession::RenameNode(uint32_t id, const std::wstring& name) {
    if (name.empty()) return false;
    if (CVirtualGroupsHandler* handler = m_manager.GetVirtualGroupsHandler(); handler && handler->IsVirtualGroup(id)) {
        CheckVirtualGroupPermission(id, gCreateGroups);
        CheckVirtualGroupPermission(id, gInsertComputers);
        handler->RenameVirtualGroup(id, name);
        return true;
    }
    CNodeContainer& container = GetNodeContainer();
    if (!NodeExists(container, id)) return false;
    CheckNodePermission(RenameRightsNode(container, id), gInsertComputers);
    uint32_t holder = kNoNode;
    if (container.FindNodeByName(name, holder) && holder != id) ThrowServerMessage(-1, kNameInUse, name);
    // The container re-evaluates the virtual groups of the renamed node.
    return NodeManagerOf(*this).RenameNode(id, name);
}

void CKvSession::RenameNodeHostName(uint32_t id, const std::wstring& netName) {
    CNodeContainer& container = GetNodeContainer();
    if (!container.IsComputer(id)) ThrowServerMessage(-1, kNodeNotFound);
    CheckNodePermission(RenameRightsNode(container, id), gInsertComputers);
    uint32_t holder = kNoNode;
    if (container.FindComputerByNetName(netName, holder) && holder != id)
        ThrowServerMessage(-1, kNetNameInUse, netName);
    if (netName.empty()) ThrowServerMessage(-1, kRequestFailed);
    if (!container.SetNetName(id, netName)) ThrowServerMessage(-1, kNodeNotFound);
    // The computer is asked again under its new name (as far as the session
    // can run jobs; the rename stands either way).
    NodeManagerOf(*this).QueueComputerInfoJobs(id, true, std::wstring(), std::wstring());
}

bool CKvSession::MoveNode(uint32_t id, uint32_t newParentId) {
    CNodeContainer& container = GetNodeContainer();
    if (!NodeExists(container, id) || !NodeExists(container, newParentId)) return false;
    if (container.IsComputer(id)) {
        CheckNodePermission(id, gDeleteComputers);
        CheckNodePermission(newParentId, gInsertComputers);
    } else {
        CheckNodePermission(id, gDeleteGroups);
        CheckNodePermission(newParentId, gCreateGroups);
    }
    // The container re-evaluates the virtual groups of the old and the new
    // place.
    return NodeManagerOf(*this).MoveNode(id, newParentId);
}

bool CKvSession::MoveNodes(const std::vector<uint32_t>& ids, uint32_t newParentId) {
    CNodeContainer& container = GetNodeContainer();
    if (!NodeExists(container, newParentId)) return false;
    for (uint32_t id : ids)
        if (!NodeExists(container, id)) return false;
    std::vector<uint32_t> groups, computers;
    for (uint32_t id : ids) (container.IsComputer(id) ? computers : groups).push_back(id);
    CheckNodesPermission(ids, gBrowseNodes);
    if (!computers.empty()) {
        CheckNodesPermission(computers, gDeleteComputers);
        CheckNodePermission(newParentId, gInsertComputers);
    }
    if (!groups.empty()) {
        CheckNodesPermission(groups, gDeleteGroups);
        CheckNodePermission(newParentId, gCreateGroups);
    }
    CNodeManager& manager = NodeManagerOf(*this);
    for (uint32_t id : ids)
        if (!manager.MoveNode(id, newParentId)) return false;
    return true;
}

bool CKvSession::DeleteNode(uint32_t id) { return DeleteNodes(std::vector<uint32_t>{id}); }

bool CKvSession::DeleteNodes(const std::vector<uint32_t>& ids) {
    CNodeContainer& container = GetNodeContainer();
    CVirtualGroupsHandler* handler = m_manager.GetVirtualGroupsHandler();
    std::vector<uint32_t> virtualGroups, groups, computers;
    for (uint32_t id : ids) {
        if (handler && handler->IsVirtualGroup(id))
            virtualGroups.push_back(id);
        else if (!NodeExists(container, id))
            return false;
        else
            (container.IsComputer(id) ? computers : groups).push_back(id);
    }
    for (uint32_t id : virtualGroups) CheckVirtualGroupPermission(id, gDeleteGroups);
    if (!groups.empty()) CheckNodesPermission(groups, gDeleteGroups);
    if (!computers.empty()) CheckNodesPermission(computers, gDeleteComputers);

    for (uint32_t id : virtualGroups) handler->DeleteVirtualGroup(id);

    // The container drops the virtual groups based in a deleted subtree and
    // re-evaluates the groups above it.
    CNodeManager& manager = NodeManagerOf(*this);
    std::vector<uint32_t> deletedComputers;
    bool done = true;
    for (uint32_t id : ids) {
        if (std::find(virtualGroups.begin(), virtualGroups.end(), id) != virtualGroups.end()) continue;
        // Deleted already with the subtree of an earlier node of the list.
        if (!NodeExists(container, id)) continue;
        // The subtree's ids before its nodes go: their tasks go with them.
        std::vector<uint32_t> subtree{id};
        container.CollectComputerIds(id, subtree, true);
        if (!manager.DeleteNode(id, deletedComputers)) {
            done = false;
            break;
        }
        if (CServerTasks* tasks = m_manager.GetServerTasks()) tasks->DeleteTasksOfSubtree(subtree);
    }
    if (!deletedComputers.empty()) UnregisterFromEventManager(deletedComputers);
    return done;
}

void CKvSession::UnregisterFromEventManager(const std::vector<uint32_t>& computerIds) {
    // The computers are gone whatever the event manager answers: a failure
    // leaves stale event sources there, which is logged, and the deletion is
    // still reported as done.
    try {
        CEvhostClient::Call call;
        const std::vector<int32_t> sources(computerIds.begin(), computerIds.end());
        struct empty out;
        call.Check(call.Client().unregisterSources(sources, &out));
    } catch (const Exception& e) {
        KVLOG(KvLogWarning,
              L"The event manager was not told about " << computerIds.size() << L" deleted computers: " << e.text());
    }
}

void CKvSession::AddRemoveComputers(const std::vector<AddRemoveNodeRecord>& entries, bool move) {
    CheckNodePermission(CNodeContainer::kRootId, gCreateGroups);
    CheckNodePermission(CNodeContainer::kRootId, gDeleteGroups);
    CheckNodePermission(CNodeContainer::kRootId, gInsertComputers);
    std::vector<ImportHostEntry> changes;
    changes.reserve(entries.size());
    for (const AddRemoveNodeRecord& record : entries) {
        ImportHostEntry entry;
        entry.groupPath = record.nodePath;
        entry.displayName = record.displayName;
        entry.netName = record.computerHostName;
        entry.nodeId = record.nodeId;
        entry.kind = record.action == 1 ? ImportHostEntry::Remove : ImportHostEntry::Add;
        changes.push_back(std::move(entry));
    }
    GetNodeContainer().AddRemoveComputers(changes, move);
}

void CKvSession::ChangeNetworkSettings(bool displayIps) { m_displayIps.store(displayIps); }

// ---- Queries ------------------------------------------------------------------

void CKvSession::GetGroupNodeChildren(uint32_t id, CNodeInfoTree& tree) {
    CVirtualGroupsHandler* handler = m_manager.GetVirtualGroupsHandler();
    if (handler && (handler->IsContainerId(id) || handler->IsVirtualGroup(id))) {
        handler->GetVirtualGroupChildren(id, tree);
        return;
    }
    CNodeContainer& container = GetNodeContainer();
    CNodeContainer::ChildList children;
    if (!container.GetChildren(id, children)) ThrowServerMessage(-1, kNodeNotFound);
    std::vector<uint32_t> checked{id};
    for (const auto& [childId, name] : children) checked.push_back(childId);
    CheckNodesPermission(checked, gBrowseNodes);

    std::vector<ConsoleNodeRecord> records;
    if (!NodeManagerOf(*this).GetGroupNodeChildren(id, records)) ThrowServerMessage(-1, kNodeNotFound);
    for (const ConsoleNodeRecord& record : records) tree.AddNode(record);
    if (id == CNodeContainer::kRootId && handler) handler->GetVirtualGroupChildren(id, tree);
}

void CKvSession::GetNodeInfo(uint32_t id, CNodeInfoTree& tree) {
    ConsoleNodeRecord record;
    if (!NodeManagerOf(*this).GetNodeInfo(id, record)) ThrowServerMessage(-1, kNodeNotFound);
    tree.AddNode(record);
}

void CKvSession::GetNodePath(uint32_t id, std::vector<uint32_t>& path) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    container.GetNodePath(id, path);
}

bool CKvSession::GetNodeName(uint32_t id, std::wstring& name) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    return container.GetNodeName(id, name);
}

bool CKvSession::GetNodeHostName(uint32_t id, std::wstring& netName) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    return container.GetNodeNetName(id, netName);
}

uint32_t CKvSession::GetNodeIDFromDisplayName(const std::wstring& displayName) {
    uint32_t id = kNoNode;
    if (!GetNodeContainer().FindNodeByName(displayName, id)) ThrowServerMessage(-1, kNodeNotFound);
    return id;
}

void CKvSession::FindNodeByName(const std::wstring& displayName, std::vector<uint32_t>& path) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    uint32_t id = kNoNode;
    if (!container.FindNodeByName(displayName, id)) ThrowServerMessage(-1, kNoMatch);
    container.GetNodePath(id, path);
}

void CKvSession::FindNodeByPattern(uint32_t groupId, const std::wstring& pattern, uint32_t lastFoundId,
                                   int32_t direction, std::vector<uint32_t>& path) {
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock lock(container.GetTreeLock());
    const bool firstSearch = lastFoundId == 0;
    uint32_t found = kNoNode;
    if (!container.FindNodesByPattern(groupId, pattern, firstSearch ? kNoNode : lastFoundId, direction != 0, found))
        ThrowServerMessage(-1, firstSearch ? kNoMatch : kNoFurtherMatch);
    path.clear();
    CVirtualGroupsHandler* handler = m_manager.GetVirtualGroupsHandler();
    if (handler && handler->IsVirtualGroup(groupId)) {
        // A member is shown below its virtual group, which is shown below the
        // container under the root.
        if (found != groupId) path.push_back(found);
        path.push_back(groupId);
        path.push_back(handler->GetContainerId());
        path.push_back(CNodeContainer::kRootId);
        return;
    }
    container.GetNodePath(found, path);
}

void CKvSession::GetGroupComputerInfo(const std::vector<uint32_t>& ids, GroupComputerInfo& info) {
    GetNodeContainer().GetGroupComputerInfo(ids, info);
}
