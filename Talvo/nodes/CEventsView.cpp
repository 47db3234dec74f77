#include "CEventsView.h"

#include "CEventsNode.h"
#include "CManagementCenter.h"
#include "CStaticNode.h"
#include "ProductViewSupport.h"

CEventsView::CEventsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t productFilter)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_parent(parent), m_productFilter(productFilter) {}

CEventsView::~CEventsView() = default;

bool CEventsView::InsertColumns(IConsole2* console) { return InsertEventColumns(console); }

bool CEventsView::Fill(IConsole2* console) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection || !connection->IsConnected() || !console) return true;
    std::vector<CEventRecord> events;
    if (!connection->GetEvhostFilterEntity(m_nodeId, events)) return true;
    for (const CEventRecord& record : events) {
        if (m_productFilter != kAllProducts && record.productId != m_productFilter) continue;
        auto item = std::make_unique<CEventNode>(m_snapIn, record, m_parent);
        if (!item->InsertInto(console)) break;
        m_shown.push_back(std::move(item));
    }
    return true;
}

void CEventsView::Clear(IConsole2* console) {
    IResultData* results = console ? console->ResultData() : nullptr;
    for (const auto& item : m_shown) {
        HRESULTITEM id = 0;
        if (results && results->FindItemByLParam(reinterpret_cast<LPARAM>(item.get()), &id) == S_OK)
            results->DeleteItem(id, 0);
    }
    m_shown.clear();
}

void CEventsView::OnEventsDeleted(IConsole2* console, const std::vector<uint32_t>& eventIds) {
    DeleteShownEvents(console, m_shown, eventIds);
}

void InstallEventsViews() {
    NodeViewMakers makers = GetNodeViewMakers();
    makers.events = [](CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent,
                       uint32_t productId) -> std::unique_ptr<CResultView> {
        return std::make_unique<CEventsView>(snapIn, nodeId, parent, productId);
    };
    SetNodeViewMakers(std::move(makers));
}
