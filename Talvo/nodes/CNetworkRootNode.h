#pragma once
// The network root (entry 0 of the server's network browser, shown to users
// holding BROWSE_NETWORK): the browsed domains and workgroups below it, and
// command 32880 that switches the server between browsing its own domain
// and browsing all domains.

#include "CHelperNode.h"
#include "CIDNode.h"
#include "CNetworkNode.h"

#include <memory>
#include <vector>

class CNetworkRootNode : public CIDNode, public CHelperNode {
public:
    static constexpr long kAllDomainsCommand = 32880;

    explicit CNetworkRootNode(CManagementCenter* snapIn);
    ~CNetworkRootNode() override;

    int GetMenuID() const override { return 388; }
    bool IsRemoved() const override { return m_removed; }
    // 0 the server's own domain, 1 all domains.
    uint32_t GetNetworkSetting() const { return m_setting; }
    bool IsBrowsing() const { return m_stateIcon.CurrentImage() == CNodeIconHelper::kBusyImage; }
    const std::vector<std::unique_ptr<CNetworkNode>>& Children() const { return m_children; }

    // After computers came into or left the managed tree (browsed entries
    // dropped into a group, computers inserted, deleted or removed): every
    // browsed entry takes its managed flag from the server again.
    void RefreshManagedFlags();

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    bool HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) override;

    bool OnBrowseResult(const CAsyncChangeRecord& change) override;
    bool DeleteChildNodes() override;

private:
    void ToggleNetworkSetting();
    void ResetIcons();

    std::vector<std::unique_ptr<CNetworkNode>> m_children;
    uint32_t m_setting = 0;
};
