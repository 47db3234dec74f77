/*
 * Decides which menu entries and toolbar buttons a node offers and routes view updates to the list
 * that holds the affected items. The decisions run through virtual methods: UpdateToolbarButton
 * asks UpdateMenuState, and HasPermission asks GetSelectedNodeIds, so a derived class that
 * overrides one of these also changes the answers built on it.
 */
#include "CComputerGroupProductBase.h"

#include "CEventsView.h"
#include "CManagementCenter.h"
#include "CPendingOpNode.h"
#include "CServerConnection.h"
#include "MultiSelection.h"
#include "ProductViewSupport.h"

namespace {

constexpr long kDisabled = MF_GRAYED | MF_DISABLED;

}  // namespace

CComputerGroupProductBase::CComputerGroupProductBase(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind,
                                                     bool virtualGroupMember)
    : CHelperNode(snapIn, iconKind), m_contextMenuManager(snapIn, nodeId, iconKind, virtualGroupMember) {}

// Looked up at each call instead of being stored, so a lost connection shows up as null; callers
// have to test the result.
CServerConnection* CComputerGroupProductBase::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

void CComputerGroupProductBase::GetSelectedNodeIds(std::vector<uint32_t>& nodeIds) {
    nodeIds.push_back(m_contextMenuManager.GetNodeId());
}

// With a scope id of 0 the images are still put into both structures, ready for a later insertion,
// but nothing is written to the tree and the result is false.
bool CComputerGroupProductBase::UpdateStateIcon(IConsole2*) {
    m_stateIcon.SetImages(m_scopeData, m_resultData);
    return m_snapIn && m_scopeData.ID != 0 && UpdateScopeItem(m_snapIn->NameSpace());
}

bool CComputerGroupProductBase::HasPermission(const std::wstring& permission) {
    std::vector<uint32_t> nodeIds;
    GetSelectedNodeIds(nodeIds);
    return !nodeIds.empty() && m_contextMenuManager.HasPermission(nodeIds, permission);
}

void CComputerGroupProductBase::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    bool enabled = true;
    switch (commandId) {
    case 188:
    case 189:
    case 32908:
    case 32909: {
        // Only a node with errors has states to reset or show.
        const int32_t level = m_stateIcon.GetErrorLevel();
        // Levels 0 and 4 grey the entry; level 2, for example, leaves it enabled.
        enabled = level != 0 && level != 4;
        break;
    }
    case 32858: enabled = HasPermission(kReports); break;
    case 32905:
    case 32906: enabled = HasPermission(kPermissions); break;
    case 32816:
    case 32875: enabled = HasPermission(kServerTasks); break;
    case 32982:
    case 32983:
        // All four permissions are needed. A multi-selection or the first missing permission
        // clears the flag, and the test of it in the loop then spares the remaining permission
        // checks.
        enabled = !IsMultiSelectActive();
        for (const wchar_t* permission : {kInstallProducts, kDeployAgents, kUninstallAgents, kUninstallProducts})
            if (enabled && !HasPermission(permission)) enabled = false;
        break;
    default: return;
    }
    // Flags are only added here, so a greyed state that the caller passes in stays.
    if (!enabled) flags |= kDisabled;
}

bool CComputerGroupProductBase::UpdateToolbarButton(long commandId, MMC_BUTTON_STATE state) {
    long flags = 0;
    // Starts from empty flags and makes a virtual call, so the button follows the rules of the
    // derived node's menu.
    UpdateMenuState(commandId, std::wstring(), flags);
    switch (state) {
    case ENABLED: return (flags & MF_DISABLED) == 0 && (flags & kMenuItemHidden) == 0;
    case BUTTONPRESSED: return (flags & MF_CHECKED) != 0;
    default: return false;
    }
}

void CComputerGroupProductBase::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) {
    // The hint is the address of a record passed as a number, so a zero hint must not reach the
    // cast below.
    if (data != CPendingOpNode::kRemovedUpdate || !hint) {
        CHelperNode::OnViewUpdate(console, data, hint);
        return;
    }
    if (!m_viewManager.HasCurrentView()) return;
    auto* view = dynamic_cast<CPendingOpsView*>(m_viewManager.GetView(m_viewManager.CurrentIndex()));
    if (view) view->RemoveOperation(console, *reinterpret_cast<const CPendingOpRecord*>(hint));
}

void CComputerGroupProductBase::PassViewUpdateToShownList(IConsole2* console, LPARAM data, LONG_PTR hint,
                                                          uint32_t shownView) {
    uint32_t kind = 0;
    switch (data) {
    case 1:
    case 4:
        // Task changes matter only while view 4 is shown: data 1 with view 3 showing ends here.
        if (shownView != 4) return;
        kind = 4;
        break;
    case 3:
        // Deleted events go to view 3 without a look at shownView; the cast gives null when that
        // view is absent or of another class.
        if (auto* events = dynamic_cast<CEventsView*>(m_viewManager.GetView(3)); events && hint)
            events->OnEventsDeleted(console, *reinterpret_cast<const std::vector<uint32_t>*>(hint));
        return;
    case 5:
        if (shownView != 5) return;
        kind = 5;
        break;
    default: return;
    }
    if (auto* entries = dynamic_cast<INodeViewEntries*>(m_viewManager.GetView(kind)))
        entries->OnViewUpdate(console, data, hint);
}
