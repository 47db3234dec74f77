#include "CTaskNode.h"

#include "CConsoleResources.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "TaskMessageIds.h"
#include "TaskSchedule.h"
#include "mmc/IConsole2.h"
#include "mmc/IConsoleVerb.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

namespace {

// Counts a question or dialog of the item for as long as it runs.
struct Busy {
    explicit Busy(int& count) : count(count) { ++count; }
    ~Busy() { --count; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    int& count;
};

bool AskDelete(uint32_t message) {
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_QUESTION_CAPTION),
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

void RegisterTaskResources() {
    static const bool registered = [] {
        CConsoleResources& resources = CConsoleResources::Instance();
        MenuResource menu;
        menu.topLevel.push_back(MenuResourceEntry::Popup(
            0, L"Top", {MenuResourceEntry::Item(CTaskNode::kRunCommand, FormatText(MSG_TASK_RUN_COMMAND))}));
        resources.SetMenu(CTaskNode::kMenuId, std::move(menu));
        resources.SetString(static_cast<int>(CTaskNode::kRunCommand), FormatText(MSG_TASK_RUN_STATUS));
        return true;
    }();
    (void)registered;
}

CTaskNode::CTaskNode(CManagementCenter* snapIn, uint32_t nodeId, CStaticNode* root, const CTaskRecord& record,
                     int32_t kind, CHelperNode* parent)
    : CHelperNode(snapIn, kIconKind),
      m_viewer(record, kind, root ? &root->GetClientManager() : nullptr),
      m_nodeId(nodeId),
      m_root(root),
      m_parent(parent) {
    RegisterTaskResources();
    m_displayName = record.name;
    m_scopeData.mask = SDI_STR | SDI_PARAM;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_scopeData.cChildren = 0;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = record.inherited ? kInheritedImage : kImage;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

CTaskNode::~CTaskNode() = default;

void CTaskNode::SetRecord(const CTaskRecord& record) {
    m_viewer.SetRecord(record);
    m_viewer.SetItemText(record.name);
    m_displayName = record.name;
    m_resultData.nImage = record.inherited ? kInheritedImage : kImage;
}

CServerConnection* CTaskNode::Connection() const {
    CServerConnection* connection = m_root ? m_root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

HRESULT CTaskNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CTaskNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    OnDblClick(m_snapIn ? m_snapIn->Console() : nullptr);
    // The sheet ran modally: the console opens none of its own.
    return S_FALSE;
}

void CTaskNode::UpdateMenuState(long, const std::wstring&, long&) {}

HRESULT CTaskNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    if (commandId != kRunCommand) return S_OK;
    if (CServerConnection* connection = Connection()) {
        CWaitCursor wait;
        connection->ExecuteTask(m_nodeId, Record().id);
    }
    return S_OK;
}

std::wstring CTaskNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CTaskNode::OnSelect(IConsole2* console, bool, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    for (const MMC_CONSOLE_VERB verb : {MMC_VERB_DELETE, MMC_VERB_PROPERTIES}) {
        verbs->SetVerbState(verb, ENABLED, 1);
        verbs->SetVerbState(verb, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

void CTaskNode::DeleteOnServer() {
    if (CServerConnection* connection = Connection()) connection->DeleteTask(Record().nodeId, Record().id, true);
}

HRESULT CTaskNode::OnDelete(IConsole2*) {
    {
        Busy busy(m_busy);
        if (!AskDelete(MSG_TASK_DELETE_QUESTION)) return S_OK;
    }
    if (IsRemovedNode()) return S_OK;
    CWaitCursor wait;
    DeleteOnServer();
    return S_OK;
}

HRESULT CTaskNode::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    // The list may change while the question is open: the tasks are taken
    // by value before it.
    std::vector<std::pair<uint32_t, uint32_t>> tasks;
    for (CBaseNodeItem* item : selection)
        if (auto* task = dynamic_cast<CTaskNode*>(item)) tasks.emplace_back(task->Record().nodeId, task->Record().id);
    {
        Busy busy(m_busy);
        if (!AskDelete(MSG_TASK_DELETE_MULTI_QUESTION)) return S_OK;
    }
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    CWaitCursor wait;
    // Each task is tried; a refusal is reported by the connection.
    for (const auto& [nodeId, taskId] : tasks) connection->DeleteTask(nodeId, taskId, true);
    return S_OK;
}

HRESULT CTaskNode::OnDblClick(IConsole2* console) {
    if (Record().inherited)
        ShowDefiningNode(console);
    else
        EditSchedule();
    return S_OK;
}

void CTaskNode::ShowDefiningNode(IConsole2* console) {
    const CTaskRecord& task = Record();
    // The group's own node in the tree (a virtual group's member entries
    // are no group; the primary entry of id 0 is the network root).
    CIDNode* node = m_root ? m_root->GetClientManager().FindReal(task.nodeId) : nullptr;
    if (auto* owner = dynamic_cast<ITaskListOwner*>(node)) {
        if (owner->ShowTask(task.id, console)) return;
    }
    auto* scope = dynamic_cast<CHelperNode*>(node);
    if (!scope || scope->GetScopeItem() == 0 || !console) {
        KVLOG(KvLogInfo, L"The group " << task.nodeId << L" that defines task " << task.id << L" is not shown");
        return;
    }
    console->SelectScopeItem(scope->GetScopeItem());
}

void CTaskNode::EditSchedule() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    Busy busy(m_busy);
    CTaskRecord changed = Record();
    changed.state = 3;
    TaskSheetOptions options;
    options.changeMode = true;
    options.catchUpOffered = changed.nodeId != kServerNode;
    std::vector<CTaskRecord> others;
    {
        CWaitCursor wait;
        if (changed.nodeId == kServerNode) {
            for (const int32_t type : {2, 3, 4})
                if (!connection->GetTasks(type, others)) return;
        } else if (!connection->GetCommandTasks(changed.nodeId, others)) {
            return;
        }
    }
    for (const CTaskRecord& other : others) options.existingNames.push_back(other.name);
    if (!RunTaskSheet(changed, options)) return;
    if (IsRemovedNode()) {
        KVLOG(KvLogInfo, L"Task " << changed.id << L" left its list while its sheet ran; nothing sent");
        return;
    }
    CWaitCursor wait;
    if (connection->ModifyTask(changed.nodeId, changed.id, changed)) SetRecord(changed);
}
