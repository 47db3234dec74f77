/*
 * Hands the server's asynchronous changes to the tree nodes or receivers they concern. Batches
 * enter through DeliverAll and wait in m_held while a CallWait exists; the end of the last
 * CallWait starts their delivery for the routers in g_routers. DeliverOne chooses the target by
 * the kind of change, and group information is refreshed at most once per batch.
 */
#include "CAsyncChangeRouter.h"

#include "CClientManager.h"
#include "IAsyncChangeReceivers.h"
#include "IConsoleServices.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <utility>

namespace {

// Both live on the user-interface thread only.
int g_callWaits = 0;
// Lets the end of a wait reach each living router; the constructor adds a router and the
// destructor takes it out.
std::vector<CAsyncChangeRouter*> g_routers;

constexpr uint32_t kNoId = 0xFFFFFFFF;

// Calls the handler for each live node even after one has taken the change. The removed mark is
// read just before each call, so a node that an earlier handler marked is passed over.
template <class Handler>
bool ToAll(const std::vector<CIDNode*>& nodes, Handler&& handler) {
    bool taken = false;
    for (CIDNode* node : nodes)
        if (node && !node->IsRemoved() && handler(*node)) taken = true;
    return taken;
}

bool Live(CIDNode* node) { return node && !node->IsRemoved(); }

}  // namespace

CAsyncChangeRouter::CAsyncChangeRouter(CClientManager& nodes, IAsyncChangeReceivers& receivers)
    : m_nodes(nodes), m_receivers(receivers) {
    g_routers.push_back(this);
}

CAsyncChangeRouter::~CAsyncChangeRouter() {
    if (!m_held.empty()) KVLOG(KvLogDebug, m_held.size() << L" held asynchronous change batches go with the console");
    g_routers.erase(std::remove(g_routers.begin(), g_routers.end(), this), g_routers.end());
}

CAsyncChangeRouter::CallWait::CallWait() { ++g_callWaits; }

CAsyncChangeRouter::CallWait::~CallWait() {
    // Waits can nest: with two open, the first to end leaves the count at 1 and delivers nothing.
    if (--g_callWaits > 0) return;
    const bool anyHeld =
        std::any_of(g_routers.begin(), g_routers.end(), [](const CAsyncChangeRouter* r) { return !r->m_held.empty(); });
    if (!anyHeld) return;
    // Posting lets the code that made the server call finish before changes alter the nodes. If a
    // new wait has begun by the time the task runs, DeliverHeld leaves the batches in place.
    if (IConsoleServices* services = GetConsoleServices())
        services->PostToUiThread([] { DeliverHeldEverywhere(); });
    else
        DeliverHeldEverywhere();
}

bool CAsyncChangeRouter::IsCallWaiting() { return g_callWaits > 0; }

void CAsyncChangeRouter::DeliverHeldEverywhere() {
    // A router may go while another one's changes apply.
    const std::vector<CAsyncChangeRouter*> routers = g_routers;
    for (CAsyncChangeRouter* router : routers)
        if (std::find(g_routers.begin(), g_routers.end(), router) != g_routers.end()) router->DeliverHeld();
}

// Applies one change at once, without regard to held batches or a running call.
bool CAsyncChangeRouter::Deliver(const CAsyncChangeRecord& change) {
    bool refreshGroups = false;
    const bool taken = DeliverOne(change, refreshGroups);
    if (refreshGroups) m_receivers.RefreshGroupInformation();
    return taken;
}

void CAsyncChangeRouter::DeliverAll(const std::vector<CAsyncChangeRecord>& changes) {
    // Queued even when nothing waits, so that batches held earlier are applied first.
    m_held.push_back(changes);
    if (IsCallWaiting()) {
        KVLOG(KvLogDebug, changes.size() << L" asynchronous changes wait until the running server call returned");
        return;
    }
    DeliverHeld();
}

void CAsyncChangeRouter::DeliverHeld() {
    // Tested before each batch, because a handler may itself start a server call; the remaining
    // batches then stay until that wait ends.
    while (!m_held.empty() && !IsCallWaiting()) {
        // The batch leaves the queue before it is applied, so a nested delivery neither repeats it
        // nor invalidates it.
        const std::vector<CAsyncChangeRecord> batch = std::move(m_held.front());
        m_held.pop_front();
        DeliverBatch(batch);
    }
}

void CAsyncChangeRouter::DeliverBatch(const std::vector<CAsyncChangeRecord>& changes) {
    bool refreshGroups = false;
    for (const CAsyncChangeRecord& change : changes) DeliverOne(change, refreshGroups);
    if (refreshGroups) m_receivers.RefreshGroupInformation();
}

// Two results are kept apart: taken says that a handler accepted the change, reachedNode that a
// live target existed for a kind that affects group information.
bool CAsyncChangeRouter::DeliverOne(const CAsyncChangeRecord& change, bool& refreshGroups) {
    const uint32_t id = change.nodeId;
    bool taken = false;
    bool reachedNode = false;
    switch (change.kind) {
    case 1: {
        // A browse listing goes to the entry whose children it lists.
        CIDNode* node = m_nodes.Find(change.requestId != kNoId ? change.requestId : id);
        taken = Live(node) && node->OnBrowseResult(change);
        break;
    }
    case 2:
    case 7:
        // Without the flag one node gets the change, with it each node of that id. If no node
        // matches and the id is kNoId, the root views are refreshed instead.
        if (!change.flag) {
            CIDNode* node = m_nodes.Find(id);
            reachedNode = Live(node);
            taken = reachedNode && node->OnNodeChanged(change);
        } else {
            const std::vector<CIDNode*> nodes = m_nodes.FindAll(id);
            if (nodes.empty() && id == kNoId) {
                m_receivers.RefreshRootViews();
                taken = true;
            } else {
                // Determined before the handlers run, since they may mark nodes as removed.
                for (CIDNode* node : nodes) reachedNode = reachedNode || Live(node);
                taken = ToAll(nodes, [&](CIDNode& node) { return node.OnNodeChanged(change); });
            }
        }
        break;
    case 3: taken = ToAll(m_nodes.FindAll(id), [&](CIDNode& node) { return node.OnNodeStatusUpdate(change); }); break;
    case 4:
    case 28: {
        const std::vector<CIDNode*> nodes = m_nodes.FindAll(id);
        for (CIDNode* node : nodes) reachedNode = reachedNode || Live(node);
        taken = ToAll(nodes, [&](CIDNode& node) { return node.OnNodeInfoUpdate(change); });
        break;
    }
    case 5: {
        // The new node is not in the tree yet, so its parent, named by the second id, takes the
        // change.
        CIDNode* parent = m_nodes.FindReal(change.secondId);
        reachedNode = Live(parent);
        taken = reachedNode && parent->OnNodeInserted(change);
        break;
    }
    case 6: {
        // An id can have several entries, and only those under the named group are to go. The cast
        // makes 0xFFFFFFFF compare equal to a parent id of -1.
        std::vector<CIDNode*> nodes;
        for (CIDNode* node : m_nodes.FindAll(id))
            if (node && node->GetParentGroupId() == static_cast<int32_t>(change.secondId)) nodes.push_back(node);
        for (CIDNode* node : nodes) reachedNode = reachedNode || Live(node);
        taken = ToAll(nodes, [&](CIDNode& node) { return node.OnNodeRemoved(change); });
        break;
    }
    case 20: {
        const CConfigTree errors = change.data;
        taken = ToAll(m_nodes.FindAll(id), [&](CIDNode& node) { return node.OnNodeErrors(errors); });
        break;
    }
    case 27: taken = ToAll(m_nodes.FindAll(id), [&](CIDNode& node) { return node.SetNodeName(change.text); }); break;
    // The kinds from here on go to the receivers, count as taken and cause no group refresh.
    case 8:
    case 9:
    case 19:
        m_receivers.OnSoftwareChange(change.kind, id);
        taken = true;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        m_receivers.OnReportChange(change.kind, id, change.secondId);
        taken = true;
        break;
    case 15:
    case 16:
    case 17:
        m_receivers.OnAccountChange(change.kind, id);
        taken = true;
        break;
    default:
        KVLOG(KvLogDebug,
              L"An asynchronous change of kind " << change.kind << L" for node " << id << L" has no receiver");
        return false;
    }
    // Set but never cleared here, because a batch shares the variable: three insertions below live
    // parents lead to one refresh. It is set even if the node declined the change.
    if (reachedNode) refreshGroups = true;
    if (!taken) KVLOG(KvLogDebug, L"No node took the change of kind " << change.kind << L" for node " << id);
    return taken;
}
