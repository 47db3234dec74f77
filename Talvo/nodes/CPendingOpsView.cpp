#include "CPendingOpsView.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CPendingOpsView::CPendingOpsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                                 uint32_t productFilter)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_parent(parent), m_productFilter(productFilter) {}

CPendingOpsView::~CPendingOpsView() = default;

bool CPendingOpsView::InsertColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), CPendingOpResultViewer::Columns());
}

bool CPendingOpsView::Fill(IConsole2* console) {
    CServerConnection* connection = ConnectedServer(m_snapIn);
    if (!connection || !console) return false;
    std::vector<CPendingOpRecord> records;
    if (!connection->GetAllPendingOps(m_nodeId, records)) return false;
    for (CPendingOpRecord& record : records) {
        if (m_productFilter != kAllProducts && record.productId != m_productFilter) continue;
        auto item = std::make_unique<CPendingOpNode>(m_snapIn, m_nodeId, std::move(record), m_parent);
        if (!InsertResultItem(console, *item)) {
            KVLOG(KvLogDebug, L"The console refused a pending operation of node " << m_nodeId);
            continue;
        }
        m_items.push_back(std::move(item));
    }
    return true;
}

void CPendingOpsView::Clear(IConsole2*) { m_items.clear(); }

void CPendingOpsView::OnViewUpdate(IConsole2* console, LPARAM code, LONG_PTR data) {
    const auto* removed = reinterpret_cast<const CPendingOpRecord*>(data);
    IResultData* results = console ? console->ResultData() : nullptr;
    if (code != 5 || !removed || !results) return;
    for (const auto& item : m_items) {
        const CPendingOpRecord& record = item->Record();
        if (record.pendingOpId != removed->pendingOpId || record.nodeId != removed->nodeId) continue;
        // The item itself stays until the view is cleared: it may be the one
        // whose deletion is running.
        HRESULTITEM id = 0;
        if (results->FindItemByLParam(reinterpret_cast<LPARAM>(item.get()), &id) == S_OK) results->DeleteItem(id, 0);
    }
}

bool CPendingOpsView::SelectEntry(uint32_t id, IConsole2* console) {
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [id](const auto& item) { return item->Record().pendingOpId == id; });
    if (found == m_items.end() || !console) return false;
    (*found)->SelectResultItem(console, true);
    return true;
}
