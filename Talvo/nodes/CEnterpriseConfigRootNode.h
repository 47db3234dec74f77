#pragma once
// The server-settings node (shown to users holding CONFIGURE_VEK). Its expanding, commands and views come with the
// parts that serve them; until then it calls no server operation.

#include "CHelperNode.h"

class CEnterpriseConfigRootNode : public CHelperNode {
public:
    explicit CEnterpriseConfigRootNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 170; }
};
