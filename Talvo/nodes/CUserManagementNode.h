#pragma once
// The user management node (shown to users holding MANAGE_USERS). It takes
// the account changes of the asynchronous channel (kinds 15 added, 16
// removed, 17 changed); its list of users and commands come with the parts
// that serve them.

#include "CHelperNode.h"

#include <cstdint>
#include <utility>
#include <vector>

class CUserManagementNode : public CHelperNode {
public:
    explicit CUserManagementNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 173; }

    // An account change: the node's views are refreshed.
    void OnAccountChange(int32_t kind, uint32_t accountId, IConsole2* console);
    // The changes received, in order (kind, account id).
    const std::vector<std::pair<int32_t, uint32_t>>& ReceivedChanges() const { return m_changes; }

private:
    std::vector<std::pair<int32_t, uint32_t>> m_changes;
};
