#pragma once
// Change notifications to every console session: one-item node-information
// trees posted with priority 1 to the asynchronous reply queue of each
// session (see CAsyncReplyQueue and IAsyncReplyQueueSource).
//
// Change codes (the item's "DataType"):
//   0 the virtual-group container as an item      15/16/17 account added/removed/modified
//   2 node state or node information changed     18 the user rights of a node were set
//   5 a node was added under a parent            20 node error
//   6 a node left a parent                       25 agent defaults merged into the root
//   7 a node's server tasks changed              26 the update mirror's interface initialised
//   8/9/19 package added/removed/modified        27 a text for a node
//   10/11/12 report template added/removed/modified, 13/14 report added/removed
//
// Server-wide notifications use item kind 3 ("Unknown"), "Error" 3,
// "SoftwareID" 0xFFFFFFFF and "NodeStatus" 19999 unless a builder says
// otherwise. The builders may be called with the node tree's lock held: they
// take the node tree lock themselves only to read a node's product ids, then
// the session table's lock (through the source) and the queues' locks.

#include "DataTypes/CNodeInfoTree.h"
#include "nodes/IAsyncReplyQueueSource.h"

#include <cstdint>
#include <memory>
#include <string>

class CConfigTree;

enum AsyncChangeCode : int32_t {
    ChangeVirtualGroupContainer = 0,
    ChangeNodeState = 2,
    ChangeNodeInfo = 2,
    ChangeNodeAdded = 5,
    ChangeNodeRemoved = 6,
    ChangeNodeTasks = 7,
    ChangeSoftwareAdded = 8,
    ChangeSoftwareRemoved = 9,
    ChangeReportTemplateAdded = 10,
    ChangeReportTemplateRemoved = 11,
    ChangeReportTemplateModified = 12,
    ChangeReportAdded = 13,
    ChangeReportRemoved = 14,
    ChangeAccountAdded = 15,
    ChangeAccountRemoved = 16,
    ChangeAccountModified = 17,
    ChangePermissions = 18,
    ChangeSoftwareModified = 19,
    ChangeNodeError = 20,
    ChangeAgentDefaultsMerged = 25,
    ChangeMirrorInitialised = 26,
    ChangeNodeText = 27,
};

constexpr uint32_t kNoNodeId = 0xFFFFFFFF;

// Posts a copy of the tree to every queue of the list with priority 1, then
// destroys the original; an empty list only destroys it.
void PostToAsyncReplyQueues(std::unique_ptr<CNodeInfoTree> tree, const AsyncReplyQueueList& queues);
// The same for the queues of all sessions (the registered source; none: the
// tree is destroyed).
void PostToAllAsyncReplyQueues(std::unique_ptr<CNodeInfoTree> tree);

// A one-item server-wide notification: entity id as the item's key, code as
// "DataType", parentId as "NodeInfoParentID".
void PostServerChangeNotification(int32_t code, uint32_t entityId, uint32_t parentId);

// Code 7 for a node.
void PostNodeChangedNotification(uint32_t nodeId);
// change 0/1/2 -> 8/9/19; any other change posts nothing (likewise below).
void PostSoftwareChangeNotification(uint32_t packageId, int32_t change);
// change 0/1/2 -> 10/11/12.
void PostReportTemplateChangeNotification(uint32_t templateId, int32_t change);
// 13 (added) or 14 (removed), the template id as the parent.
void PostReportChangeNotification(uint32_t templateId, uint32_t reportId, bool removed);
// change 0/1/2 -> 15/16/17.
void PostAccountChangeNotification(uint32_t userId, int32_t change);
// 18.
void PostPermissionsChangeNotification();
// 25 and 26.
void PostAgentDefaultsMergedNotification();
void PostMirrorInitialisedNotification();

// Code 2 for a computer: kind "Computer", "NodeStatus" the agent state,
// "NodeInfoTagNetName" the text, "SoftwareIDs" the node's product ids, and the
// detail tree (when given) merged into the item.
void PostNodeStateNotification(uint32_t nodeId, uint32_t agentState, const CConfigTree* detail,
                               const std::wstring& text);
// Code 2: "SoftwareID" the product concerned, "SoftwareIDs" the node's product ids.
void PostNodeInfoNotification(uint32_t nodeId, uint32_t productId);
// Code 20: "Error" the product id, "SoftwareID" the error id, and the error
// fields (level, product, error id, text).
void PostNodeErrorNotification(uint32_t nodeId, uint32_t productId, uint32_t errorId, uint32_t errorLevel,
                               const std::wstring& errorText);
// Code 27: "NodeInfoTagName" the text, parent 0.
void PostNodeTextNotification(uint32_t nodeId, const std::wstring& text);

// The one-item tree of a server-wide notification, for callers that add to
// it before posting.
std::unique_ptr<CNodeInfoTree> MakeServerChangeTree(int32_t code, uint32_t entityId, uint32_t parentId,
                                                    CConfigTree** item = nullptr);
