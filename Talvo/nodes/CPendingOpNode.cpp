#include "CPendingOpNode.h"

#include "CComputerInfoResultViewer.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "SnapInUtilities.h"
#include "StateListJump.h"
#include "StateListMessageIds.h"

#include "mmc/IConsole2.h"
#include "mmc/IConsoleVerb.h"

namespace {

CServerConnection* ConnectionOf(CStaticNode* root) {
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

bool AskDelete() {
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_PENDING_DELETE_QUESTION),
                          FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

const ResultColumnTable& CPendingOpResultViewer::Columns() {
    static const ResultColumnTable table = {
        {0, L"Computername", 152, L""}, {1, L"Action", 106, L""},  {2, L"Product", 101, L""},
        {3, L"Remarks", 135, L""},      {4, L"Created", 133, L""}, {-1, L"", 0, L""},
    };
    return table;
}

ResultColumnTable CPendingOpResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(),
                              {MSG_PENDING_COLUMN_COMPUTER, MSG_PENDING_COLUMN_ACTION, MSG_PENDING_COLUMN_PRODUCT,
                               MSG_PENDING_COLUMN_REMARKS, MSG_PENDING_COLUMN_CREATED});
}

CPendingOpResultViewer::CPendingOpResultViewer(CPendingOpRecord record)
    : CKvResultViewerBase(record.computerName, &Columns()), m_record(std::move(record)) {}

std::wstring CPendingOpResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.computerDisplayName;
    case 1: return m_record.action;
    case 2: return m_record.productName;
    case 3: return m_record.remarks;
    case 4:
        return m_record.creationTime == 0 ? FormatText(MSG_PENDING_CREATED_UNKNOWN)
                                          : SnapIn::FormatDateTime(static_cast<int64_t>(m_record.creationTime));
    default: return FormatText(MSG_COLUMN_OUT_OF_RANGE);
    }
}

CPendingOpNode::CPendingOpNode(CManagementCenter* snapIn, uint32_t nodeId, CStaticNode* root,
                               const CPendingOpRecord& record, CHelperNode* parent)
    : CHelperNode(snapIn, kIconKind), m_viewer(record), m_nodeId(nodeId), m_root(root), m_parent(parent) {
    m_displayName = record.computerName;
    m_scopeData.mask = SDI_STR | SDI_PARAM;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = kImage;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

std::wstring CPendingOpNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CPendingOpNode::OnSelect(IConsole2* console, bool, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
    verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
    verbs->Release();
    return S_OK;
}

void CPendingOpNode::DeleteOnServer(IConsole2* console) {
    CServerConnection* connection = ConnectionOf(m_root);
    if (!connection || !connection->DeletePendingOp(Record().nodeId, Record().pendingOpId)) return;
    // A copy: the views release this item while they are told.
    const CPendingOpRecord record = Record();
    if (m_parent) m_parent->UpdateAllViews(console, kRemovedUpdate, reinterpret_cast<LONG_PTR>(&record));
}

HRESULT CPendingOpNode::OnDelete(IConsole2* console) {
    if (!AskDelete()) return S_OK;
    CWaitCursor wait;
    DeleteOnServer(console);
    return S_OK;
}

HRESULT CPendingOpNode::OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) {
    if (!AskDelete()) return S_OK;
    CWaitCursor wait;
    for (CBaseNodeItem* item : selection) {
        auto* operation = dynamic_cast<CPendingOpNode*>(item);
        if (!operation) break;
        operation->DeleteOnServer(console);
    }
    return S_OK;
}

HRESULT CPendingOpNode::OnDblClick(IConsole2*) {
    if (auto* target = dynamic_cast<IStateListJumpTarget*>(m_parent)) target->JumpToPendingOp(Record());
    return S_OK;
}

CPendingOpsView::CPendingOpsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                                 uint32_t productFilter)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_parent(parent), m_productFilter(productFilter) {}

CPendingOpsView::~CPendingOpsView() = default;

bool CPendingOpsView::InsertColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), CPendingOpResultViewer::LocalizedColumns());
}

bool CPendingOpsView::Fill(IConsole2* console) {
    m_released.clear();
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = ConnectionOf(root);
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!connection || !results) return false;
    std::vector<CPendingOpRecord> records;
    if (!connection->GetAllPendingOps(m_nodeId, records)) return false;
    for (const CPendingOpRecord& record : records) {
        if (m_productFilter != kAllProducts && record.productId != m_productFilter) continue;
        auto item = std::make_unique<CPendingOpNode>(m_snapIn, m_nodeId, root, record, m_parent);
        RESULTDATAITEM data = item->ResultData();
        if (FAILED(results->InsertItem(&data))) continue;
        m_items.push_back(std::move(item));
    }
    return true;
}

void CPendingOpsView::Clear(IConsole2*) {
    m_items.clear();
    m_released.clear();
}

bool CPendingOpsView::RemoveOperation(IConsole2* console, const CPendingOpRecord& record) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        const CPendingOpRecord& shown = (*it)->Record();
        if (shown.nodeId != record.nodeId || shown.pendingOpId != record.pendingOpId) continue;
        IResultData* results = console ? console->ResultData() : nullptr;
        HRESULTITEM id = 0;
        if (results && results->FindItemByLParam(reinterpret_cast<LPARAM>(it->get()), &id) == S_OK)
            results->DeleteItem(id, 0);
        m_released.push_back(std::move(*it));
        m_items.erase(it);
        return true;
    }
    return false;
}
