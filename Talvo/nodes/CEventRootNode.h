#pragma once
// The events node (shown to users holding SHOW_EVENTS). Its expanding, commands and views come with the
// parts that serve them; until then it calls no server operation.

#include "CHelperNode.h"

class CEventRootNode : public CHelperNode {
public:
    explicit CEventRootNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 171; }
};
