#include "CEventsNode.h"

#include "CManagementCenter.h"
#include "CSoftwareRepositoryNode.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "EventResources.h"
#include "EventUserDialogs.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"

#include <algorithm>

bool InsertEventColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), EventColumns());
}

void DeleteShownEvents(IConsole2* console, const std::vector<std::unique_ptr<CEventNode>>& shown,
                       const std::vector<uint32_t>& eventIds) {
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!results) return;
    for (uint32_t id : eventIds) {
        for (const auto& item : shown) {
            if (item->Record().eventId != id) continue;
            HRESULTITEM itemId = 0;
            if (results->FindItemByLParam(reinterpret_cast<LPARAM>(item.get()), &itemId) != S_OK) continue;
            results->DeleteItem(itemId, 0);
            break;
        }
    }
}

CEventsNode::CEventsNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    RegisterEventResources();
    m_displayName = FormatText(MSG_EVENTS_NODE);
    m_scopeData.nImage = 23;
    m_scopeData.nOpenImage = 23;
    m_resultData.nImage = 24;
}

CEventsNode::~CEventsNode() = default;

CServerConnection* CEventsNode::Connection() const {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    return connection && connection->IsConnected() ? connection : nullptr;
}

bool CEventsNode::LevelOfFilter(long commandId, uint32_t& level) {
    switch (commandId) {
    case 32806: level = 0; return true;
    case 32808: level = 1; return true;
    case 32809: level = 2; return true;
    case 32973: level = 4; return true;
    case 32807: level = 5; return true;
    default: return false;
    }
}

void CEventsNode::RemoveFromCache(const std::vector<uint32_t>& eventIds) {
    std::erase_if(m_cache, [&](const CEventRecord& record) {
        return std::find(eventIds.begin(), eventIds.end(), record.eventId) != eventIds.end();
    });
}

HRESULT CEventsNode::GetResultViewType(std::wstring& viewType, long* options) {
    viewType.clear();
    if (options) *options = MMC_VIEW_OPTIONS_MULTISELECT;
    return S_OK;
}

void CEventsNode::UpdateMenuState(long commandId, const std::wstring&, long& flags) {
    if (commandId == m_filter) flags |= MF_CHECKED;
    if (commandId == kRemoveAll) {
        const CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
        if (!root || !root->GetCurrentUserPermissions().HasPermission(L"REMOVE_EVENTS"))
            flags |= MF_GRAYED | MF_DISABLED;
    }
}

void CEventsNode::Fetch() {
    CServerConnection* connection = Connection();
    if (!connection) return;
    std::vector<CEventRecord> events;
    bool fetched = false;
    uint32_t level = 0;
    if (m_filter == kTextFilter) {
        fetched = connection->GetEvhostFilterString(m_filterText, events);
    } else {
        CWaitCursor wait;
        if (LevelOfFilter(m_filter, level))
            fetched = connection->GetEvhostFilterLevel(level, events);
        else if (m_filter >= kFirstProductFilter && m_filter <= kLastProductFilter)
            fetched =
                connection->GetEvhostFilterProductID(static_cast<uint32_t>(m_filter - kFirstProductFilter), events);
        else
            fetched = connection->GetEvhostNoFilter(events);
    }
    if (fetched)
        m_cache = std::move(events);
    else
        m_cache.clear();
}

HRESULT CEventsNode::OnShow(IConsole2* console, bool selecting) {
    // The base releases the items of an earlier show: none may stay in the
    // list meanwhile (the fetch below lets the window repaint).
    if (selecting) ClearResultList(console);
    CHelperNode::OnShow(console, selecting);
    if (!selecting || !console) return S_OK;
    if (!InsertEventColumns(console)) return 1;
    if (m_cache.empty()) Fetch();
    ClearResultList(console);
    for (const CEventRecord& record : m_cache) {
        auto item = std::make_unique<CEventNode>(m_snapIn, record, this);
        if (!item->InsertInto(console)) break;
        m_shown.push_back(std::move(item));
    }
    return S_OK;
}

HRESULT CEventsNode::OnSelect(IConsole2* console, bool selecting, bool) {
    IConsoleVerb* verbs = nullptr;
    if (!console || console->QueryConsoleVerb(&verbs) != S_OK || !verbs) return E_UNEXPECTED;
    if (selecting) {
        verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, 1);
        verbs->SetVerbState(MMC_VERB_REFRESH, HIDDEN, 0);
    }
    verbs->Release();
    return S_OK;
}

HRESULT CEventsNode::OnRefresh(IConsole2* console) {
    ClearResultList(console);
    m_cache.clear();
    if (console) UpdateAllViews(console, 2, 0);
    return S_OK;
}

void CEventsNode::SwitchFilter(long commandId) {
    m_cache.clear();
    m_filter = commandId;
    if (m_snapIn && m_snapIn->Console()) UpdateAllViews(m_snapIn->Console(), 2, 0);
}

void CEventsNode::RemoveAllEvents() {
    const int answer =
        ShowMessageBox(GetDialogParentHwnd(), FormatText(7291), FormatText(7018), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    CWaitCursor wait;
    IConsole2* console = m_snapIn ? m_snapIn->Console() : nullptr;
    CServerConnection* connection = Connection();
    // Only where the console shows this node are its items in the list.
    if (console && IsShownIn(console)) ClearResultList(console);
    if (!connection || !connection->EvhostDeleteAllReports()) return;
    m_cache.clear();
    if (console) UpdateAllViews(console, 2, 0);
}

HRESULT CEventsNode::ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES) {
    handled = true;
    uint32_t level = 0;
    if (commandId == kAllEvents || LevelOfFilter(commandId, level) ||
        (commandId >= kFirstProductFilter && commandId <= kLastProductFilter)) {
        SwitchFilter(commandId);
    } else if (commandId == kTextFilter) {
        const auto& dialog = GetEventDialogs().filterText;
        if (!dialog) {
            ShowMessageBox(GetDialogParentHwnd(), FormatText(8100), FormatText(7017), MB_OK | MB_ICONEXCLAMATION);
            return S_OK;
        }
        std::wstring text = m_filterText;
        if (dialog(text)) m_filterText = text;
        SwitchFilter(kTextFilter);
    } else if (commandId == kRemoveAll) {
        RemoveAllEvents();
    }
    return S_OK;
}

void CEventsNode::AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) {
    if (placeholder.GetId() != kProductPlaceholder) return;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CSoftwareRepositoryNode* repository = root ? root->GetSoftwareRepositoryNode() : nullptr;
    if (!repository) return;
    for (const console::CSoftwarePackageInfo& package : repository->GetPackages()) {
        const long commandId = kFirstProductFilter + static_cast<long>(package.id);
        if (commandId > kLastProductFilter) continue;
        placeholder.AddItem(commandId, package.name, package.name,
                            MF_STRING | (commandId == m_filter ? MF_CHECKED : 0));
    }
}

void CEventsNode::OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) {
    CHelperNode::OnViewUpdate(console, data, hint);
    if (data != kEventsDeletedHint || !hint || !console || !IsShownIn(console)) return;
    DeleteShownEvents(console, m_shown, *reinterpret_cast<const std::vector<uint32_t>*>(hint));
}

void CEventsNode::ReleaseShown() { m_shown.clear(); }

void CEventsNode::OnFirstShow() { ReleaseShown(); }
