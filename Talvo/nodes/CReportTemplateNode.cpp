#include "CReportTemplateNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "MultiSelection.h"
#include "NodeMessageIds.h"
#include "ReportDialogs.h"
#include "ReportMessageIds.h"
#include "ReportResources.h"
#include "ServerListHelpers.h"
#include "mmc/IConsoleVerb.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CReportTemplateNode::CReportTemplateNode(CManagementCenter* snapIn, const ReportTemplateRecord& record,
                                         const std::wstring& typeName)
    : CHelperNode(snapIn), m_viewer(record, typeName) {
    RegisterReportResources();
    m_displayName = record.templateName;
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.nImage = m_scopeData.nOpenImage = 27;
    m_scopeData.cChildren = record.hasReports ? 1 : 0;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = 33;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

CReportTemplateNode::~CReportTemplateNode() {
    m_retired.clear();
    m_reports.clear();
}

CServerConnection* CReportTemplateNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root ? root->GetServerConnection() : nullptr;
}

bool CReportTemplateNode::CanModify() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root && root->GetCurrentUserPermissions().HasPermission(L"MODIFY_REPORTS");
}

bool CReportTemplateNode::IsBusy() const {
    if (m_busy > 0) return true;
    for (const auto& list : {&m_reports, &m_retired})
        for (const auto& report : *list)
            if (report->IsBusy()) return true;
    return false;
}

void CReportTemplateNode::PurgeRetired() {
    std::erase_if(m_retired, [](const auto& report) { return !report->IsBusy(); });
}

void CReportTemplateNode::DeleteReports() {
    PurgeRetired();
    for (auto& report : m_reports)
        if (report->IsBusy()) m_retired.push_back(std::move(report));
    m_reports.clear();
}

HRESULT CReportTemplateNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_MULTISELECT;
    return S_OK;
}

HRESULT CReportTemplateNode::QueryPagesFor(DATA_OBJECT_TYPES) { return S_OK; }

HRESULT CReportTemplateNode::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, IUnknown*, DATA_OBJECT_TYPES) {
    RunChangeWizard();
    // The wizard ran modally: no sheet of the console's own.
    return S_FALSE;
}

void CReportTemplateNode::RunChangeWizard() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    ++m_busy;
    struct Leave {
        int& busy;
        ~Leave() { --busy; }
    } leave{m_busy};
    const ReportTemplateRecord& own = m_viewer.Record();
    std::vector<ReportTemplateInfoRecord> types;
    {
        CWaitCursor wait;
        if (!connection->GetReportTemplateInfo(static_cast<uint32_t>(own.serverGroupId), 0xFFFFFFFF, true, types))
            return;
    }
    const bool known =
        std::any_of(types.begin(), types.end(), [&](const auto& type) { return type.infoId == own.infoId; });
    if (!known) {
        ShowMessageBox(GetDialogParentHwnd(),
                       FormatText(MSG_REPORT_TYPE_UNKNOWN, {std::to_wstring(own.softwarePackageId)}),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::vector<std::wstring> names;
    if (!FetchReportTemplates(*connection, names)) return;
    std::erase(names, own.templateName);
    const auto& wizard = GetReportDialogs().changeTemplate;
    if (!wizard) {
        KVLOG(KvLogWarning, L"Template " << own.templateId << L" cannot be changed: no report-template wizard");
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_TEMPLATE_WIZARD_MISSING),
                       FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ReportTemplateRecord changed = own;
    if (!wizard(types, names, FormatText(MSG_REPORT_FOR_NODE_TITLE), changed)) return;
    if (m_removed) {
        KVLOG(KvLogInfo, L"Template " << changed.templateId << L" was removed while its wizard ran; nothing sent");
        return;
    }
    // The record takes the values once the server has them.
    CWaitCursor wait;
    if (connection->ModifyTemplate(changed.templateId, changed)) m_viewer.Record() = changed;
}

void CReportTemplateNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    if (commandId == kReportTemplateCommand && !CanModify()) flags = kMenuItemHidden;
}

HRESULT CReportTemplateNode::ProcessCommand(long, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    return S_OK;
}

std::wstring CReportTemplateNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CReportTemplateNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM) {
    if (expanding) {
        DeleteReports();
        FillReports(-1);
    }
    return S_OK;
}

HRESULT CReportTemplateNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (selecting && (!console || !InsertResultColumns(console->Header(), CReportNodeResultViewer::LocalizedColumns())))
        return S_FALSE;
    return S_OK;
}

HRESULT CReportTemplateNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_REFRESH, HIDDEN, 0);
        if (!IsMultiSelectActive()) {
            verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 1);
            verbs->SetVerbState(MMC_VERB_PROPERTIES, HIDDEN, 0);
        }
        if (CanModify()) {
            verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, 1);
            verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, 0);
            verbs->SetVerbState(MMC_VERB_RENAME, ENABLED, 1);
            verbs->SetVerbState(MMC_VERB_RENAME, HIDDEN, 0);
        } else {
            verbs->SetVerbState(MMC_VERB_RENAME, ENABLED, 0);
            verbs->SetVerbState(MMC_VERB_RENAME, HIDDEN, 1);
        }
    }
    verbs->Release();
    return S_OK;
}

HRESULT CReportTemplateNode::OnRename(IConsole2*, const wchar_t* name) {
    if (!name || !*name) return S_FALSE;
    CServerConnection* connection = Connection();
    if (!connection || !connection->RenameReportTemplate(GetTemplateId(), name)) return S_FALSE;
    m_displayName = name;
    m_viewer.SetItemText(name);
    m_viewer.Record().templateName = name;
    return S_OK;
}

HRESULT CReportTemplateNode::OnDelete(IConsole2*) {
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    ++m_busy;
    const int answer = ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_DELETE_TEMPLATE_QUESTION),
                                      FormatText(MSG_QUESTION_CAPTION), MB_YESNO | MB_ICONQUESTION);
    --m_busy;
    if (answer != IDYES) return S_OK;
    // The node stays until the server's removal notice arrives.
    CWaitCursor wait;
    connection->DeleteReportTemplate(GetTemplateId());
    return S_OK;
}

HRESULT CReportTemplateNode::OnRemoveChildren(IConsole2*) {
    DeleteReports();
    return S_OK;
}

HRESULT CReportTemplateNode::OnRefresh(IConsole2*) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0) return S_OK;
    if (nameSpace->DeleteItem(m_scopeData.ID, 0) == S_OK) FillReports(-1);
    return S_OK;
}

void CReportTemplateNode::FillReports(int32_t reportId) {
    CServerConnection* connection = Connection();
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!connection) return;
    std::vector<ReportRecord> reports;
    {
        CWaitCursor wait;
        if (!connection->GetReports(GetTemplateId(), reports)) return;
    }
    if (reportId == -1) DeleteReports();
    for (const ReportRecord& record : reports) {
        if (reportId != -1 && record.reportDataId != reportId) continue;
        auto node = std::make_unique<CReportNode>(m_snapIn, record, GetTemplateId(), CReportNode::kTableView);
        if (nameSpace) node->InsertInto(nameSpace, m_scopeData.ID, false);
        m_reports.push_back(std::move(node));
    }
}

void CReportTemplateNode::OnReportChange(int32_t kind, uint32_t reportId) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    PurgeRetired();
    if (kind == 13) {
        if (!HasBeenExpanded(nameSpace))
            SetHasChildren(nameSpace, true);
        else
            FillReports(static_cast<int32_t>(reportId));
        return;
    }
    if (kind != 14) return;
    const auto found = std::find_if(m_reports.begin(), m_reports.end(), [&](const auto& report) {
        return static_cast<uint32_t>(report->GetReportDataId()) == reportId;
    });
    if (found == m_reports.end()) {
        KVLOG(KvLogDebug, L"Report " << reportId << L" of template " << GetTemplateId() << L" is not shown");
        return;
    }
    std::unique_ptr<CReportNode> report = std::move(*found);
    m_reports.erase(found);
    if (nameSpace) report->RemoveFromTree(nameSpace);
    report->MarkRemoved();
    // A report whose dialog runs goes once that dialog has closed.
    if (report->IsBusy()) m_retired.push_back(std::move(report));
}
