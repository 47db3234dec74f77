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
//
// While a server call made on the user-interface thread waits for its
// answer (a CallWait lives), the batches are held; they apply in arrival
// order once the call has returned (the end of the last wait posts their
// delivery). Outside a call, also while a modal dialog runs its own loop,
// a batch applies at once, after any batch held before it.

#include "CAsyncChangeRecord.h"

#include <cstddef>
#include <deque>
#include <vector>

class CClientManager;
class IAsyncChangeReceivers;

class CAsyncChangeRouter {
public:
    CAsyncChangeRouter(CClientManager& nodes, IAsyncChangeReceivers& receivers);
    ~CAsyncChangeRouter();
    CAsyncChangeRouter(const CAsyncChangeRouter&) = delete;
    CAsyncChangeRouter& operator=(const CAsyncChangeRouter&) = delete;

    // The wait of one server call on the user-interface thread (nested
    // calls nest). When the last one ends, the held batches of every router
    // are delivered by a task posted to the user-interface thread, so that
    // the caller acts on its answer first.
    class CallWait {
    public:
        CallWait();
        ~CallWait();
        CallWait(const CallWait&) = delete;
        CallWait& operator=(const CallWait&) = delete;
    };
    // Whether a server call's wait runs on the user-interface thread.
    static bool IsCallWaiting();
    // Delivers the held batches of every router (unless a wait runs again).
    static void DeliverHeldEverywhere();

    // True when some receiver took the change.
    bool Deliver(const CAsyncChangeRecord& change);
    // Every change of a reply in order, then at most one refresh of the
    // group-information windows; held while a call waits.
    void DeliverAll(const std::vector<CAsyncChangeRecord>& changes);
    // The batches held now.
    size_t HeldCount() const { return m_held.size(); }

private:
    bool DeliverOne(const CAsyncChangeRecord& change, bool& refreshGroups);
    void DeliverBatch(const std::vector<CAsyncChangeRecord>& changes);
    // The held batches, oldest first, until a wait starts (a batch's own
    // handler may call the server; what arrives then stays behind).
    void DeliverHeld();

    std::deque<std::vector<CAsyncChangeRecord>> m_held;

    CClientManager& m_nodes;
    IAsyncChangeReceivers& m_receivers;
};
