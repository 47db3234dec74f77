/*
 * Forms the top of the browsed network tree: it requests the first level of entries, owns their
 * nodes and lets the user switch the server's network setting. OnExpand and ToggleNetworkSetting
 * start a request and show the busy image; OnBrowseResult later adds the entries one by one and
 * restores the normal image. Rows reach the result pane by two paths, OnShow for entries already
 * present and HandleViewChange for those that arrive while the root is shown.
 */
#include "CNetworkRootNode.h"

#include "CClientManager.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "NetworkBrowse.h"
#include "StateListResources.h"

#include "corlibw/CKvLogger.h"

namespace {

constexpr int32_t kRootImage = 2;

}  // namespace

CNetworkRootNode::CNetworkRootNode(CManagementCenter* snapIn) : CIDNode(0, false), CHelperNode(snapIn, 0) {
    RegisterStateListResources();
    m_displayName = FormatText(MSG_NETWORK_NODE);
    m_scopeData.nImage = kRootImage;
    m_scopeData.nOpenImage = kRootImage;
    m_resultData.nImage = kRootImage;
}

CNetworkRootNode::~CNetworkRootNode() {
    // The children unregister themselves; the root's own entry goes with it.
    m_children.clear();
    if (CClientManager* clients = NetworkBrowse::Clients(m_snapIn)) {
        // Another node may be registered under id 0 by now; its entry must survive, so only an
        // entry that points to this object is removed.
        if (clients->Find(0) == this) clients->Remove(this);
    }
}

void CNetworkRootNode::ResetIcons() {
    m_stateIcon.Reset();
    // The root has one fixed image, written over whatever the reset state icon or the busy display
    // left in the records.
    m_scopeData.nImage = m_scopeData.nOpenImage = kRootImage;
    m_resultData.nImage = kRootImage;
    if (m_snapIn) UpdateScopeItem(m_snapIn->NameSpace());
}

HRESULT CNetworkRootNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_NONE;
    return S_OK;
}

void CNetworkRootNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    // The mark is added to the flags passed in, so the other menu flags stay as they were.
    if (commandId == kAllDomainsCommand && m_setting == 1) flags |= MF_CHECKED;
}

HRESULT CNetworkRootNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    if (commandId == kAllDomainsCommand) ToggleNetworkSetting();
    return S_OK;
}

void CNetworkRootNode::ToggleNetworkSetting() {
    CServerConnection* connection = NetworkBrowse::Connection(m_snapIn);
    if (!connection) return;
    const uint32_t previous = m_setting;
    // Switches 1 to 0 and any other value to 1. If the server refuses a change from 1 to 0,
    // m_setting returns to 1 and the listed entries stay untouched.
    m_setting = previous == 1 ? 0 : 1;
    if (!connection->ChangeNetworkSettings(m_setting)) {
        // The server browses as before: so does the mark.
        m_setting = previous;
        KVLOG(KvLogInfo, L"The server refused the network setting " << (previous == 1 ? 0 : 1));
        return;
    }
    // A root never expanded browses when it is: a listing now would come
    // twice.
    if (m_scopeData.ID == 0 || !HasBeenExpanded(m_snapIn ? m_snapIn->NameSpace() : nullptr)) return;
    // Console items hold pointers to the child nodes, so they are deleted before the nodes are
    // destroyed.
    NetworkBrowse::DeleteChildItems(*this);
    m_children.clear();
    if (NetworkBrowse::RequestChildren(*this, GetNodeId())) {
        m_stateIcon.SetBusyImage(true);
        NetworkBrowse::ShowIcons(*this);
    }
}

std::wstring CNetworkRootNode::GetResultPaneColInfo(int column) {
    if (column == 0) return m_displayName;
    return std::wstring();
}

HRESULT CNetworkRootNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM item) {
    if (!expanding) return S_OK;
    if (item != 0) m_scopeData.ID = item;
    // The busy image is set only when a request really started, since it is an answer that takes
    // it away again.
    if (NetworkBrowse::RequestChildren(*this, GetNodeId())) {
        m_stateIcon.SetBusyImage(true);
        NetworkBrowse::ShowIcons(*this);
    }
    return S_OK;
}

HRESULT CNetworkRootNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    // Columns are needed only when the root is being shown; hiding it succeeds even without a
    // console.
    if (selecting &&
        (!console || !InsertResultColumns(console->Header(), CComputerInfoResultViewer::LocalizedShortColumns())))
        return S_FALSE;
    if (selecting)
        for (const auto& child : m_children) NetworkBrowse::InsertResultItem(console, *child);
    return S_OK;
}

HRESULT CNetworkRootNode::OnRemoveChildren(IConsole2*) {
    m_children.clear();
    return S_OK;
}

bool CNetworkRootNode::HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) {
    // Only the listing of a new entry: the root's own row never changes.
    if (data != NetworkBrowse::kChildListed) return false;
    auto* child = reinterpret_cast<CNetworkNode*>(hint);
    if (console && IsShownIn(console) && child) NetworkBrowse::InsertResultItem(console, *child);
    return true;
}

bool CNetworkRootNode::OnBrowseResult(const CAsyncChangeRecord& change) {
    // An empty network ends with the marker alone: it ends the wait and
    // makes no entry.
    if (change.text != NetworkBrowse::kEndMarker) NetworkBrowse::AddChild(*this, m_children, change, false);
    // Runs for every record: two entries and a marker reset the icon three times, and the first
    // reset already ends the busy display.
    ResetIcons();
    return true;
}

bool CNetworkRootNode::DeleteChildNodes() { return NetworkBrowse::DeleteChildItems(*this); }

void CNetworkRootNode::RefreshManagedFlags() {
    CServerConnection* connection = NetworkBrowse::Connection(m_snapIn);
    CClientManager* clients = NetworkBrowse::Clients(m_snapIn);
    if (!connection || !clients) return;
    // A copy of the ids: the changes applied while a listing call waits may
    // add or delete entries.
    std::vector<uint32_t> ids;
    for (const auto& child : m_children) ids.push_back(child->GetNodeId());
    // With no entries the server is not asked at all. The ids passed are those of the first level,
    // whose listings carry the flags of the entries below them.
    if (!ids.empty()) NetworkBrowse::RefreshManagedFlags(*connection, *clients, std::move(ids));
}
