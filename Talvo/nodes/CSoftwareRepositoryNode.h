#pragma once
// The software repository node (always shown). It takes the package changes
// of the asynchronous channel (kinds 8 added, 9 removed, 19 changed); the
// package list and commands come with the parts that serve them.

#include "CHelperNode.h"

#include <cstdint>
#include <utility>
#include <vector>

class CSoftwareRepositoryNode : public CHelperNode {
public:
    explicit CSoftwareRepositoryNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 174; }

    void OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console);
    const std::vector<std::pair<int32_t, uint32_t>>& ReceivedChanges() const { return m_changes; }

private:
    std::vector<std::pair<int32_t, uint32_t>> m_changes;
};
