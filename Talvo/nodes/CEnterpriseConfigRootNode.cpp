#include "CEnterpriseConfigRootNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"

CEnterpriseConfigRootNode::CEnterpriseConfigRootNode(CManagementCenter* snapIn) : CHelperNode(snapIn) {
    m_displayName = FormatText(MSG_SERVER_SETTINGS_NODE);
    m_scopeData.nImage = 8;
    m_scopeData.nOpenImage = 8;
    m_resultData.nImage = 8;
}
