#pragma once
// The reports root (shown to users holding SHOW_REPORTS). Its expanding, commands and views come with the
// parts that serve them; until then it calls no server operation.

#include "CHelperNode.h"

class CReportsRootNode : public CHelperNode {
public:
    explicit CReportsRootNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 172; }
};
