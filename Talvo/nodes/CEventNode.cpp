#include "CEventNode.h"

#include "CComputerGroupProductBase.h"
#include "CEventsNode.h"
#include "CManagementCenter.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessages.h"
#include "EventUserDialogs.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "corlibw/CKvLogger.h"

CEventNode::CEventNode(CManagementCenter* snapIn, const CEventRecord& record, CHelperNode* parent)
    : CHelperNode(snapIn, 7), m_viewer(record), m_parent(parent) {
    m_displayName = record.entity.displayName;
    m_scopeData.displayname = MMC_CALLBACK;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.nImage = EventLevelImage(record.level);
}

bool CEventNode::InsertInto(IConsole2* console) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return false;
    RESULTDATAITEM item;
    item.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
    item.bScopeItem = 0;
    item.str = MMC_CALLBACK;
    item.nImage = m_resultData.nImage;
    item.lParam = reinterpret_cast<LPARAM>(this);
    if (results->InsertItem(&item) != S_OK) return false;
    m_resultData.itemID = item.itemID;
    return true;
}

bool CEventNode::MayRemoveEvents() const {
    const CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(L"REMOVE_EVENTS");
}

void CEventNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    if (commandId != kGotoComputerCommand) return;
    if (IsMultiSelectActive() || !dynamic_cast<CEventsNode*>(m_parent)) flags |= MF_GRAYED | MF_DISABLED;
}

HRESULT CEventNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    if (commandId != kGotoComputerCommand) {
        handled = false;
        return S_OK;
    }
    handled = true;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CHelperNode* computer = root ? root->GotoNode(Record().entity.id) : nullptr;
    if (!computer) {
        KVLOG(KvLogDebug,
              L"The computer " << Record().entity.id << L" of event " << Record().eventId << L" is not in the tree");
        return S_OK;
    }
    computer->SelectInConsole(m_snapIn->Console());
    return S_OK;
}

std::wstring CEventNode::GetResultPaneColInfo(int column) { return m_viewer.GetColumnText(column); }

HRESULT CEventNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        const bool allowed = MayRemoveEvents();
        verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, allowed ? 1 : 0);
        verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, allowed ? 0 : 1);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CEventNode::OnDelete(IConsole2* console) { return OnDeleteMulti(console, {this}); }

HRESULT CEventNode::OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) {
    CWaitCursor wait;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection) return S_OK;
    std::vector<uint32_t> ids;
    for (CBaseNodeItem* item : selection)
        if (auto* event = dynamic_cast<CEventNode*>(item)) ids.push_back(event->Record().eventId);
    if (ids.empty()) return S_OK;
    if (!connection->EvhostDeleteReports(ids)) return S_OK;
    // The parent may go with the view update; nothing of this item is used
    // after it.
    CHelperNode* parent = m_parent;
    if (auto* events = dynamic_cast<CEventsNode*>(parent)) {
        events->RemoveFromCache(ids);
        events->UpdateAllViews(console, CEventsNode::kEventsDeletedHint, reinterpret_cast<LONG_PTR>(&ids));
    } else if (dynamic_cast<CComputerGroupProductBase*>(parent)) {
        parent->UpdateAllViews(console, CEventsNode::kEventsDeletedHint, reinterpret_cast<LONG_PTR>(&ids));
    }
    return S_OK;
}

HRESULT CEventNode::OnDblClick(IConsole2* console) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return S_OK;
    int index = -1;
    int count = 0;
    while (true) {
        RESULTDATAITEM item;
        item.mask = RDI_PARAM | RDI_INDEX;
        item.nIndex = count;
        if (results->GetItem(&item) != S_OK) break;
        if (index < 0 && item.lParam == reinterpret_cast<LPARAM>(this)) index = count;
        ++count;
    }
    const auto& details = GetEventDialogs().eventDetails;
    if (!details) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(8101), FormatText(7017), MB_OK | MB_ICONEXCLAMATION);
        return S_OK;
    }
    details(console, index, count - 1);
    return S_OK;
}
