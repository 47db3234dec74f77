#include "CErrorStateView.h"

#include "CErrorStateNode.h"
#include "CManagementCenter.h"
#include "CServerConnection.h"

CErrorStateView::CErrorStateView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t filter,
                                 IErrorStateItemMaker* maker)
    : m_snapIn(snapIn),
      m_nodeId(nodeId),
      m_parent(parent),
      m_filter(filter),
      m_maker(maker ? maker : &CErrorStateNode::ItemMaker()) {}

CErrorStateView::~CErrorStateView() = default;

bool CErrorStateView::InsertColumns(IConsole2* console) { return m_maker->InsertColumns(console); }

bool CErrorStateView::Fill(IConsole2* console) {
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    CServerConnection* connection = root ? root->GetServerConnection() : nullptr;
    if (!connection) return false;
    std::vector<CErrorStateRecord> records;
    // A failure has been shown and logged by the connection.
    if (!connection->GetNodeErrorStateInfo(m_nodeId, m_filter, records)) return false;
    return m_maker->MakeItems(m_snapIn, console, records, m_shown, m_parent);
}

void CErrorStateView::Clear(IConsole2*) { m_shown.clear(); }
