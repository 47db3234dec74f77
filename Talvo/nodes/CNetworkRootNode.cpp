#include "CNetworkRootNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CNetworkRootNode::CNetworkRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn), CIDNode(0, false) {
    m_displayName = FormatText(MSG_NETWORK_NODE);
    m_scopeData.nImage = 2;
    m_scopeData.nOpenImage = 2;
    m_resultData.nImage = 2;
}
