#include "CErrorStateView.h"

#include "CManagementCenter.h"
#include "CServerConnection.h"
#include "corlibw/CKvLogger.h"

CErrorStateView::CErrorStateView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t filter,
                                 IErrorStateItemMaker* maker)
    : m_snapIn(snapIn), m_nodeId(nodeId), m_parent(parent), m_filter(filter), m_maker(maker) {}

CErrorStateView::~CErrorStateView() = default;

bool CErrorStateView::InsertColumns(IConsole2* console) {
    if (!m_maker) {
        KVLOG(KvLogWarning, L"The error-state list is not available yet (node " << m_nodeId << L")");
        return false;
    }
    return m_maker->InsertColumns(console);
}

bool CErrorStateView::Fill(IConsole2* console) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection || !m_maker) return false;
    std::vector<CErrorStateRecord> records;
    // A failure has been shown and logged by the connection.
    if (!connection->GetNodeErrorStateInfo(m_nodeId, m_filter, records)) return false;
    m_maker->MakeItems(m_snapIn, console, records, m_shown, m_parent);
    return true;
}

void CErrorStateView::Clear(IConsole2*) { m_shown.clear(); }
