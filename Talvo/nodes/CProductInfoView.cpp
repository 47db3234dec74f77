#include "CProductInfoView.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "ProductViewSupport.h"

CProductInfoView::CProductInfoView(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_productId(productId) {}

CProductInfoView::~CProductInfoView() = default;

bool CProductInfoView::InsertColumns(IConsole2* console) {
    return console && InsertResultColumns(console->Header(), CProductInfoResultViewer::Columns());
}

bool CProductInfoView::Fill(IConsole2* console) {
    CServerConnection* connection = ConnectedServer(m_snapIn);
    if (!connection || !console) return false;
    std::vector<CModuleVersionRecord> records;
    if (!connection->GetNodeProductsVersionInfo(m_nodeId, m_productId, records)) return false;
    for (CModuleVersionRecord& record : records) {
        m_items.push_back(std::make_unique<CProductInfoNode>(m_snapIn, std::move(record)));
        if (!InsertResultItem(console, *m_items.back())) break;
    }
    return true;
}

void CProductInfoView::Clear(IConsole2*) { m_items.clear(); }
