#include "CProductStatusView.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ProductViewSupport.h"

CProductStatusView::CProductStatusView(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, bool live)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_productId(productId), m_live(live) {}

CProductStatusView::~CProductStatusView() = default;

bool CProductStatusView::InsertColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), CProductStatusResultViewer::Columns(m_live));
}

bool CProductStatusView::Fill(IConsole2* console) {
    CServerConnection* connection = ConnectedServer(m_snapIn);
    if (!connection || !console) return false;
    std::vector<CModuleStatusRecord> records;
    if (!connection->GetNodeProductStatusInfo(m_nodeId, m_productId, records)) return false;
    for (CModuleStatusRecord& record : records) {
        m_items.push_back(std::make_unique<CProductStatusNode>(m_snapIn, std::move(record)));
        if (!InsertResultItem(console, *m_items.back())) break;
    }
    return true;
}

void CProductStatusView::Clear(IConsole2*) { m_items.clear(); }
