#pragma once
// Delivers the asynchronous changes to the console's nodes by kind, on the
// user-interface thread:
//   1            the primary node of the id: OnBrowseResult
//   2, 7         flag clear: the primary node; flag set: every node of the
//                id, or for id -1 without any the root views: OnNodeChanged
//   3            the nodes of the id: OnNodeStatusUpdate
//   4, 28        the nodes of the id: OnNodeInfoUpdate
//   5            the first node of the second id that is no virtual-group
//                member: OnNodeInserted
//   6            the nodes of the id whose parent group is the second id:
//                OnNodeRemoved
//   20           the nodes of the id: OnNodeErrors
//   27           the nodes of the id: SetNodeName with the text
//   8, 9, 19 / 10-14 / 15-17   the repository / reports / user management
// After kinds 2, 4, 5, 6, 7 and 28 reached a node the group-information
// windows are refreshed. Removed nodes are passed over.

#include "CAsyncChangeRecord.h"

#include <vector>

class CClientManager;
class IAsyncChangeReceivers;

class CAsyncChangeRouter {
public:
    CAsyncChangeRouter(CClientManager& nodes, IAsyncChangeReceivers& receivers)
        : m_nodes(nodes), m_receivers(receivers) {}

    // True when some receiver took the change.
    bool Deliver(const CAsyncChangeRecord& change);
    // Every change of a reply in order, then at most one refresh of the
    // group-information windows.
    void DeliverAll(const std::vector<CAsyncChangeRecord>& changes);

private:
    bool DeliverOne(const CAsyncChangeRecord& change, bool& refreshGroups);

    CClientManager& m_nodes;
    IAsyncChangeReceivers& m_receivers;
};
