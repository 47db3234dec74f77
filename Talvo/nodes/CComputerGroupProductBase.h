#pragma once
// The shared base of computers, groups and the product nodes below a
// computer: the node verbs of the context-menu manager, the node's result
// views, and the state of the menu entries and toolbar buttons that depends
// on the node's error level and on the user's node permissions over the
// nodes a command acts on.

#include "CHelperNode.h"
#include "CNodeContextMenuManager.h"
#include "CViewManager.h"

#include <cstdint>
#include <string>
#include <vector>

class CServerConnection;

class CComputerGroupProductBase : public CHelperNode {
public:
    // Node permissions that gate entries of the context menu and toolbar.
    static constexpr const wchar_t* kReports = L"REPORTS";
    static constexpr const wchar_t* kPermissions = L"PERMISSIONS";
    static constexpr const wchar_t* kServerTasks = L"SERVERTASKS";
    static constexpr const wchar_t* kInstallProducts = L"INSTALL_PRODUCTS";
    static constexpr const wchar_t* kDeployAgents = L"DEPLOY_AGENTS";
    static constexpr const wchar_t* kUninstallAgents = L"UNINSTALL_AGENTS";
    static constexpr const wchar_t* kUninstallProducts = L"UNINSTALL_PRODUCTS";

    CComputerGroupProductBase(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind, bool virtualGroupMember);

    // The node ids a command acts on (the node's own id here).
    virtual void GetSelectedNodeIds(std::vector<uint32_t>& nodeIds);
    // Sets the images from the node's state and writes them to the tree.
    virtual bool UpdateStateIcon(IConsole2* console);

    // Greys the entries whose condition fails (error level, permissions,
    // multi-selection); entries it does not know keep their flags.
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    // From the menu state: enabled unless greyed or hidden, pressed when
    // checked; false for every other state.
    bool UpdateToolbarButton(long commandId, MMC_BUTTON_STATE state) override;

    // Data 5 (a pending operation was deleted, the hint its record): the
    // current view takes its item out when it is the pending-operations
    // list; other data as for every node.
    void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) override;

    // Whether the user holds the node permission on every node of
    // GetSelectedNodeIds; false without a connection or without ids.
    bool HasPermission(const std::wstring& permission);

    CNodeContextMenuManager& GetContextMenuManager() { return m_contextMenuManager; }
    CViewManager& GetViewManager() { return m_viewManager; }
    // The logged-in connection of the root node, else null.
    CServerConnection* Connection() const;

protected:
    // Hands a view change to the list of the view now shown (`shownView`):
    // task changes (1, 4) to the task list of view 4, deleted events (3, the
    // hint their ids) to the events list of view 3, a deleted pending
    // operation (5) to the list of view 5.
    void PassViewUpdateToShownList(IConsole2* console, LPARAM data, LONG_PTR hint, uint32_t shownView);

    CNodeContextMenuManager m_contextMenuManager;
    CViewManager m_viewManager;
};
