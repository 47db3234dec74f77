#include "CServerTasksView.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "CStaticNode.h"
#include "CWaitCursor.h"
#include "mmc/IConsole2.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CServerTasksView::CServerTasksView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, int32_t kind,
                                   uint32_t entityFilter)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_parent(parent), m_kind(kind), m_entityFilter(entityFilter) {}

CServerTasksView::~CServerTasksView() = default;

bool CServerTasksView::InsertColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), CTaskResultViewer::LocalizedColumns(m_kind));
}

bool CServerTasksView::Fill(IConsole2* console) {
    // Filled again (the console emptied its list): the old items go.
    for (auto& item : m_items) Release(std::move(item));
    m_items.clear();
    PurgeReleased();
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    IResultData* results = console ? console->ResultData() : nullptr;
    if (!connection || !connection->IsConnected() || !results) return false;
    std::vector<CTaskRecord> tasks;
    {
        CWaitCursor wait;
        switch (m_kind) {
        case CTaskResultViewer::kServerTasks:
            for (const int32_t type : {2, 3, 4})
                if (!connection->GetTasks(type, tasks)) return false;
            break;
        case CTaskResultViewer::kCommandTasks:
            if (!connection->GetCommandTasks(m_nodeId, tasks)) return false;
            break;
        case CTaskResultViewer::kImportTasks:
            if (!connection->GetTasks(5, tasks)) return false;
            break;
        default: KVLOG(KvLogError, L"A task list of unknown kind " << m_kind); return false;
        }
    }
    for (const CTaskRecord& task : tasks) {
        if (m_entityFilter != kAllEntities && task.entityId != m_entityFilter) continue;
        auto item = std::make_unique<CTaskNode>(m_snapIn, task.nodeId, root, task, m_kind, m_parent);
        RESULTDATAITEM row = item->ResultData();
        if (results->InsertItem(&row) != S_OK) continue;
        m_items.push_back(std::move(item));
    }
    return true;
}

void CServerTasksView::Clear(IConsole2*) {
    for (auto& item : m_items) Release(std::move(item));
    m_items.clear();
    PurgeReleased();
}

void CServerTasksView::Release(std::unique_ptr<CTaskNode> item) {
    if (!item) return;
    item->MarkRemoved();
    if (item->IsBusy()) m_released.push_back(std::move(item));
}

void CServerTasksView::PurgeReleased() {
    std::erase_if(m_released, [](const auto& item) { return !item->IsBusy(); });
}

CTaskNode* CServerTasksView::FindTask(uint32_t taskId) const {
    for (const auto& item : m_items)
        if (item->Record().id == taskId) return item.get();
    return nullptr;
}

void CServerTasksView::OnViewUpdate(IConsole2* console, LPARAM code, LONG_PTR data) {
    PurgeReleased();
    IResultData* results = console ? console->ResultData() : nullptr;
    if (code == 1 && data) {
        const auto& task = *reinterpret_cast<const CTaskRecord*>(data);
        CTaskNode* item = FindTask(task.id);
        if (!item) return;
        item->SetRecord(task);
        HRESULTITEM id = 0;
        if (results && results->FindItemByLParam(reinterpret_cast<LPARAM>(item), &id) == S_OK) results->UpdateItem(id);
        return;
    }
    if (code != 4) return;
    const auto taskId = static_cast<uint32_t>(data);
    const auto found =
        std::find_if(m_items.begin(), m_items.end(), [&](const auto& item) { return item->Record().id == taskId; });
    if (found == m_items.end()) return;
    HRESULTITEM id = 0;
    if (results && results->FindItemByLParam(reinterpret_cast<LPARAM>(found->get()), &id) == S_OK)
        results->DeleteItem(id, 0);
    std::unique_ptr<CTaskNode> item = std::move(*found);
    m_items.erase(found);
    Release(std::move(item));
}

bool CServerTasksView::SelectEntry(uint32_t id, IConsole2* console) {
    CTaskNode* item = FindTask(id);
    IResultData* results = console ? console->ResultData() : nullptr;
    HRESULTITEM row = 0;
    if (!item || !results || results->FindItemByLParam(reinterpret_cast<LPARAM>(item), &row) != S_OK) return false;
    return results->ModifyItemState(0, row, LVIS_SELECTED | LVIS_FOCUSED, 0) == S_OK;
}

void InstallServerTasksViews() {
    NodeViewMakers makers = GetNodeViewMakers();
    makers.serverTasks = [](CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                            uint32_t productId) -> std::unique_ptr<CResultView> {
        return std::make_unique<CServerTasksView>(snapIn, nodeId, parent, CTaskResultViewer::kCommandTasks, productId);
    };
    SetNodeViewMakers(std::move(makers));
}
