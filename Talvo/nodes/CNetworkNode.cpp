/*
 * Shows one browsed network entry in the console tree and result pane, and owns the entries below
 * it. Expanding or refreshing sends a request and sets the busy image; the answers arrive later,
 * children through OnBrowseResult, the entry's own information, state and managed flag through
 * OnNodeChanged. The busy image doubles as the mark of a pending request. Changes of state or flag
 * end in ApplyIcons, which brings the scope item, the parent's list and the information row into
 * line.
 */
#include "CNetworkNode.h"

#include "CClientManager.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "MultiSelection.h"
#include "NetworkBrowse.h"
#include "mmc/IConsoleVerb.h"

#include "corlibw/CKvLogger.h"

namespace {

void ShowVerb(IConsoleVerb* verbs, MMC_CONSOLE_VERB verb, bool enabled, bool hidden) {
    verbs->SetVerbState(verb, ENABLED, enabled ? 1 : 0);
    verbs->SetVerbState(verb, HIDDEN, hidden ? 1 : 0);
}

}  // namespace

// m_infoItem is given the address of m_viewer, so m_viewer must stay declared before it in the
// class.
CNetworkNode::CNetworkNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, bool leaf)
    : CIDNode(nodeId, false),
      CHelperNode(snapIn, leaf ? kComputerIconKind : kContainerIconKind),
      m_viewer(snapIn),
      m_infoItem(snapIn, name, &m_viewer, true),
      m_leaf(leaf) {
    m_displayName = name;
    m_viewer.SetColumns(&CComputerInfoResultViewer::ShortColumns());
    m_viewer.SetItemText(name);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    // A container claims a child before any is known, so that the console offers to expand it;
    // that expansion sends the first request.
    m_scopeData.cChildren = leaf ? 0 : 1;
    // The console's cookies are item pointers: the item part of this node.
    const auto cookie = reinterpret_cast<LPARAM>(static_cast<CBaseNodeItem*>(this));
    m_scopeData.lParam = cookie;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = cookie;
    m_stateIcon.SetImages(m_scopeData, m_resultData);
}

CNetworkNode::~CNetworkNode() {
    // Unregisters this entry first; clearing the children then runs the same destructor for each
    // entry below.
    if (CClientManager* clients = NetworkBrowse::Clients(m_snapIn)) clients->Remove(this);
    m_children.clear();
}

void CNetworkNode::ApplyIcons() {
    // The managed images come from a temporary helper that borrows the current state. m_stateIcon
    // keeps its own kind, so clearing the flag brings the plain computer images back.
    if (m_managed && m_leaf) {
        CNodeIconHelper managed(kManagedIconKind);
        managed.CopyStateFrom(m_stateIcon);
        managed.SetImages(m_scopeData, m_resultData);
    } else {
        m_stateIcon.SetImages(m_scopeData, m_resultData);
    }
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    if (m_snapIn) UpdateScopeItem(m_snapIn->NameSpace());
    // Its row in the parent's list: a view keeps the image of a listed
    // scope item as it was listed, so a view that shows the parent lists
    // it again.
    if (console && m_scopeData.ID != 0) {
        auto* parent = dynamic_cast<CHelperNode*>(GetParentNode());
        if (parent && parent->GetShowCount() > 0) parent->UpdateAllViews(console, 2, 0);
    }
    if (m_leaf) {
        // The information row gets its own helper with the same kind and state, so that it matches
        // the tree item. Containers have no such row.
        CNodeIconHelper shown(m_managed ? kManagedIconKind : kComputerIconKind);
        shown.CopyStateFrom(m_stateIcon);
        m_infoItem.SetState(console, shown);
    }
}

void CNetworkNode::SetManaged(bool managed) {
    m_managed = managed;
    ApplyIcons();
}

void CNetworkNode::SetBusy(bool busy) {
    // IsBrowsing reads this image, so setting it also makes OnRefresh ignore further calls until
    // an answer replaces it.
    m_stateIcon.SetBusyImage(busy);
    ApplyIcons();
}

HRESULT CNetworkNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_MULTISELECT;
    return S_OK;
}

std::wstring CNetworkNode::GetResultPaneColInfo(int column) { return m_viewer.GetColumnText(column); }

HRESULT CNetworkNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM item) {
    if (!expanding || m_leaf) return S_OK;
    // A zero item keeps the id already stored; ApplyIcons relists the parent's row only when that
    // id is not zero.
    if (item != 0) m_scopeData.ID = item;
    if (NetworkBrowse::RequestChildren(*this, GetNodeId())) SetBusy(true);
    return S_OK;
}

HRESULT CNetworkNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (!selecting) return S_OK;
    if (!console || !InsertResultColumns(console->Header(), CComputerInfoResultViewer::LocalizedShortColumns()))
        return S_FALSE;
    // Lists the children known so far; those that arrive while the view is open are added by
    // HandleViewChange.
    for (const auto& child : m_children) NetworkBrowse::InsertResultItem(console, *child);
    if (m_leaf && console->ResultData()) {
        RESULTDATAITEM item = m_infoItem.ResultData();
        item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
        item.str = MMC_CALLBACK;
        // The cast to the item base matters: the console hands this value back as a CBaseNodeItem
        // pointer, which may differ from the address of the full object.
        item.lParam = reinterpret_cast<LPARAM>(static_cast<CBaseNodeItem*>(&m_infoItem));
        console->ResultData()->InsertItem(&item);
    }
    return S_OK;
}

HRESULT CNetworkNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    // Deselecting changes no verbs, but the interface obtained above is still released below.
    if (selecting) {
        ShowVerb(verbs, MMC_VERB_REFRESH, true, false);
        if (m_managed) {
            ShowVerb(verbs, MMC_VERB_CUT, false, true);
            ShowVerb(verbs, MMC_VERB_COPY, false, true);
        } else {
            // A selection that holds a managed entry cannot be dragged as a
            // whole; the managed entry's own verbs stand.
            bool managedSelected = false;
            if (IsMultiSelectActive())
                for (CBaseNodeItem* item : GetCurrentMultiSelection()) {
                    const auto* entry = dynamic_cast<const CNetworkNode*>(item);
                    if (entry && entry->IsManaged()) managedSelected = true;
                }
            // Copy is enabled yet hidden, while cut is both enabled and visible. With two plain
            // entries and one managed entry selected, a plain entry leaves both verbs as they are.
            if (!managedSelected) {
                ShowVerb(verbs, MMC_VERB_CUT, true, false);
                ShowVerb(verbs, MMC_VERB_COPY, true, true);
            }
        }
    }
    verbs->Release();
    return S_OK;
}

bool CNetworkNode::HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) {
    if (data != NetworkBrowse::kChildListed) return CHelperNode::HandleViewChange(console, data, hint);
    // For this data value the hint carries the pointer to the new child. Other values go to the
    // base class before the hint is read as one.
    auto* child = reinterpret_cast<CNetworkNode*>(hint);
    if (console && IsShownIn(console) && child) NetworkBrowse::InsertResultItem(console, *child);
    return true;
}

void CNetworkNode::DeleteChildren() { m_children.clear(); }

HRESULT CNetworkNode::OnRemoveChildren(IConsole2*) {
    DeleteChildren();
    return S_OK;
}

HRESULT CNetworkNode::OnRefresh(IConsole2*) {
    CServerConnection* connection = NetworkBrowse::Connection(m_snapIn);
    // A second refresh during a pending request does nothing, so the same children are not
    // requested twice.
    if (!connection || IsBrowsing()) return S_OK;
    if (m_leaf) {
        if (connection->GetComputerInfoAsync(GetNodeId(), true)) SetBusy(true);
        return S_OK;
    }
    // The console items go before the node objects because they hold pointers to them. If the
    // items cannot be deleted, the children stay and nothing is requested.
    if (!NetworkBrowse::DeleteChildItems(*this)) return S_OK;
    DeleteChildren();
    if (NetworkBrowse::RequestChildren(*this, GetNodeId())) SetBusy(true);
    return S_OK;
}

bool CNetworkNode::OnBrowseResult(const CAsyncChangeRecord& change) {
    if (change.text == NetworkBrowse::kEndMarker) {
        SetBusy(false);
        return true;
    }
    NetworkBrowse::AddChild(*this, m_children, change, true);
    // The first child ends the wait.
    if (!m_leaf) SetBusy(false);
    return true;
}

bool CNetworkNode::OnNodeChanged(const CAsyncChangeRecord& change) {
    m_viewer.Update(change.data);
    m_stateIcon.SetState(static_cast<int32_t>(change.state));
    bool found = false;
    const bool managed = NetworkBrowse::ReadManaged(change.data, found);
    // A record that says nothing about the flag leaves the earlier value in place.
    if (found) m_managed = managed;
    m_stateIcon.Reset();
    // Runs last so that one pass shows the new state and flag together.
    ApplyIcons();
    return true;
}

bool CNetworkNode::DeleteChildNodes() {
    const bool deleted = NetworkBrowse::DeleteChildItems(*this);
    DeleteChildren();
    return deleted;
}

void CNetworkNode::RefreshManagedFlags(CServerConnection& connection, CClientManager& clients) {
    NetworkBrowse::RefreshManagedFlags(connection, clients, {GetNodeId()});
}
