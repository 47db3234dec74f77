#include "CPendingOpNode.h"

#include "CComputerInfoResultViewer.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ProductMessageIds.h"
#include "ProductViewSupport.h"
#include "SnapInUtilities.h"

#include "corlibw/CKvLogger.h"

namespace {

const ResultColumnTable& PendingColumns() {
    static const ResultColumnTable table = {{0, L"Computername", 152, L""}, {1, L"Action", 106, L""},
                                            {2, L"Product", 101, L""},      {3, L"Remarks", 135, L""},
                                            {4, L"Created", 133, L""},      {-1, L"", 0, L""}};
    return table;
}

bool AskDelete() {
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_DELETE_PENDING_OPERATION),
                          FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

ResultColumnTable CPendingOpResultViewer::Columns() {
    return LocalizedColumns(PendingColumns(), {7299, 7300, 7301, 7302, 7571});
}

CPendingOpResultViewer::CPendingOpResultViewer(CPendingOpRecord record)
    : CKvResultViewerBase(record.computerName, &PendingColumns()), m_record(std::move(record)) {}

std::wstring CPendingOpResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.computerDisplayName;
    case 1: return m_record.action;
    case 2: return m_record.productName;
    case 3: return m_record.remarks;
    case 4:
        return m_record.creationTime == 0 ? FormatText(MSG_PENDING_OPERATION_TIME_UNKNOWN)
                                          : SnapIn::FormatDateTime(m_record.creationTime);
    default: return std::wstring();
    }
}

CPendingOpNode::CPendingOpNode(CManagementCenter* snapIn, uint32_t nodeId, CPendingOpRecord record, CHelperNode* parent)
    : CHelperNode(snapIn, 7), m_viewer(std::move(record)), m_nodeId(nodeId), m_parent(parent) {
    m_displayName = m_viewer.Record().computerName;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = kImage;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

std::wstring CPendingOpNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CPendingOpNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

bool CPendingOpNode::DeleteOnServer() {
    CServerConnection* connection = ConnectedServer(m_snapIn);
    const CPendingOpRecord record = Record();
    if (!connection || !connection->DeletePendingOp(record.nodeId, record.pendingOpId)) return false;
    KVLOG(KvLogDebug, L"Pending operation " << record.pendingOpId << L" of node " << record.nodeId << L" deleted");
    if (m_parent && m_snapIn) m_parent->UpdateAllViews(m_snapIn->Console(), 5, reinterpret_cast<LONG_PTR>(&record));
    return true;
}

HRESULT CPendingOpNode::OnDelete(IConsole2*) {
    if (!AskDelete()) return S_OK;
    CWaitCursor wait;
    DeleteOnServer();
    return S_OK;
}

HRESULT CPendingOpNode::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    if (!AskDelete()) return S_OK;
    CWaitCursor wait;
    // The items stay alive while the views drop them (they are freed when
    // their view is cleared), so the walk may go on.
    for (CBaseNodeItem* item : selection) {
        auto* operation = dynamic_cast<CPendingOpNode*>(item);
        if (!operation) break;
        operation->DeleteOnServer();
    }
    return S_OK;
}
