#include "NetworkBrowse.h"

#include "CClientManager.h"
#include "CHelperNode.h"
#include "CManagementCenter.h"
#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "mmc/IConsole2.h"
#include "mmc/IResultData.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <deque>
#include <set>

namespace NetworkBrowse {

namespace {

// The flags of the computers below one entry, from the server's listing of
// that entry. Nothing of the entry is used once the call is made: the
// changes applied while it waits may have deleted it.
void ReadListing(CServerConnection& connection, CClientManager& clients, uint32_t entryId) {
    CNetworkNode* entry = FindEntry(clients, entryId);
    if (!entry) return;
    const auto& children = entry->Children();
    if (std::none_of(children.begin(), children.end(), [](const auto& child) { return child->IsLeaf(); })) return;
    uint32_t code = 0;
    CConfigTree tree;
    if (!connection.GetNetworkNodeChildrenSyncDime(entryId, code, tree) || code != 0) return;
    CNodeInfoTree reader(&tree);
    for (bool more = reader.First(); more; more = reader.Next()) {
        CNetworkNode* listed = FindEntry(clients, reader.GetNodeID());
        if (!listed || !reader.GetCurrentItem()) continue;
        bool found = false;
        listed->SetManaged(ReadManaged(*reader.GetCurrentItem(), found));
    }
}

}  // namespace

CServerConnection* Connection(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    return root ? root->GetServerConnection() : nullptr;
}

CClientManager* Clients(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    return root ? &root->GetClientManager() : nullptr;
}

bool ReadManaged(const CConfigTree& item, bool& found) {
    const CConfigTree* managed = item.GetChild(L"Managed");
    found = managed != nullptr;
    return managed && managed->GetString() == L"1";
}

void ShowIcons(CHelperNode& node) {
    node.StateIcon().SetImages(node.ScopeData(), node.ResultData());
    CManagementCenter* snapIn = node.GetSnapIn();
    if (snapIn) node.UpdateScopeItem(snapIn->NameSpace());
}

bool RequestChildren(CHelperNode& node, uint32_t entryId) {
    CServerConnection* connection = Connection(node.GetSnapIn());
    if (!connection) {
        ShowMessageBox(0, FormatText(MSG_NO_CONNECTION_FOR_REPOSITORY), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!connection->GetNetworkNodeChildrenAsync(entryId)) return false;
    return true;
}

CNetworkNode* AddChild(CHelperNode& parent, std::vector<std::unique_ptr<CNetworkNode>>& children,
                       const CAsyncChangeRecord& record, bool managedTest) {
    CManagementCenter* snapIn = parent.GetSnapIn();
    auto child = std::make_unique<CNetworkNode>(snapIn, record.nodeId, record.text, !record.flag);
    CNetworkNode* node = child.get();
    children.push_back(std::move(child));
    if (CClientManager* clients = Clients(snapIn)) clients->AddPrimary(record.nodeId, node);
    if (managedTest && node->IsLeaf()) {
        bool found = false;
        const bool managed = ReadManaged(record.data, found);
        if (found) node->SetManaged(managed);
        // A computer waits for its information (kinds 2 and 7).
        node->SetBusy(true);
    }
    IConsoleNameSpace2* nameSpace = snapIn ? snapIn->NameSpace() : nullptr;
    if (nameSpace && parent.GetScopeItem() != 0) {
        if (node->InsertInto(nameSpace, parent.GetScopeItem(), !node->IsLeaf()) != S_OK)
            KVLOG(KvLogInfo, L"The browsed entry " << record.text << L" could not be shown");
    }
    ListInAllViews(parent, *node);
    return node;
}

void ListInAllViews(CHelperNode& parent, CNetworkNode& child) {
    CManagementCenter* snapIn = parent.GetSnapIn();
    IConsole2* console = snapIn ? snapIn->Console() : nullptr;
    if (console && parent.GetShowCount() > 0)
        parent.UpdateAllViews(console, kChildListed, reinterpret_cast<LONG_PTR>(&child));
}

void InsertResultItem(IConsole2* console, CNetworkNode& child) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return;
    RESULTDATAITEM item;
    item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
    item.bScopeItem = 1;
    item.str = MMC_CALLBACK;
    item.nImage = child.ResultData().nImage;
    // The cookie is the item part of the entry.
    item.lParam = reinterpret_cast<LPARAM>(static_cast<CBaseNodeItem*>(&child));
    results->InsertItem(&item);
}

bool DeleteChildItems(CHelperNode& node) {
    CManagementCenter* snapIn = node.GetSnapIn();
    IConsoleNameSpace2* nameSpace = snapIn ? snapIn->NameSpace() : nullptr;
    if (!nameSpace || node.GetScopeItem() == 0) return false;
    return nameSpace->DeleteItem(node.GetScopeItem(), 0) == S_OK;
}

CNetworkNode* FindEntry(CClientManager& clients, uint32_t entryId) {
    auto* entry = dynamic_cast<CNetworkNode*>(clients.Find(entryId));
    return entry && !entry->IsRemoved() ? entry : nullptr;
}

void RefreshManagedFlags(CServerConnection& connection, CClientManager& clients, std::vector<uint32_t> entryIds) {
    std::deque<uint32_t> pending(entryIds.begin(), entryIds.end());
    std::set<uint32_t> visited;
    while (!pending.empty()) {
        const uint32_t id = pending.front();
        pending.pop_front();
        if (!visited.insert(id).second) continue;
        ReadListing(connection, clients, id);
        // The entry's children as they are after the call.
        const CNetworkNode* entry = FindEntry(clients, id);
        if (!entry) continue;
        std::vector<uint32_t> below;
        for (const auto& child : entry->Children()) below.push_back(child->GetNodeId());
        pending.insert(pending.begin(), below.begin(), below.end());
    }
}

void RefreshNetworkEntries(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    if (CNetworkRootNode* network = root ? root->GetNetworkRootNode() : nullptr) network->RefreshManagedFlags();
}

}  // namespace NetworkBrowse
