#pragma once
// A group of the server's node tree: the root group (id 0), an ordinary
// group (kind 1) or a virtual group (kinds 4 and 5). Expanded, it loads its
// child groups and computers from the server; the server's changes insert
// and remove children. Its result pane lists the children with the
// computer columns (the virtual-group columns for kind 5).

#include "CComputerGroupBase.h"

#include <memory>
#include <vector>

struct ConsoleNodeRecord;

// The console's own nodes of the tree are named apart from the server's
// classes of the same names (a program may link both).
namespace console {

class CComputerNode;

class CGroupNode : public CComputerGroupBase {
public:
    // Command ids of the shared commands in the group's menu.
    static constexpr long kResetErrorsCommand = 189;
    static constexpr long kReportCommand = 32858;
    static constexpr long kPermissionsCommand = 32905;
    static constexpr long kTriggerPullCommand = 32975;
    static constexpr long kAutoInstallCommand = 32982;

    CGroupNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, int32_t groupKind);
    ~CGroupNode() override;

    int32_t GetGroupKind() const { return m_groupKind; }
    int GetMenuID() const override { return 152; }
    std::vector<int> GetToolbarInfo() const override;

    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;

    bool OnNodeInserted(const CAsyncChangeRecord& change) override;
    bool OnNodeChanged(const CAsyncChangeRecord& change) override;
    bool OnNodeRemoved(const CAsyncChangeRecord& change) override;
    bool DeleteChildNodes() override;
    void LeaveTree() override;

    // The children from the server; false without a connection or when the
    // server's answer failed.
    bool LoadChildren(IConsole2* console);
    // The children in insertion order.
    std::vector<CComputerGroupBase*> GetChildren() const;
    // Hands a child that left the tree over for destruction (it may still be
    // running code of its own; it goes once nothing of it runs any more).
    void ReleaseChild(CComputerGroupBase* child);

private:
    bool AddChild(const ConsoleNodeRecord& record, const CConfigTree* data);
    void PurgeReleased();
    bool MayBrowseVirtualGroups() const;

    int32_t m_groupKind;
    std::vector<std::unique_ptr<CComputerGroupBase>> m_children;
    std::vector<std::unique_ptr<CComputerGroupBase>> m_released;
};

// A node of the tree leaves it: its scope item goes, it is taken out of the
// registry, and its parent group releases it.
void RemoveNodeFromGroup(CComputerGroupBase& node);

}  // namespace console
