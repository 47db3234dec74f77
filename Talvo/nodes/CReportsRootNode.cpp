#include "CReportsRootNode.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "mmc/IConsoleVerb.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CReportsRootNode::CReportsRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_REPORTS_NODE);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.nImage = m_scopeData.nOpenImage = 26;
    m_scopeData.cChildren = 1;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.nImage = 32;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
}

CReportsRootNode::~CReportsRootNode() {
    m_retired.clear();
    m_templates.clear();
}

CServerConnection* CReportsRootNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root ? root->GetServerConnection() : nullptr;
}

CReportTemplateNode* CReportsRootNode::FindTemplate(int32_t templateId) const {
    for (const auto& node : m_templates)
        if (node->GetTemplateId() == templateId) return node.get();
    return nullptr;
}

void CReportsRootNode::PurgeRetired() {
    std::erase_if(m_retired, [](const auto& node) { return !node->IsBusy(); });
}

void CReportsRootNode::DeleteTemplates() {
    PurgeRetired();
    for (auto& node : m_templates)
        if (node->IsBusy()) m_retired.push_back(std::move(node));
    m_templates.clear();
}

HRESULT CReportsRootNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_NONE;
    return S_OK;
}

HRESULT CReportsRootNode::OnExpand(bool expanding, IConsole2*, HSCOPEITEM) {
    if (expanding) {
        DeleteTemplates();
        Fill(-1);
    }
    return S_OK;
}

HRESULT CReportsRootNode::OnShow(IConsole2* console, bool selecting) {
    CHelperNode::OnShow(console, selecting);
    if (selecting &&
        (!console || !InsertResultColumns(console->Header(), CReportTemplateResultViewer::LocalizedColumns())))
        return S_FALSE;
    return S_OK;
}

HRESULT CReportsRootNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_REFRESH, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CReportsRootNode::OnRemoveChildren(IConsole2*) {
    DeleteTemplates();
    return S_OK;
}

HRESULT CReportsRootNode::OnRefresh(IConsole2*) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    if (!nameSpace || m_scopeData.ID == 0) return S_OK;
    if (nameSpace->DeleteItem(m_scopeData.ID, 0) == S_OK) Fill(-1);
    return S_OK;
}

void CReportsRootNode::Fill(int32_t templateId, ReportTemplateRecord* record) {
    CServerConnection* connection = Connection();
    if (!connection) return;
    CWaitCursor wait;
    std::vector<ReportTemplateRecord> templates;
    if (!connection->GetReportTemplates(templates)) return;
    if (templateId == -1) DeleteTemplates();
    std::vector<ReportTemplateInfoRecord> types;
    if (!connection->GetReportTemplateInfo(0, 0xFFFFFFFF, false, types)) types.clear();
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    for (const ReportTemplateRecord& entry : templates) {
        if (templateId != -1 && entry.templateId != templateId) continue;
        if (record) {
            *record = entry;
            return;
        }
        // The type's name: the last report type of that info id.
        std::wstring typeName;
        for (const ReportTemplateInfoRecord& type : types)
            if (type.infoId == entry.infoId) typeName = type.infoName;
        auto node = std::make_unique<CReportTemplateNode>(m_snapIn, entry, typeName);
        if (nameSpace) node->InsertInto(nameSpace, m_scopeData.ID, entry.hasReports);
        m_templates.push_back(std::move(node));
    }
}

void CReportsRootNode::OnReportChange(int32_t kind, uint32_t id, uint32_t templateId) {
    IConsoleNameSpace2* nameSpace = m_snapIn ? m_snapIn->NameSpace() : nullptr;
    PurgeRetired();
    switch (kind) {
    case 10:
        // Before the first expand the expand reads every template.
        if (HasBeenExpanded(nameSpace) && !FindTemplate(static_cast<int32_t>(id))) Fill(static_cast<int32_t>(id));
        break;
    case 11: {
        const auto found = std::find_if(m_templates.begin(), m_templates.end(),
                                        [&](const auto& node) { return node->GetTemplateId() == int32_t(id); });
        if (found == m_templates.end()) break;
        std::unique_ptr<CReportTemplateNode> node = std::move(*found);
        m_templates.erase(found);
        if (nameSpace) node->RemoveFromTree(nameSpace);
        node->MarkRemoved();
        if (node->IsBusy()) m_retired.push_back(std::move(node));
        break;
    }
    case 12: {
        CReportTemplateNode* node = FindTemplate(static_cast<int32_t>(id));
        if (!node) break;
        Fill(static_cast<int32_t>(id), &node->Record());
        if (IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr) UpdateAllViews(console, 2, 0);
        break;
    }
    case 13:
    case 14:
        if (CReportTemplateNode* node = FindTemplate(static_cast<int32_t>(templateId)))
            node->OnReportChange(kind, id);
        else
            KVLOG(KvLogDebug, L"Report change " << kind << L" for template " << templateId << L", not shown");
        break;
    default: break;
    }
}
