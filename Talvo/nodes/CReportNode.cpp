#include "CReportNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ReportDialogs.h"
#include "ReportMessageIds.h"
#include "ReportResources.h"
#include "mmc/IConsoleVerb.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace {

// Keeps the node's busy count up for the length of a dialog or a call.
class BusyScope {
public:
    explicit BusyScope(int& count) : m_count(count) { ++m_count; }
    ~BusyScope() { --m_count; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int& m_count;
};

std::filesystem::path ToPath(const std::wstring& text) { return std::filesystem::path(WideToUtf8(text)); }

}  // namespace

CReportNode::CReportNode(CManagementCenter* snapIn, const ReportRecord& record, int32_t templateId, int viewMode)
    : CHelperNode(snapIn), m_viewer(record), m_templateId(templateId), m_viewMode(viewMode) {
    RegisterReportResources();
    m_displayName = m_viewer.GetText(0);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.nImage = m_scopeData.nOpenImage = 28;
    m_scopeData.cChildren = 0;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = 34;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

CReportNode::~CReportNode() { DeleteDataItems(); }

CServerConnection* CReportNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root ? root->GetServerConnection() : nullptr;
}

bool CReportNode::CanModify() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(L"MODIFY_REPORTS");
}

IConsole2* CReportNode::CommandConsole() const {
    // The view that shows the node, else the first view.
    IConsole2* last = GetLastShownConsole();
    if (last && IsShownIn(last)) return last;
    return m_snapIn ? m_snapIn->Console() : nullptr;
}

void CReportNode::DeleteDataItems() {
    m_dataItems.clear();
    m_columnTables.clear();
}

HRESULT CReportNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_NONE;
    if (m_viewMode == kHtmlView) {
        std::wstring path;
        if (FetchHtml(path)) viewType = path;
    }
    return S_OK;
}

void CReportNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    switch (commandId) {
    case kReportTableViewCommand:
        if (m_viewMode == kTableView) flags |= MF_CHECKED;
        break;
    case kReportHtmlViewCommand:
        if (m_viewMode == kHtmlView) flags |= MF_CHECKED;
        break;
    case kReportPrintCommand:
    case kReportSaveAsCommand:
        if (m_viewMode != kHtmlView) flags |= MF_GRAYED | MF_DISABLED;
        break;
    default: break;
    }
}

HRESULT CReportNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    IConsole2* console = CommandConsole();
    switch (commandId) {
    case kReportTableViewCommand:
        m_viewMode = kTableView;
        if (console) UpdateAllViews(console, 2, 0);
        break;
    case kReportHtmlViewCommand:
        m_rowOrder = CurrentListOrder(console);
        m_viewMode = kHtmlView;
        if (console) UpdateAllViews(console, 2, 0);
        break;
    case kReportPrintCommand: Print(); break;
    case kReportSaveAsCommand: SaveAs(); break;
    default: break;
    }
    return S_OK;
}

std::wstring CReportNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CReportNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (selecting && m_viewMode == kTableView) FillRows(console);
    return S_OK;
}

HRESULT CReportNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        const bool modify = CanModify();
        verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_REFRESH, HIDDEN, 0);
        verbs->SetVerbState(MMC_VERB_RENAME, ENABLED, 0);
        verbs->SetVerbState(MMC_VERB_RENAME, HIDDEN, 1);
        verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 0);
        verbs->SetVerbState(MMC_VERB_PROPERTIES, HIDDEN, 1);
        verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, modify ? 1 : 0);
        verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, modify ? 0 : 1);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CReportNode::OnDelete(IConsole2* console) { return OnDeleteMulti(console, {this}); }

HRESULT CReportNode::OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) {
    CServerConnection* connection = Connection();
    if (!connection) return S_FALSE;
    BusyScope busy(m_busy);
    if (ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_DELETE_REPORTS_QUESTION),
                       FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return S_FALSE;
    std::vector<int32_t> ids;
    for (CBaseNodeItem* item : selection)
        if (auto* report = dynamic_cast<CReportNode*>(item)) ids.push_back(report->GetReportDataId());
    // The nodes go when the server's removal notices arrive.
    CWaitCursor wait;
    return connection->DeleteReports(m_templateId, ids) ? S_OK : S_FALSE;
}

HRESULT CReportNode::OnRemoveChildren(IConsole2*) {
    DeleteDataItems();
    return S_OK;
}

void CReportNode::FillRows(IConsole2* console) {
    ClearResultList(console);
    CServerConnection* connection = Connection();
    if (!connection || !console) return;
    ReportDataRecord data;
    {
        CWaitCursor wait;
        if (!connection->GetReportData(m_templateId, GetReportDataId(), data)) return;
    }
    SplitFlatRows(data);
    ResultColumnTable& table = m_columnTables.emplace_back();
    for (size_t i = 0; i < data.columnHeaders.size(); ++i)
        table.push_back({static_cast<int32_t>(i), data.columnHeaders[i].substr(0, kMaxColumnTitle), 130, L""});
    table.push_back({-1, L"", 0, L""});
    if (!InsertResultColumns(console->Header(), table)) {
        KVLOG(KvLogWarning, L"The columns of report " << GetReportDataId() << L" could not be set");
        return;
    }
    IResultData* results = console->ResultData();
    if (!results) return;
    for (size_t i = 0; i < data.rows.size(); ++i) {
        auto node = std::make_unique<CReportDataNode>(m_snapIn, data.rows[i], static_cast<int32_t>(i), &table);
        RESULTDATAITEM item = node->ResultData();
        m_dataItems.push_back(std::move(node));
        results->InsertItem(&item);
    }
}

void CReportNode::SplitFlatRows(ReportDataRecord& data) {
    // The wire carries the rows as one run of cells, which arrives as a
    // single row; each row of the report has one cell per column.
    const size_t width = data.columnHeaders.size();
    if (width == 0 || data.rows.size() != 1 || data.rows[0].size() <= width) return;
    std::vector<std::wstring> cells = std::move(data.rows[0]);
    data.rows.clear();
    for (size_t at = 0; at < cells.size(); at += width) {
        const size_t end = std::min(cells.size(), at + width);
        data.rows.emplace_back(std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(at)),
                               std::make_move_iterator(cells.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

std::vector<int32_t> CReportNode::CurrentListOrder(IConsole2* console) const {
    std::vector<int32_t> order;
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results || !m_snapIn) return order;
    RESULTDATAITEM item;
    item.mask = RDI_PARAM | RDI_STATE;
    item.nIndex = -1;
    item.nState = 0;
    while (results->GetNextItem(&item) == S_OK && item.nIndex != -1) {
        const auto* row = dynamic_cast<const CReportDataNode*>(m_snapIn->ItemOf(item.lParam));
        // Only rows of this report's own data items count.
        bool own = false;
        for (const auto& data : m_dataItems) own = own || data.get() == row;
        if (!row || !own) return {};
        order.push_back(row->GetRowIndex());
        item.nState = 0;
    }
    return order;
}

bool CReportNode::FetchHtml(std::wstring& path) {
    CServerConnection* connection = Connection();
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    std::wstring dataDir;
    if (!connection || !root || !root->GetGuiDataPath(dataDir)) return false;
    path = dataDir + kHtmlFileName;
    m_additionalFiles.clear();
    CWaitCursor wait;
    return connection->GetReportAsHtml(m_templateId, GetReportDataId(), path, m_rowOrder, m_additionalFiles);
}

void CReportNode::Print() {
    BusyScope busy(m_busy);
    m_rowOrder = CurrentListOrder(CommandConsole());
    std::wstring path;
    if (!FetchHtml(path)) return;
    const auto& print = GetReportDialogs().print;
    std::wstring reason = L"no printer service";
    if (print && print(path, reason)) return;
    KVLOG(KvLogWarning, L"The report " << path << L" was not printed: " << reason);
    ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_PRINT_FAILED, {path}), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONERROR);
}

void CReportNode::SaveAs() {
    BusyScope busy(m_busy);
    m_rowOrder = CurrentListOrder(CommandConsole());
    std::wstring path;
    if (!FetchHtml(path)) return;
    const auto& saveFile = GetReportDialogs().saveFile;
    if (!saveFile) {
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_SAVE_DIALOG_MISSING), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const std::optional<std::wstring> chosen =
        saveFile(FormatText(MSG_REPORT_SAVE_EXTENSION), FormatText(MSG_REPORT_SAVE_FILE_NAME),
                 FormatText(MSG_REPORT_SAVE_FILTER));
    if (!chosen || chosen->empty()) return;
    // The page, then each additional file under its name relative to the
    // data directory, beside the chosen file.
    const std::filesystem::path target = ToPath(*chosen);
    const std::filesystem::path dataDir = ToPath(path).parent_path();
    try {
        std::filesystem::copy_file(ToPath(path), target, std::filesystem::copy_options::overwrite_existing);
        for (const std::wstring& file : m_additionalFiles) {
            const std::filesystem::path source = ToPath(file);
            const std::filesystem::path name = source.lexically_relative(dataDir);
            const std::filesystem::path copy = target.parent_path() / (name.empty() ? source.filename() : name);
            std::filesystem::create_directories(copy.parent_path());
            std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        }
    } catch (const std::filesystem::filesystem_error& error) {
        const std::wstring reason = Utf8ToWide(error.code().message());
        const std::wstring file = Utf8ToWide(error.path2().empty() ? error.path1().string() : error.path2().string());
        KVLOG(KvLogWarning, L"The report could not be saved as " << *chosen << L": " << file << L": " << reason);
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_FILE_NOT_COPIED, {file, reason}),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    }
}
