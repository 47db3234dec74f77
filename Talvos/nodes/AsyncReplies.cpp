/*
 * Turns a change on the server into a tree with one item and gives each console session's queue
 * its own copy. The posting functions choose the code and the ids, MakeServerChangeTree fills in
 * the server-wide defaults, and some callers then change the item before the tree goes out. The
 * queues come from a registered source, whose pointer is the only state kept here. While no source
 * is registered, notifications are dropped.
 */
#include "nodes/AsyncReplies.h"

#include "DataTypes/CConfigTree.h"
#include "DataTypes/CConfigTreeItemErrorHelper.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "service/ServerGlobals.h"

#include <atomic>
#include <vector>

namespace {

// Not owned. The atomic protects only the pointer itself, so a source has to outlive every post
// that may already have loaded it, even after null was set.
std::atomic<IAsyncReplyQueueSource*> g_source{nullptr};

constexpr uint32_t kServerWideError = 3;
constexpr uint32_t kUndeterminedState = 19999;

// Gives an empty list while there is no node container, so notifications can still be built then.
std::vector<uint32_t> ProductIdsOf(uint32_t nodeId) {
    std::vector<uint32_t> ids;
    if (CNodeContainer* container = GetNodeContainer()) container->GetNodeSoftwareIDs(nodeId, ids, false, false);
    return ids;
}

// Each queue takes ownership of what it is given, so the sessions cannot share one tree.
std::unique_ptr<CNodeInfoTree> CopyOf(const CNodeInfoTree& tree) {
    auto copy = std::make_unique<CNodeInfoTree>();
    copy->GetTree()->CopyFrom(*tree.GetTree());
    return copy;
}

}  // namespace

void SetAsyncReplyQueueSource(IAsyncReplyQueueSource* source) { g_source.store(source); }

IAsyncReplyQueueSource* GetAsyncReplyQueueSource() { return g_source.load(); }

// Null queues in the list are skipped. The original is never queued itself; it dies with the
// parameter when the function returns.
void PostToAsyncReplyQueues(std::unique_ptr<CNodeInfoTree> tree, const AsyncReplyQueueList& queues) {
    if (!tree) return;
    for (const auto& queue : queues)
        if (queue) queue->Post(CAsyncReplyQueue::PriorityChange, CopyOf(*tree));
}

void PostToAllAsyncReplyQueues(std::unique_ptr<CNodeInfoTree> tree) {
    AsyncReplyQueueList queues;
    if (IAsyncReplyQueueSource* source = GetAsyncReplyQueueSource()) source->GetAllAsyncReplyQueues(queues);
    PostToAsyncReplyQueues(std::move(tree), queues);
}

// The pointer handed out through item belongs to the returned tree. It may be used only until that
// tree is posted, because posting destroys the original.
std::unique_ptr<CNodeInfoTree> MakeServerChangeTree(int32_t code, uint32_t entityId, uint32_t parentId,
                                                    CConfigTree** item) {
    auto tree = std::make_unique<CNodeInfoTree>();
    ConsoleNodeRecord record;
    record.nodeId = entityId;
    record.kind = NodeKindUnknown;
    record.dataType = code;
    record.error = kServerWideError;
    record.softwareId = 0xFFFFFFFF;
    record.parentId = parentId;
    record.nodeStatus = kUndeterminedState;
    CConfigTree* added = tree->AddNode(record);
    if (item) *item = added;
    return tree;
}

void PostServerChangeNotification(int32_t code, uint32_t entityId, uint32_t parentId) {
    PostToAllAsyncReplyQueues(MakeServerChangeTree(code, entityId, parentId));
}

void PostNodeChangedNotification(uint32_t nodeId) { PostServerChangeNotification(ChangeNodeTasks, nodeId, kNoNodeId); }

namespace {

// The code for change 0, 1 or 2 of a family; -1 for any other change.
int32_t CodeOf(int32_t change, int32_t added, int32_t removed, int32_t modified) {
    // The change codes start at 0, so -1 is free to mean that there is nothing to post.
    switch (change) {
    case 0: return added;
    case 1: return removed;
    case 2: return modified;
    default: return -1;
    }
}

// For packages change 2 gives 19 and is posted; change 3 gives -1 and ends here without a tree
// being built.
void PostFamily(int32_t change, int32_t added, int32_t removed, int32_t modified, uint32_t entityId) {
    const int32_t code = CodeOf(change, added, removed, modified);
    if (code >= 0) PostServerChangeNotification(code, entityId, kNoNodeId);
}

}  // namespace

void PostSoftwareChangeNotification(uint32_t packageId, int32_t change) {
    PostFamily(change, ChangeSoftwareAdded, ChangeSoftwareRemoved, ChangeSoftwareModified, packageId);
}

void PostReportTemplateChangeNotification(uint32_t templateId, int32_t change) {
    PostFamily(change, ChangeReportTemplateAdded, ChangeReportTemplateRemoved, ChangeReportTemplateModified,
               templateId);
}

void PostReportChangeNotification(uint32_t templateId, uint32_t reportId, bool removed) {
    // The report is the entity and its template the parent, so the ids are passed on in the
    // opposite order to the parameters.
    PostServerChangeNotification(removed ? ChangeReportRemoved : ChangeReportAdded, reportId, templateId);
}

void PostAccountChangeNotification(uint32_t userId, int32_t change) {
    PostFamily(change, ChangeAccountAdded, ChangeAccountRemoved, ChangeAccountModified, userId);
}

// Concerns no single entity, so the item's key is kNoNodeId, unlike the two notifications below,
// which use 0.
void PostPermissionsChangeNotification() { PostServerChangeNotification(ChangePermissions, kNoNodeId, kNoNodeId); }

void PostAgentDefaultsMergedNotification() { PostServerChangeNotification(ChangeAgentDefaultsMerged, 0, kNoNodeId); }

void PostMirrorInitialisedNotification() { PostServerChangeNotification(ChangeMirrorInitialised, 0, kNoNodeId); }

void PostNodeStateNotification(uint32_t nodeId, uint32_t agentState, const CConfigTree* detail,
                               const std::wstring& text) {
    CConfigTree* item = nullptr;
    auto tree = MakeServerChangeTree(ChangeNodeState, nodeId, kNoNodeId, &item);
    // Replaces the kind "Unknown" that the server-wide defaults have set; the next line does the
    // same for the status 19999.
    item->SetString(NodeKindWord(NodeKindComputer));
    item->SetChild(L"NodeStatus", std::to_wstring(agentState));
    item->SetChild(L"NodeInfoTagNetName", text);
    std::wstring ids;
    // The comma goes in front of every id but the first: ids 4 and 9 give "4,9". A node without
    // products gets an empty text, and the child is set all the same.
    for (uint32_t id : ProductIdsOf(nodeId)) ids += (ids.empty() ? L"" : L",") + std::to_wstring(id);
    item->SetChild(L"SoftwareIDs", ids);
    // Has to happen before the post, since the tree is moved away there and item must not be
    // touched afterwards.
    if (detail) item->Merge(*detail);
    PostToAllAsyncReplyQueues(std::move(tree));
}

// Has the same code 2 as the state notification but keeps the default kind "Unknown" and status
// 19999, so a receiver cannot tell the two apart by the code alone.
void PostNodeInfoNotification(uint32_t nodeId, uint32_t productId) {
    CConfigTree* item = nullptr;
    auto tree = MakeServerChangeTree(ChangeNodeInfo, nodeId, kNoNodeId, &item);
    item->SetChild(L"SoftwareID", std::to_wstring(productId));
    std::wstring ids;
    for (uint32_t id : ProductIdsOf(nodeId)) ids += (ids.empty() ? L"" : L",") + std::to_wstring(id);
    item->SetChild(L"SoftwareIDs", ids);
    PostToAllAsyncReplyQueues(std::move(tree));
}

void PostNodeErrorNotification(uint32_t nodeId, uint32_t productId, uint32_t errorId, uint32_t errorLevel,
                               const std::wstring& errorText) {
    CConfigTree* item = nullptr;
    auto tree = MakeServerChangeTree(ChangeNodeError, nodeId, kNoNodeId, &item);
    item->SetChild(L"Error", std::to_wstring(productId));
    item->SetChild(L"SoftwareID", std::to_wstring(errorId));
    // The helper works on the item inside the tree, so the error fields travel with the copies
    // made by the post below.
    CConfigTreeItemErrorHelper(item).SetError(errorLevel, productId, errorId, errorText);
    PostToAllAsyncReplyQueues(std::move(tree));
}

void PostNodeTextNotification(uint32_t nodeId, const std::wstring& text) {
    CConfigTree* item = nullptr;
    // The parent is 0 here, where the other node notifications of this group pass kNoNodeId.
    auto tree = MakeServerChangeTree(ChangeNodeText, nodeId, 0, &item);
    item->SetChild(L"NodeInfoTagName", text);
    PostToAllAsyncReplyQueues(std::move(tree));
}
