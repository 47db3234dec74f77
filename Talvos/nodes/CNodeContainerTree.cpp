// Changes to the shape of the tree: inserting, finding or creating groups
// along a path, deleting, moving and renaming nodes, and the notifications
// that tell the consoles about new and moved nodes.

#include "nodes/CNodeContainer.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CGroupIpFilters.h"
#include "nodes/CVirtualGroupsHandler.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"
#include "service/CKvNodeException.h"
#include "service/ServerGlobals.h"
#include "service/WildcardMatch.h"

#include <algorithm>
#include <set>

namespace {

constexpr uint32_t kAllProducts = 0xFFFFFFFF;

}  // namespace

uint32_t CNodeContainer::InsertGroupNode(uint32_t parentId, const std::wstring& displayName, uint32_t requestedId,
                                         const std::wstring& logFileName) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* parent = FindNode(parentId);
    // Only groups hold children; a requested id that names a node already
    // would leave the new node outside the maps.
    if (!parent || parent->IsComputer()) return kNoNode;
    if (requestedId != kNoNode && FindNode(requestedId)) return kNoNode;
    SetModified(true);
    CNodeBase* node = parent->AddChild(std::make_unique<CGroupNode>(m_jobContext, parent, requestedId));
    node->SetName(displayName);
    RegisterNode(*node, !m_loading.load());
    node->SetLogFileName(logFileName);
    return node->GetId();
}

uint32_t CNodeContainer::AddComputerNode(uint32_t parentId, const std::wstring& displayName,
                                         const std::wstring& netName, uint32_t requestedId,
                                         const std::wstring& logFileName, bool applyInstallation) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* parent = FindNode(parentId);
    if (!parent || parent->IsComputer()) return kNoNode;
    if (requestedId != kNoNode && FindNode(requestedId)) return kNoNode;
    SetModified(true);
    CNodeBase* node =
        parent->AddChild(std::make_unique<CComputerNode>(m_jobContext, displayName, getUpper(netName), requestedId));
    RegisterNode(*node, !m_loading.load());
    node->SetLogFileName(logFileName);
    const uint32_t id = node->GetId();
    if (applyInstallation) ApplyAutomaticProductInstallation(id, true);
    return id;
}

bool CNodeContainer::EnsureGroup(uint32_t parentId, const std::wstring& name, uint32_t& id, bool& created) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* parent = FindNode(parentId);
    if (!parent || parent->IsComputer()) return false;
    // A computer of that name is no group to put things into: only a group
    // is found, otherwise one is made beside the computer.
    for (const auto& child : parent->GetChildren()) {
        if (!child->IsComputer() && EqualsNoCase(child->GetName(), name)) {
            id = child->GetId();
            created = false;
            return true;
        }
    }
    const uint32_t newId = InsertGroupNode(parentId, name, kNoNode, std::wstring());
    if (newId == kNoNode) return false;
    if (CNodeBase* node = FindNode(newId)) node->InitLogFile(GetLogDirectory());
    OnNodeInserted(newId);
    id = newId;
    created = true;
    return true;
}

bool CNodeContainer::EnsureGroupPath(const std::wstring& path, uint32_t& id) {
    CriticalSectionLock tree(m_treeLock);
    std::vector<std::wstring> pieces;
    Tokenize(path, pieces, L"/", true);
    uint32_t current = kRootId;
    for (const std::wstring& piece : pieces) {
        bool created = false;
        if (!EnsureGroup(current, piece, current, created)) return false;
    }
    id = current;
    return true;
}

bool CNodeContainer::ResolveGroupPath(const std::wstring& path, uint32_t& id) {
    CriticalSectionLock tree(m_treeLock);
    std::vector<std::wstring> pieces;
    Tokenize(path, pieces, L"/", true, true, L"'");
    uint32_t current = kRootId;
    for (const std::wstring& piece : pieces) {
        uint32_t child = kNoNode;
        if (!FindChildByName(current, piece, child)) return false;
        current = child;
    }
    id = current;
    return true;
}

bool CNodeContainer::DeleteNode(uint32_t id, IdList& computerIds) {
    CriticalSectionLock tree(m_treeLock);
    if (id == kRootId) return false;
    CNodeBase* node = FindNode(id);
    if (!node || !node->GetParent()) return false;
    if (node->IsHeldInSubtree()) throw CKvNodeException(KV_NODE_EXCEPTION_CODE);

    CollectComputers(*node, computerIds, false);
    IdList subtree;
    CollectComputers(*node, subtree, true);
    SetModified(true);
    UnregisterSubtree(*node);

    CNodeBase* parent = node->GetParent();
    const uint32_t parentId = parent->GetId();
    const bool hadErrors = node->HasErrorState();
    IdList groups;
    std::set<uint32_t> computers(computerIds.begin(), computerIds.end());
    for (uint32_t member : subtree)
        if (!computers.count(member)) groups.push_back(member);
    parent->DeleteChild(node);
    if (hadErrors) RollUpErrorLevel(parentId, ERROR_LEVEL_NONE);

    // Virtual groups based on a deleted node, and filters of deleted groups,
    // would point into nowhere: they go with their nodes.
    if (CVirtualGroupsHandler* handler = GetVirtualGroupsHandler())
        for (uint32_t member : subtree) handler->DeleteVirtualGroupsOfBase(member);
    if (CGroupIpFilters* filters = GetGroupIpFilters()) {
        for (uint32_t groupId : groups) {
            try {
                if (!filters->GetFilterString(groupId).empty()) filters->SetFilterString(groupId, std::wstring());
            } catch (const std::exception& e) {
                KVLOG(KvLogError,
                      L"The IP filters of deleted group " << groupId << L" could not be removed: " << e.what());
            }
        }
    }
    // Groups based above the deleted node lose its computers.
    ReevaluateAfterStructuralChange(parentId);
    return true;
}

bool CNodeContainer::MoveNode(uint32_t id, uint32_t newParentId) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node || !node->GetParent()) return false;
    if (node->IsHeldInSubtree()) throw CKvNodeException(KV_NODE_EXCEPTION_CODE);
    CNodeBase* newParent = FindNode(newParentId);
    // A new parent inside the moved subtree would cut the subtree off into a
    // cycle; a computer holds no children.
    if (!newParent || newParent->IsComputer() || IsInSubtreeOf(*newParent, *node)) return false;

    SetModified(true);
    CNodeBase* oldParent = node->GetParent();
    const uint32_t oldParentId = oldParent->GetId();
    const bool hasErrors = node->HasErrorState();
    std::unique_ptr<CNodeBase> detached = oldParent->DetachChild(node);
    if (!detached) return false;
    if (hasErrors) RollUpErrorLevel(oldParentId, ERROR_LEVEL_NONE);

    newParent->AddChild(std::move(detached));
    UnregisterNode(*node);
    RegisterNode(*node);
    if (hasErrors) RollUpErrorLevel(newParentId, node->GetErrorLevel(kAllProducts));

    PostNodeLeftGroupNotification(id, oldParentId);
    OnNodeInserted(id);
    // Virtual groups of the old place and of the new one.
    ReevaluateAfterStructuralChange(oldParentId);
    ReevaluateAfterStructuralChange(id);

    IdList unionIds, intersection;
    GetNodesSoftwareInfo(IdList{id}, unionIds, intersection, nullptr, false);
    CJobExecutor* executor = GetJobExecutor();
    bool hasAgent = false;
    for (uint32_t softwareId : unionIds) {
        if (softwareId == kAgentProductId) {
            hasAgent = true;
            continue;
        }
        NotifyConfigurationChange(id, softwareId, executor, IComputerJobs::kConfigKindConfiguration, false);
    }
    if (hasAgent)
        NotifyConfigurationChange(id, kAgentProductId, executor, IComputerJobs::kConfigKindConfiguration, false);
    else
        ApplyAutomaticProductInstallation(id, true);
    return true;
}

bool CNodeContainer::RenameNode(uint32_t id, const std::wstring& displayName) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    // The root's name is the localized text of the tree's top.
    if (!node || id == kRootId) return false;
    SetModified(true);
    {
        CriticalSectionLock maps(m_mapLock);
        node->SetName(displayName);
        IndexNames(*node);
    }
    PostNodeTextNotification(id, displayName);
    ReevaluateAfterStructuralChange(id);
    return true;
}

bool CNodeContainer::SetNetName(uint32_t id, const std::wstring& netName) {
    CriticalSectionLock tree(m_treeLock);
    CComputerNode* computer = FindComputer(id);
    if (!computer) return false;
    const std::wstring oldKey = getUpper(computer->GetNetName());
    const std::wstring newKey = getUpper(netName);
    if (oldKey == newKey) return true;
    SetModified(true);
    {
        CriticalSectionLock maps(m_mapLock);
        computer->SetNetName(netName);
        IndexNames(*computer);
    }
    ReevaluateAfterStructuralChange(id);
    return true;
}

bool CNodeContainer::FillNodeInfo(uint32_t id, ConsoleNodeRecord& record, CConfigTree* detail) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    record = ConsoleNodeRecord();
    record.nodeId = id;
    record.parentId = node->GetParent() ? node->GetParent()->GetId() : kNoNode;
    record.displayName = node->GetName();
    record.error = node->GetErrorLevel(kAllProducts);
    record.dataType = 0;
    if (node->IsComputer()) {
        CComputerNode& computer = static_cast<CComputerNode&>(*node);
        record.kind = computer.UsesPull() ? NodeKindComputerPull : NodeKindComputer;
        CConfigTree info;
        const int32_t state = computer.GetStatus(info);
        record.nodeStatus = static_cast<uint32_t>(state == AGENT_STATE_NONE ? AGENT_STATE_UNDETERMINED : state);
        if (detail) detail->CopyFrom(info);
        std::vector<uint32_t> softwareIds;
        computer.GetSoftwareIDs(softwareIds, false, false);
        record.softwareIds = softwareIds;
        record.netName = computer.GetNetName();
        record.hasChildren = std::find(softwareIds.begin(), softwareIds.end(), kAgentProductId) != softwareIds.end();
    } else {
        record.kind = NodeKindGroup;
        record.hasChildren = !node->GetChildren().empty();
    }
    return true;
}

void CNodeContainer::OnNodeInserted(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    ConsoleNodeRecord record;
    CConfigTree detail;
    if (!FillNodeInfo(id, record, &detail)) return;
    record.dataType = ChangeNodeAdded;
    auto notice = std::make_unique<CNodeInfoTree>();
    CConfigTree* item = notice->AddNode(record);
    item->Merge(detail);
    PostToAllAsyncReplyQueues(std::move(notice));
}

void CNodeContainer::PostNodeLeftGroupNotification(uint32_t id, uint32_t formerParentId) {
    ConsoleNodeRecord record;
    record.nodeId = id;
    record.kind = NodeKindUnknown;
    record.dataType = ChangeNodeRemoved;
    record.parentId = formerParentId;
    auto notice = std::make_unique<CNodeInfoTree>();
    notice->AddNode(record);
    PostToAllAsyncReplyQueues(std::move(notice));
}

namespace {

bool MatchesPattern(const std::wstring& lowerPattern, const std::wstring& text) {
    return MatchWildcard(lowerPattern, getLower(text));
}

}  // namespace

bool CNodeContainer::FindNodesByPattern(uint32_t startId, const std::wstring& pattern, uint32_t continueAfter,
                                        bool backwards, uint32_t& foundId) {
    CriticalSectionLock tree(m_treeLock);
    IdList candidates;
    CVirtualGroupsHandler* handler = GetVirtualGroupsHandler();
    if (handler && handler->IsVirtualGroup(startId)) {
        candidates.push_back(startId);
        IdList members{startId};
        handler->ResolveNodeIds(members);
        candidates.insert(candidates.end(), members.begin(), members.end());
    } else {
        CNodeBase* start = FindNode(startId);
        if (!start) return false;
        CollectComputers(*start, candidates, true);
    }
    if (candidates.empty()) return false;

    const std::wstring lowerPattern = getLower(pattern);
    const auto count = static_cast<std::ptrdiff_t>(candidates.size());
    std::ptrdiff_t index = backwards ? count - 1 : 0;
    if (continueAfter != kNoNode) {
        auto it = std::find(candidates.begin(), candidates.end(), continueAfter);
        if (it != candidates.end()) index = (it - candidates.begin()) + (backwards ? -1 : 1);
    }
    for (; index >= 0 && index < count; index += backwards ? -1 : 1) {
        CNodeBase* node = FindNode(candidates[static_cast<size_t>(index)]);
        if (!node) continue;
        bool hit = MatchesPattern(lowerPattern, node->GetName());
        if (!hit && node->IsComputer()) hit = MatchesPattern(lowerPattern, NetNameOf(*node));
        if (hit) {
            foundId = node->GetId();
            return true;
        }
    }
    return false;
}
