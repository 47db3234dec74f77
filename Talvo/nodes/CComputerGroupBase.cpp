/*
 * Keeps a console node in step with its counterpart on the server. The constructor enters the
 * object in the root node's client registry, and Unregister takes it out once, whether LeaveTree
 * or the destructor gets there first. The commands that edit settings share one path: get a live
 * connection, read the present state, let a dialog decide, then write back. A missing connection,
 * a failed read or a cancelled dialog ends such a command before anything is written. The dialogs
 * are one set shared by all nodes and reached through Dialogs().
 */
#include "CComputerGroupBase.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CSoftwareRepositoryNode.h"
#include "ConsoleMessageIds.h"
#include "GroupResources.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "NodeMessageIds.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

namespace {

// The set is built on first use and is returned by reference, so SetDialogs can replace it as a
// whole and GetDialogs lets a caller fill in single members.
ComputerGroupDialogs& Dialogs() {
    static ComputerGroupDialogs dialogs;
    return dialogs;
}

// Null when there is no snap-in or it has no root node; the constructor and Unregister both take
// that as nothing to do.
CClientManager* Registry(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    return root ? &root->GetClientManager() : nullptr;
}

void ShowError(uint32_t message) {
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

bool AskYesNo(const std::wstring& text) {
    return ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) !=
           IDNO;
}

}  // namespace

// The registry receives a raw pointer to this object, so m_registered records that a matching
// Remove is owed. Without a root node the object is still built, but stays unregistered.
CComputerGroupBase::CComputerGroupBase(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind,
                                       bool virtualGroupMember)
    : CComputerGroupProductBase(snapIn, nodeId, iconKind, virtualGroupMember),
      CIDNode(nodeId, virtualGroupMember),
      m_viewer(snapIn) {
    RegisterGroupResources();
    if (CClientManager* registry = Registry(snapIn)) {
        registry->Add(nodeId, this, virtualGroupMember);
        m_registered = true;
    }
}

// Covers a node that is destroyed without LeaveTree; after LeaveTree the call does nothing.
CComputerGroupBase::~CComputerGroupBase() { Unregister(); }

// MMC_CALLBACK makes MMC ask for the texts when it needs them, so a rename does not have to touch
// these structures. Both lParam values hold this object's address, so the object must outlive
// every item inserted from them.
void CComputerGroupBase::SetUpItem(const std::wstring& name, int children) {
    m_displayName = name;
    m_viewer.SetItemText(name);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_scopeData.cChildren = children;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    m_stateIcon.SetImages(m_scopeData, m_resultData);
}

void CComputerGroupBase::Unregister() {
    if (!m_registered) return;
    // Cleared before the registry is asked, so a second call returns at the test above and nothing
    // is removed twice.
    m_registered = false;
    if (CClientManager* registry = Registry(m_snapIn)) registry->Remove(this);
}

void CComputerGroupBase::LeaveTree() {
    MarkRemoved();
    Unregister();
}

void CComputerGroupBase::SetDialogs(ComputerGroupDialogs dialogs) { Dialogs() = std::move(dialogs); }
ComputerGroupDialogs& CComputerGroupBase::GetDialogs() { return Dialogs(); }

std::wstring CComputerGroupBase::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    // A null column text becomes an empty string, because a std::wstring must not be built from a
    // null pointer.
    return text ? std::wstring(text) : std::wstring();
}

// The server is asked first. An empty name, a missing connection and a refusal all give S_FALSE
// with the old name still in place.
HRESULT CComputerGroupBase::OnRename(IConsole2*, const wchar_t* name) {
    if (!name || !*name) return S_FALSE;
    CServerConnection* connection = Connection();
    if (!connection || !connection->RenameNode(GetNodeId(), name)) return S_FALSE;
    m_displayName = name;
    m_viewer.SetItemText(name);
    return S_OK;
}

HRESULT CComputerGroupBase::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    // Node verbs act on the whole selection, so its ids are gathered first; any other id is tried
    // as an automatic update command.
    if (CNodeContextMenuManager::IsNodeVerb(commandId)) {
        std::vector<uint32_t> nodeIds;
        GetSelectedNodeIds(nodeIds);
        return m_contextMenuManager.ProcessNodeVerb(commandId, nodeIds, handled);
    }
    return m_contextMenuManager.RunAutomaticUpdateCommand(commandId, handled);
}

void CComputerGroupBase::AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) {
    std::vector<uint32_t> nodeIds;
    GetSelectedNodeIds(nodeIds);
    m_contextMenuManager.AddMenuItems(placeholder, nodeIds);
}

// Ids are appended without clearing, so callers pass an empty vector. A selection of node 5, node
// 8, an item of another kind and node 9 yields 5 and 8, because the failed cast ends the loop.
void CComputerGroupBase::GetSelectedNodeIds(std::vector<uint32_t>& nodeIds) {
    if (!IsMultiSelectActive()) {
        nodeIds.push_back(GetNodeId());
        return;
    }
    for (CBaseNodeItem* item : GetCurrentMultiSelection()) {
        auto* node = dynamic_cast<CComputerGroupBase*>(item);
        if (!node) break;
        nodeIds.push_back(node->GetNodeId());
    }
}

// Takes over a new name locally without asking the server; false means nothing changed. A scope id
// of 0 means there is no tree item to redraw, so only the stored texts change.
bool CComputerGroupBase::SetNodeName(const std::wstring& name) {
    if (m_removed || name == m_displayName) return false;
    m_displayName = name;
    m_viewer.SetItemText(name);
    if (m_snapIn && m_scopeData.ID != 0) UpdateScopeItem(m_snapIn->NameSpace());
    return true;
}

int32_t CComputerGroupBase::GetParentGroupId() const {
    auto* parent = dynamic_cast<CComputerGroupBase*>(GetParentNode());
    // -1 stands for no parent group, since 0 is a node id in its own right: the edit commands
    // treat node 0 as the root.
    return parent ? static_cast<int32_t>(parent->GetNodeId()) : -1;
}

void CComputerGroupBase::ResetErrorStates() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    std::vector<uint32_t> nodeIds;
    GetSelectedNodeIds(nodeIds);
    for (uint32_t id : nodeIds) connection->ResetErrorState(id, 0xFFFFFFFF, 0xFFFFFFFF);
}

void CComputerGroupBase::TriggerPull() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    if (!AskYesNo(FormatText(MSG_TRIGGER_PULL_QUESTION))) return;
    // The ids are read after the answer, so the pull goes to the nodes selected once the user has
    // agreed.
    std::vector<uint32_t> nodeIds;
    GetSelectedNodeIds(nodeIds);
    for (uint32_t id : nodeIds) connection->TriggerPull(id);
}

void CComputerGroupBase::EditNodePermissions() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    std::vector<CNodeUserPermissionRecord> permissions;
    bool inherited = false;
    std::vector<UserAccountRecord> accounts;
    uint32_t currentAccount = 0;
    // All three reads must succeed before the dialog opens, because it edits the permissions and
    // the inheritance flag in place and needs the accounts beside them.
    if (!connection->GetNodeUserPermissions(GetNodeId(), permissions, inherited) ||
        !connection->GetUserAccounts(accounts) || !connection->GetCurrentUserAccountID(currentAccount))
        return;
    const auto& dialog = Dialogs().nodePermissions;
    if (!dialog) {
        KVLOG(KvLogWarning, L"The node permissions of node " << GetNodeId() << L" cannot be edited: no dialog");
        ShowError(MSG_PERMISSIONS_DIALOG_MISSING);
        return;
    }
    if (!dialog(permissions, inherited, accounts, currentAccount, GetNodeId() == 0)) return;
    connection->SetNodeUserPermissions(GetNodeId(), permissions, inherited);
}

void CComputerGroupBase::EditAutomaticProductInstallation() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    AutoProductInstallSettings settings;
    if (!connection->GetAutomaticProductInstallationConfig(GetNodeId(), settings)) return;
    const auto& dialog = Dialogs().automaticProductInstallation;
    if (!dialog) {
        KVLOG(KvLogWarning,
              L"The automatic product installation of node " << GetNodeId() << L" cannot be edited: no dialog");
        ShowError(MSG_AUTO_INSTALL_DIALOG_MISSING);
        return;
    }
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    const std::vector<console::CSoftwarePackageInfo> none;
    // The dialog edits a copy, so the loaded settings remain for comparison: an OK without a real
    // change ends the command with no question and no write.
    AutoProductInstallSettings changed = settings;
    if (!dialog(*connection, changed, GetNodeId() == 0, repository ? repository->GetPackages() : none) ||
        changed == settings)
        return;
    // The question names the node and how many computers the change reaches.
    CGroupComputerInfoRecord computers;
    if (!connection->GetGroupComputerInfo({GetNodeId()}, computers)) return;
    CConfigTree info;
    if (!connection->GetNodeInfo(GetNodeId(), info)) return;
    // The local name is the fallback for a node info that has no entry or an empty name.
    std::wstring name = m_displayName;
    CNodeInfoTree reader(&info);
    if (reader.First() && !reader.GetName().empty()) name = reader.GetName();
    if (!AskYesNo(FormatText(MSG_AUTO_INSTALL_QUESTION, {name, std::to_wstring(computers.computerCount)}))) return;
    connection->SetAutomaticProductInstallationConfig(GetNodeId(), changed);
}

void CComputerGroupBase::CreateReportForNode() { CreateReportFor(Connection(), GetNodeId(), 0xFFFFFFFF); }

void CComputerGroupBase::CreateReportFor(CServerConnection* connection, uint32_t nodeId, uint32_t productId) {
    if (!connection) return;
    std::vector<ReportTemplateInfoRecord> types;
    if (!connection->GetReportTemplateInfo(nodeId, productId, false, types)) return;
    // An empty list ends quietly with a log line, whereas a missing wizard is also reported to the
    // user.
    if (types.empty()) {
        KVLOG(KvLogInfo, L"The server offers no report type for node " << nodeId);
        return;
    }
    const auto& wizard = Dialogs().reportTemplate;
    if (!wizard) {
        KVLOG(KvLogWarning, L"No report can be made for node " << nodeId << L": no report-template wizard");
        ShowError(MSG_REPORT_WIZARD_MISSING);
        return;
    }
    ReportTemplateRecord record;
    if (!wizard(types, FormatText(MSG_REPORT_FOR_NODE_TITLE), record)) return;
    // Set after the wizard has filled the record, so the report belongs to this node whatever
    // group id the record held.
    record.serverGroupId = static_cast<int32_t>(nodeId);
    int32_t templateId = -1;
    connection->AddReportTemplate(record, templateId);
}
