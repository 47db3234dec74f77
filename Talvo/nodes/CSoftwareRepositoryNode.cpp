#include "CSoftwareRepositoryNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CSoftwareRepositoryNode::CSoftwareRepositoryNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_REPOSITORY_NODE);
    m_scopeData.nImage = 6;
    m_scopeData.nOpenImage = 6;
    m_resultData.nImage = 6;
}

void CSoftwareRepositoryNode::OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console) {
    m_changes.emplace_back(kind, packageId);
    if (console && !m_removed && m_scopeData.ID != 0) UpdateAllViews(console, 2, 0);
}
