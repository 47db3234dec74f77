#pragma once
// A managed computer of the server's node tree, shown below its group (and
// below the virtual groups it belongs to).

#include "CComputerGroupBase.h"

namespace console {

class CComputerNode : public CComputerGroupBase {
public:
    // Command ids of the shared commands in the computer's menu.
    static constexpr long kResetErrorsCommand = 188;
    static constexpr long kReportCommand = 32858;
    static constexpr long kPermissionsCommand = 32906;
    static constexpr long kTriggerPullCommand = 32975;
    static constexpr long kAutoInstallCommand = 32983;

    CComputerNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, const std::wstring& hostName,
                  bool pullKind, bool virtualGroupMember);

    bool IsPullKind() const { return m_pullKind; }
    int GetMenuID() const override { return 161; }
    std::vector<int> GetToolbarInfo() const override { return {452}; }
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;

    bool OnNodeRemoved(const CAsyncChangeRecord& change) override;

private:
    bool m_pullKind;
};

}  // namespace console
