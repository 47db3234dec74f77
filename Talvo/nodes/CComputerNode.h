#pragma once
// A managed computer of the server's node tree, shown below its group (and
// below the virtual groups it belongs to). Its children are the product
// nodes of the products installed on it. Its result pane shows one of six
// views, chosen for every computer at once: its products with their
// versions or their status, its error states, events, server tasks or
// pending operations. It follows the server's changes for its id (state,
// errors, name, deletion, move).

#include "CComputerGroupBase.h"

#include <functional>
#include <memory>
#include <vector>

namespace console {

class CProductNode;

// A result or scope item that stands for a package of the software
// repository (the source of a paste onto a computer).
class ISoftwarePackageItem {
public:
    virtual ~ISoftwarePackageItem() = default;
    virtual uint32_t GetPackageProductId() const = 0;
};

// The dialogs the computer opens. The dialog library sets them; a command
// whose dialog is not set says so and changes nothing.
struct ComputerDialogs {
    // The computer's name (shown only) and host name (edited in place) under
    // the title; true on OK.
    std::function<bool(const std::wstring& title, const std::wstring& name, std::wstring& hostName)> hostName;
};

class CComputerNode : public CComputerGroupBase {
public:
    // Command ids of the computer's menu.
    static constexpr long kLogFilesCommand = 166;
    static constexpr long kResetErrorsCommand = 188;
    static constexpr long kReportCommand = 32858;
    static constexpr long kPermissionsCommand = 32906;
    static constexpr long kTriggerPullCommand = 32975;
    static constexpr long kAutoInstallCommand = 32983;
    // The view commands by view index 0 to 5.
    static constexpr long kViewCommands[] = {32852, 32916, 32909, 32797, 32816, 32885};

    CComputerNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, const std::wstring& hostName,
                  bool pullKind, bool virtualGroupMember);
    ~CComputerNode() override;

    static void SetDialogs(ComputerDialogs dialogs);
    // The view every computer (and product node) shows.
    static uint32_t GetCurrentView();

    bool IsPullKind() const { return m_pullKind; }
    int GetMenuID() const override { return 161; }
    std::vector<int> GetToolbarInfo() const override { return {452}; }
    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES) override { return S_OK; }
    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnRefresh(IConsole2* console) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnQueryPaste(IConsole2* console, CBaseNodeItem* source) override;
    HRESULT OnPaste(IConsole2* console, CBaseNodeItem* source) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) override;
    void OnFirstShow() override { m_viewManager.ClearCurrentView(nullptr); }
    bool UpdateStateIcon(IConsole2* console) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;

    bool OnNodeChanged(const CAsyncChangeRecord& change) override;
    bool OnNodeInfoUpdate(const CAsyncChangeRecord& change) override;
    bool OnNodeStatusUpdate(const CAsyncChangeRecord& change) override;
    bool OnNodeErrors(const CConfigTree& errors) override;
    bool OnNodeRemoved(const CAsyncChangeRecord& change) override;
    void LeaveTree() override;

    // The product children in the order they were made.
    std::vector<CProductNode*> GetProducts() const;
    CProductNode* FindProduct(uint32_t productId) const;
    // The state code and error level of the computer (product -1) or of one
    // of its products.
    void SetNodeState(int32_t code, uint32_t productId);
    void SetErrorLevel(int32_t level, uint32_t productId);

private:
    // Makes the children match the installed products.
    void BuildProducts(std::vector<uint32_t> productIds);
    // Builds the children again when one was made without its package name
    // and the repository knows the package now; true when it did.
    bool RebuildProductsIfNeeded();
    bool LoadProducts();
    // Marks the products with pending operations busy; only for a busy
    // computer (or when the state arriving is a busy one).
    void RefreshPendingOperations(bool busy = false);
    // Every view showing a product child or the computer selects it again.
    void UpdateViews();
    // The gate of the product views: whether the software query succeeds.
    bool SoftwareQuerySucceeds();
    void ListProducts(IConsole2* console);
    // The changes of kinds 2, 3, 4 and 28: children, data, errors, state.
    void TakeNodeChange(const CAsyncChangeRecord& change, bool takeData, bool hostName);
    IConsoleNameSpace2* NameSpace() const;

    // Takes every product child out (each goes once it runs nothing).
    void ReleaseProducts();
    void PurgeReleased();

    std::vector<std::unique_ptr<CProductNode>> m_products;
    // Product children that left the tree; they go once no node's code
    // runs any more.
    CRetiredNodes m_released;
    bool m_pullKind;
    // Products made while the repository did not know them.
    bool m_madeUnnamed = false;
    // Whether the last software query for the product list failed.
    bool m_softwareQueryFailed = false;
};

}  // namespace console
