#include "CProductNode.h"

#include "CComputerGroupBase.h"
#include "CComputerInfoResultViewer.h"
#include "CEventsView.h"
#include "CManagementCenter.h"
#include "CPendingOpNode.h"
#include "CProductInfoView.h"
#include "CProductStatusNode.h"
#include "CProductStatusView.h"
#include "CServerConnection.h"
#include "CSoftwareRepositoryNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessages.h"
#include "MultiSelection.h"
#include "ProductMessageIds.h"
#include "ProductViewSupport.h"

#include "corlibw/CKvLogger.h"

#include <iterator>
#include <optional>

namespace {

constexpr long kDisabled = MF_GRAYED | MF_DISABLED;
constexpr long kLogFilesCommand = 166;
constexpr long kResetErrorsCommand = 188;
constexpr long kReportCommand = 32858;

// The view commands by mode.
constexpr long kViewCommands[] = {32852, 32916, 32909, 32797, 32816, 32885};

uint32_t& ViewMode() {
    static uint32_t mode = 0;
    return mode;
}

const ResultColumnTable& ProductListColumns() {
    static const ResultColumnTable table = {
        {0, L"Product Name", 145, L""}, {1, L"Product Version", 160, L""}, {-1, L"", 0, L""}};
    return table;
}

const ResultColumnTable& ProductStatusColumns() {
    static const ResultColumnTable table = {{0, L"Product Name", 145, L""},
                                            {1, L"Product Status", 156, L""},
                                            {2, L"Product details", 153, L""},
                                            {-1, L"", 0, L""}};
    return table;
}

}  // namespace

namespace console {

ResultColumnTable CProductNodeResultViewer::Columns(uint32_t mode, bool online) {
    if (mode == 1) {
        return online ? LocalizedColumns(ProductStatusColumns(), {MSG_PRODUCT_NAME_COLUMN, MSG_PRODUCT_STATUS_COLUMN,
                                                                  MSG_PRODUCT_DETAILS_COLUMN})
                      : LocalizedColumns(ProductStatusColumns(),
                                         {MSG_PRODUCT_NAME_COLUMN, MSG_STORED_PRODUCT_STATUS_COLUMN,
                                          MSG_STORED_PRODUCT_DETAILS_COLUMN});
    }
    return LocalizedColumns(ProductListColumns(), {MSG_PRODUCT_NAME_COLUMN, MSG_PRODUCT_VERSION_COLUMN});
}

CProductNodeResultViewer::CProductNodeResultViewer() : CKvResultViewerBase(&ProductStatusColumns()) {}

std::wstring CProductNodeResultViewer::GetText(int column) {
    const uint32_t mode = CProductNode::GetViewMode();
    if (mode == 0) {
        if (column == 0) return m_itemText;
        if (column == 1) return m_version.empty() ? FormatText(7498) : m_version;
        return std::wstring();
    }
    if (mode == 1) {
        if (column == 0) return m_itemText;
        if (column == 1) return ModuleErrorStatusText(m_status.errorStatus);
        if (column == 2) return m_status.details;
    }
    return std::wstring();
}

uint32_t CProductNode::GetViewMode() { return ViewMode(); }
void CProductNode::SetViewMode(uint32_t mode) { ViewMode() = mode; }

bool CProductNode::ModeOfCommand(long commandId, uint32_t& mode) {
    for (size_t i = 0; i < std::size(kViewCommands); ++i) {
        if (kViewCommands[i] == commandId) {
            mode = static_cast<uint32_t>(i);
            return true;
        }
    }
    return false;
}

long CProductNode::CommandOfMode(uint32_t mode) { return mode < std::size(kViewCommands) ? kViewCommands[mode] : 0; }

CProductNode::CProductNode(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, const std::wstring& name,
                           bool showWithoutAgent, bool virtualGroupMember)
    : CComputerGroupProductBase(snapIn, nodeId, productId == kAgentProduct ? 9 : 10, virtualGroupMember),
      m_nodeId(nodeId),
      m_productId(productId),
      m_showWithoutAgent(showWithoutAgent) {
    Init(name);
}

CProductNode::CProductNode(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, bool showWithoutAgent,
                           bool virtualGroupMember)
    : CComputerGroupProductBase(snapIn, nodeId, productId == kAgentProduct ? 9 : 10, virtualGroupMember),
      m_nodeId(nodeId),
      m_productId(productId),
      m_unknown(true),
      m_showWithoutAgent(showWithoutAgent) {
    Init(FormatText(MSG_UNKNOWN_PRODUCT_NODE, {std::to_wstring(productId)}));
}

CProductNode::~CProductNode() = default;

void CProductNode::Init(const std::wstring& name) {
    RegisterComputerResources();
    m_displayName = name;
    m_viewer.SetItemText(name);
    m_scopeData.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM | SDI_CHILDREN;
    m_scopeData.displayname = MMC_CALLBACK;
    m_scopeData.lParam = reinterpret_cast<LPARAM>(this);
    m_scopeData.cChildren = 0;
    m_resultData.mask = RDI_STR | RDI_IMAGE | RDI_PARAM;
    m_resultData.str = MMC_CALLBACK;
    m_resultData.lParam = reinterpret_cast<LPARAM>(this);
    m_stateIcon.SetImages(m_scopeData, m_resultData);

    const NodeViewMakers& makers = GetNodeViewMakers();
    m_viewManager.Register(0, std::make_unique<CProductInfoView>(m_snapIn, m_nodeId, m_productId));
    m_viewManager.Register(1, std::make_unique<CProductStatusView>(m_snapIn, m_nodeId, m_productId, true));
    m_viewManager.Register(kStoredStatusKind,
                           std::make_unique<CProductStatusView>(m_snapIn, m_nodeId, m_productId, false));
    m_viewManager.Register(2, std::make_unique<CErrorStateView>(m_snapIn, m_nodeId, this, m_productId,
                                                                makers.errorStateItems));
    m_viewManager.Register(3, MakeNodeView(makers.events, L"The events list", m_snapIn, m_nodeId, this, m_productId));
    m_viewManager.Register(4, MakeNodeView(makers.serverTasks, L"The server tasks list", m_snapIn, m_nodeId, this,
                                           m_productId));
    m_viewManager.Register(5, std::make_unique<CPendingOpsView>(m_snapIn, m_nodeId, this, m_productId));
}

void CProductNode::BecomeUnknown() {
    m_unknown = true;
    m_displayName = FormatText(MSG_UNKNOWN_PRODUCT_NODE, {std::to_wstring(m_productId)});
    m_viewer.SetItemText(m_displayName);
    if (m_snapIn && m_scopeData.ID != 0) UpdateScopeItem(m_snapIn->NameSpace());
}

const CProductNode::AgentState& CProductNode::Agent() {
    if (m_agentKnown) return m_agent;
    m_agent = {};
    if (m_contextMenuManager.CheckNode({m_nodeId}, 0, static_cast<int32_t>(kAgentProduct))) m_agent.installed = true;
    if (const auto& info = m_contextMenuManager.GetSoftwareInfo())
        m_agent.online = m_agent.installed && info->computerOnline;
    m_agentKnown = true;
    return m_agent;
}

int32_t CProductNode::ViewKindFor(uint32_t mode) {
    if (mode > 1) return static_cast<int32_t>(mode);
    const AgentState& agent = Agent();
    if (!agent.installed && !m_showWithoutAgent) return -1;
    if (mode == 1 && !agent.online) return static_cast<int32_t>(kStoredStatusKind);
    return static_cast<int32_t>(mode);
}

HRESULT CProductNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    const uint32_t mode = GetViewMode();
    if (options) *options = mode == 3 || mode == 4 ? MMC_VIEW_OPTIONS_MULTISELECT : MMC_VIEW_OPTIONS_NONE;
    return S_FALSE;
}

HRESULT CProductNode::AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) {
    // The menu states ask the server once per menu.
    m_agentKnown = false;
    return CComputerGroupProductBase::AddMenuItems(callback, insertionAllowed, type);
}

void CProductNode::UpdateMenuState(long commandId, const std::wstring& text, long& flags) {
    CComputerGroupProductBase::UpdateMenuState(commandId, text, flags);
    if (m_unknown) {
        flags |= kDisabled;
        return;
    }
    if (IsMultiSelectActive()) {
        switch (commandId) {
        case kLogFilesCommand:
        case 32797:
        case 32816:
        case 32852:
        case 32885: flags |= kDisabled; break;
        default: break;
        }
        return;
    }
    uint32_t mode = 0;
    if (ModeOfCommand(commandId, mode)) {
        if (mode == GetViewMode()) flags |= MF_CHECKED;
        if ((commandId == 32816 || commandId == 32852 || commandId == 32797 || commandId == 32916) &&
            !Agent().installed)
            flags |= kDisabled;
        if (commandId == 32885 && !m_stateIcon.IsBusy()) flags |= kDisabled;
        return;
    }
    switch (commandId) {
    case kReportCommand: {
        CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
        CServerConnection* connection = Connection();
        std::vector<ReportTemplateInfoRecord> types;
        const bool enabled = root && root->GetCurrentUserPermissions().HasPermission(L"MODIFY_REPORTS") && connection &&
                             connection->GetReportTemplateInfo(m_nodeId, m_productId, false, types) && !types.empty();
        if (!enabled) flags |= kDisabled;
        break;
    }
    case kLogFilesCommand:
        if (!Agent().online) flags |= kDisabled;
        break;
    case 32906:
    case 32959: flags |= kDisabled; break;
    default: break;
    }
}

HRESULT CProductNode::Command(long commandId, DATA_OBJECT_TYPES type) {
    // The computer stays as long as one of its products runs a command.
    std::optional<CComputerGroupBase::RunningScope> computerRunning;
    if (auto* computer = dynamic_cast<CComputerGroupBase*>(GetParentNode())) computerRunning.emplace(*computer);
    ++m_runningCommands;
    const HRESULT result = CComputerGroupProductBase::Command(commandId, type);
    --m_runningCommands;
    return result;
}

HRESULT CProductNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    uint32_t mode = 0;
    if (ModeOfCommand(commandId, mode)) {
        SetViewMode(mode);
        if (m_snapIn) UpdateAllViews(m_snapIn->Console(), 2, 0);
        return S_OK;
    }
    switch (commandId) {
    case kLogFilesCommand: {
        CWaitCursor wait;
        ShowLogFiles(m_snapIn, m_nodeId, m_displayName, m_productId);
        return S_OK;
    }
    case kResetErrorsCommand:
        if (CServerConnection* connection = Connection())
            connection->ResetErrorState(m_nodeId, m_productId, 0xFFFFFFFF);
        return S_OK;
    case kReportCommand: CComputerGroupBase::CreateReportFor(Connection(), m_nodeId, m_productId); return S_OK;
    default: break;
    }
    if (CNodeContextMenuManager::IsNodeVerb(commandId)) {
        std::vector<uint32_t> nodeIds;
        GetSelectedNodeIds(nodeIds);
        return m_contextMenuManager.ProcessNodeVerb(commandId, nodeIds, handled);
    }
    return m_contextMenuManager.RunAutomaticUpdateCommand(commandId, handled);
}

std::wstring CProductNode::GetResultPaneColInfo(int column) {
    const wchar_t* text = m_viewer.GetColumnText(column);
    return text ? std::wstring(text) : std::wstring();
}

HRESULT CProductNode::OnShow(IConsole2* console, bool selecting) {
    if (m_unknown) return S_OK;
    CWaitCursor wait;
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    m_agentKnown = false;
    const int32_t kind = ViewKindFor(GetViewMode());
    if (kind < 0) {
        console->ResultData()->DeleteAllRsltItems();
        return S_OK;
    }
    m_viewManager.ShowView(static_cast<uint32_t>(kind), console);
    return S_OK;
}

HRESULT CProductNode::OnSelect(IConsole2* console, bool selecting, bool) {
    if (m_unknown) return S_OK;
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        m_agentKnown = false;
        verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_REFRESH, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CProductNode::OnRefresh(IConsole2* console) {
    CServerConnection* connection = Connection();
    if (!connection) return S_OK;
    if (GetViewMode() == 0 && !m_removed) {
        connection->GetComputerInfoAsync(m_nodeId, false);
        return S_OK;
    }
    UpdateAllViews(console, 2, 0);
    return S_OK;
}

void CProductNode::AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) {
    if (m_unknown) return;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    std::wstring name;
    int32_t kind = 0;
    if (repository && !repository->FindSoftware(m_productId, name, kind)) {
        BecomeUnknown();
        return;
    }
    std::vector<uint32_t> nodeIds;
    GetSelectedNodeIds(nodeIds);
    m_contextMenuManager.AddMenuItems(placeholder, nodeIds);
}

void CProductNode::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) {
    CComputerGroupProductBase::OnViewUpdate(console, data, hint);
    if (m_unknown || !console || !IsShownIn(console)) return;
    PassViewUpdateToShownList(console, data, hint, GetViewMode());
}

bool CProductNode::SelectViewEntry(uint32_t mode, uint32_t id, IConsole2* console) {
    if (mode != 2 && mode != 4 && mode != 5) return false;
    auto* entries = dynamic_cast<INodeViewEntries*>(m_viewManager.GetView(mode));
    if (!entries) {
        KVLOG(KvLogInfo, L"The view " << mode << L" of product " << m_productId << L" cannot select entry " << id);
        return false;
    }
    return entries->SelectEntry(id, console);
}

bool CProductNode::UpdateStateIcon(IConsole2* console) {
    const bool updated = CComputerGroupProductBase::UpdateStateIcon(console);
    if (m_snapIn) UpdateAllViewsOfResult(m_snapIn->Console());
    return updated;
}

bool CProductNode::SetVersion(const std::wstring& version) {
    if (version == m_version) return false;
    m_version = version;
    m_viewer.SetVersion(version);
    UpdateStateIcon(nullptr);
    return true;
}

bool CProductNode::SetStatus(const CProductStatusRecord& status) {
    if (status.productId == m_status.productId && status.errorStatus == m_status.errorStatus &&
        status.details == m_status.details)
        return false;
    m_status = status;
    m_viewer.SetStatus(status);
    UpdateStateIcon(nullptr);
    return true;
}

}  // namespace console
