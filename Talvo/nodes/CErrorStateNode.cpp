#include "CErrorStateNode.h"

#include "CComputerInfoResultViewer.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CSoftwareRepositoryNode.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "ProductViewSupport.h"
#include "ShowLogFile.h"
#include "SnapInUtilities.h"
#include "StateListJump.h"
#include "StateListMessageIds.h"
#include "StateListResources.h"

#include "mmc/IConsole2.h"
#include "mmc/IConsoleVerb.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kAllProducts = 0xFFFFFFFF;

bool AskYesNo(uint32_t message) {
    return ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_QUESTION_CAPTION),
                          MB_YESNO | MB_ICONQUESTION) == IDYES;
}

CServerConnection* ConnectionOf(CManagementCenter* snapIn) {
    CStaticNode* root = snapIn ? snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

class CErrorStateItemMaker : public IErrorStateItemMaker {
public:
    bool InsertColumns(IConsole2* console) override {
        return console && InsertResultColumns(console->Header(), CErrorStateResultViewer::LocalizedColumns());
    }
    bool MakeItems(CManagementCenter* snapIn, IConsole2* console, const std::vector<CErrorStateRecord>& records,
                   std::vector<std::unique_ptr<CHelperNode>>& shownItems, CHelperNode* parent) override {
        IResultData* results = console ? console->ResultData() : nullptr;
        if (!results) return false;
        for (const CErrorStateRecord& record : records) {
            shownItems.push_back(std::make_unique<CErrorStateNode>(snapIn, record, parent));
            CHelperNode* item = shownItems.back().get();
            RESULTDATAITEM data = item->ResultData();
            if (FAILED(results->InsertItem(&data))) return false;
        }
        return true;
    }
};

}  // namespace

const ResultColumnTable& CErrorStateResultViewer::Columns() {
    static const ResultColumnTable table = {
        {0, L"Computer Name", 182, L""}, {1, L"Product Name", 175, L""}, {2, L"Message", 205, L""},
        {3, L"Status", 113, L""},        {4, L"Creation", 133, L""},     {-1, L"", 0, L""},
    };
    return table;
}

ResultColumnTable CErrorStateResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(), {MSG_ERROR_COLUMN_COMPUTER, MSG_ERROR_COLUMN_PRODUCT, MSG_ERROR_COLUMN_MESSAGE,
                                          MSG_ERROR_COLUMN_STATUS, MSG_ERROR_COLUMN_CREATION});
}

CErrorStateResultViewer::CErrorStateResultViewer(CManagementCenter* snapIn, CErrorStateRecord record)
    : CKvResultViewerBase(record.nodeName, &Columns()), m_snapIn(snapIn), m_record(std::move(record)) {}

std::wstring CErrorStateResultViewer::LevelText(uint32_t level) {
    switch (level) {
    case 0: return FormatText(MSG_ERROR_LEVEL_NONE);
    case 1: return FormatText(MSG_ERROR_LEVEL_ERROR);
    case 2: return FormatText(MSG_ERROR_LEVEL_WARNING);
    case 3: return FormatText(MSG_ERROR_LEVEL_IGNORED);
    default: return FormatText(MSG_STATE_UNKNOWN);
    }
}

std::wstring CErrorStateResultViewer::ProductText() const {
    if (m_record.productId == kAllProducts) return FormatText(MSG_STATE_LIST_ALL_PRODUCTS);
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    if (repository && !repository->IsRemovedNode())
        if (const console::CSoftwarePackageInfo* package = repository->FindPackage(m_record.productId))
            return package->name;
    return FormatText(MSG_STATE_LIST_UNKNOWN_PRODUCT, {std::to_wstring(m_record.productId)});
}

std::wstring CErrorStateResultViewer::OneLine(const std::wstring& text) {
    std::wstring line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
            line += L' ';
            ++i;
        } else if (text[i] == L'\n') {
            line += L' ';
        } else {
            line += text[i];
        }
    }
    return line;
}

std::wstring CErrorStateResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.nodeName;
    case 1: return ProductText();
    case 2: return OneLine(TranslateText(m_record.errorText));
    case 3: return LevelText(m_record.level);
    case 4:
        return m_record.creation == 0 ? FormatText(MSG_ERROR_CREATION_UNKNOWN)
                                      : SnapIn::FormatDateTime(static_cast<int64_t>(m_record.creation));
    default: return FormatText(MSG_COLUMN_OUT_OF_RANGE);
    }
}

CErrorStateNode::CErrorStateNode(CManagementCenter* snapIn, const CErrorStateRecord& record, CHelperNode* parent)
    : CHelperNode(snapIn), m_viewer(snapIn, record), m_parent(parent) {
    RegisterStateListResources();
    m_displayName = record.nodeName;
    m_scopeData.mask = SDI_STR | SDI_PARAM;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    if (record.level == 1) m_resultData.nImage = kErrorImage;
    if (record.level == 2) m_resultData.nImage = kWarningImage;
}

IErrorStateItemMaker& CErrorStateNode::ItemMaker() {
    static CErrorStateItemMaker maker;
    return maker;
}

void InstallErrorStateItems() {
    NodeViewMakers makers = GetNodeViewMakers();
    makers.errorStateItems = &CErrorStateNode::ItemMaker();
    SetNodeViewMakers(std::move(makers));
}

CServerConnection* CErrorStateNode::Connection() const { return ConnectionOf(m_snapIn); }

bool CErrorStateNode::MayShowLog() {
    CServerConnection* connection = Connection();
    if (!connection) return false;
    CNodesSoftwareInfoRecord info;
    if (!connection->GetNodesSoftwareInfo({Record().nodeId}, false, info) || !info.computerOnline) return false;
    return std::find(info.unionIds.begin(), info.unionIds.end(), Record().productId) != info.unionIds.end();
}

void CErrorStateNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    // A multi-selection offers nothing of one entry.
    if (IsMultiSelectActive() || (commandId == kShowLogCommand && !MayShowLog())) flags |= MF_GRAYED | MF_DISABLED;
}

HRESULT CErrorStateNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    if (commandId == kShowLogCommand && Connection())
        ShowLogFile(m_snapIn->GetRootNode(), Record().nodeId, Record().nodeName, Record().productId);
    return S_OK;
}

std::wstring CErrorStateNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CErrorStateNode::OnSelect(IConsole2* console, bool, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
    verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
    verbs->Release();
    return S_OK;
}

HRESULT CErrorStateNode::OnDelete(IConsole2*) {
    CServerConnection* connection = Connection();
    if (!connection || !AskYesNo(MSG_ERROR_RESET_QUESTION)) return S_OK;
    CWaitCursor wait;
    // The views change when the server's notices arrive.
    connection->ResetErrorState(Record().nodeId, Record().productId, Record().errorId);
    return S_OK;
}

HRESULT CErrorStateNode::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    CServerConnection* connection = Connection();
    if (!connection || !AskYesNo(MSG_ERROR_RESET_MANY_QUESTION)) return S_OK;
    CWaitCursor wait;
    for (CBaseNodeItem* item : selection) {
        auto* entry = dynamic_cast<CErrorStateNode*>(item);
        if (!entry) continue;
        // A failed reset has been reported; the others still go.
        connection->ResetErrorState(entry->Record().nodeId, entry->Record().productId, entry->Record().errorId);
    }
    return S_OK;
}

HRESULT CErrorStateNode::OnDblClick(IConsole2*) {
    if (auto* target = dynamic_cast<IStateListJumpTarget*>(m_parent)) target->JumpToErrorState(Record());
    return S_OK;
}
