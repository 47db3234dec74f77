#pragma once
// The network root (node id 0 of the network browse, shown to users holding
// BROWSE_NETWORK). Browsing comes with the network nodes.

#include "CHelperNode.h"
#include "CIDNode.h"

class CNetworkRootNode : public CHelperNode, public CIDNode {
public:
    explicit CNetworkRootNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 175; }
    bool IsRemoved() const override { return m_removed; }
};
