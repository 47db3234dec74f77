#include "CEventRootNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CEventRootNode::CEventRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_EVENTS_NODE);
    m_scopeData.nImage = 5;
    m_scopeData.nOpenImage = 5;
    m_resultData.nImage = 5;
}
