#include "CReportsRootNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CReportsRootNode::CReportsRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_REPORTS_NODE);
    m_scopeData.nImage = 9;
    m_scopeData.nOpenImage = 9;
    m_resultData.nImage = 9;
}
