#include "CUserManagementNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "corlibw/CKvLogger.h"

CUserManagementNode::CUserManagementNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_USER_MANAGEMENT_NODE);
    m_scopeData.nImage = 10;
    m_scopeData.nOpenImage = 10;
    m_resultData.nImage = 10;
}

void CUserManagementNode::OnAccountChange(int32_t kind, uint32_t accountId, IConsole2* console) {
    KVLOG(KvLogDebug, L"Account " << accountId << L" changed (kind " << kind << L")");
    m_changes.emplace_back(kind, accountId);
    if (console && !m_removed && m_scopeData.ID != 0) UpdateAllViews(console, 2, 0);
}
