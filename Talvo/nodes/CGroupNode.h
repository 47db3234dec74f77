#pragma once
// A group of the server's node tree: the root group (id 0), an ordinary
// group (kind 1) or a virtual group (kinds 4 and 5). Expanded, it loads its
// child groups and computers from the server; the server's changes insert
// and remove children. It is the target of the tree's editing (new groups
// and computers, virtual groups, delete, move by paste and drop) and shows
// one of five views, chosen for all groups at once: error states, server
// tasks, pending operations, its members (computer columns; virtual-group
// columns for kind 5) and, on the root group, the import tasks.

#include "CComputerGroupBase.h"
#include "ConsoleRecords.h"
#include "StateListJump.h"
#include "TaskSchedule.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ConsoleNodeRecord;
class CServerConnection;

namespace console {

class CComputerNode;
class CGroupNode;

// The dialogs the group's commands open. The dialog library sets them; a
// command whose dialog is not set says so and changes nothing.
struct GroupNodeDialogs {
    // The name of a new group; true on OK.
    std::function<bool(std::wstring& name)> newGroup;
    // Display name and host name of a new computer; true on OK.
    std::function<bool(std::wstring& name, std::wstring& hostName)> newComputer;
    // The group's IP filter (the dialog reads and stores it itself).
    std::function<void(CServerConnection& connection, uint32_t groupId)> ipFilter;
    // The computer search below the group (modal; it selects the matches).
    std::function<void(CServerConnection& connection, CGroupNode& group)> search;
    // The virtual-groups wizard over the settings (filled in place); true
    // when it ended with Finish. Editing shows the page of the filter
    // alone; otherwise the wizard starts on its first page with the values
    // given (those of a refused group when it opens again). The product
    // filter chooses among the packages of the software repository.
    std::function<bool(VirtualGroupFilterInfo& settings, const std::wstring& title, bool edit,
                       const std::vector<CSoftwarePackageInfo>& packages)>
        virtualGroups;
    // The import wizard.
    std::function<void(CServerConnection& connection)> importWizard;
    // The import wizard in its task mode (directory service only): the
    // import settings; true on Finish. The task's schedule comes from the
    // shared dialogs' import-task schedule.
    std::function<bool(CServerConnection& connection, CImportSettingsRecord& settings)> importTaskWizard;
};

class CGroupNode : public CComputerGroupBase, public ITaskListOwner, public IStateListJumpTarget {
public:
    // Command ids of the shared commands in the group's menu.
    static constexpr long kResetErrorsCommand = 189;
    static constexpr long kReportCommand = 32858;
    static constexpr long kPermissionsCommand = 32905;
    static constexpr long kTriggerPullCommand = 32975;
    static constexpr long kAutoInstallCommand = 32982;

    // The views of a group by index.
    enum View : uint32_t {
        kErrorStatesView = 0,
        kServerTasksView = 1,
        kPendingOpsView = 2,
        kMembersView = 3,
        kImportView = 4,
    };

    CGroupNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, int32_t groupKind);
    ~CGroupNode() override;

    static void SetDialogs(GroupNodeDialogs dialogs);
    // The view every group shows (one for the console).
    static uint32_t CurrentView();
    static void SetCurrentView(uint32_t view);

    int32_t GetGroupKind() const { return m_groupKind; }
    bool IsRootGroup() const { return GetNodeId() == 0; }
    bool ShowsImportView() const { return m_importView; }
    int GetMenuID() const override { return 152; }
    std::vector<int> GetToolbarInfo() const override;

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    HRESULT OnRefresh(IConsole2* console) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    HRESULT OnPaste(IConsole2* console, CBaseNodeItem* source) override;
    HRESULT OnPasteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    HRESULT OnQueryPaste(IConsole2* console, CBaseNodeItem* source) override;
    HRESULT OnQueryPasteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;
    void OnFirstShow() override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    // Data 1 and 4 (a server task changed or went) reach the task list
    // shown, data 5 (a pending operation went) the pending operations;
    // other data as for every node.
    void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) override;

    // A task the members inherit from this group: the group shows its task
    // list and selects the task there.
    bool ShowTask(uint32_t taskId, IConsole2* console) override;
    // An entry of the group's error-state or pending-operation list opens
    // its computer (its product node when shown) in the matching view and
    // selects the entry there; an entry of the group itself does nothing.
    void JumpToErrorState(const CErrorStateRecord& record) override;
    void JumpToPendingOp(const CPendingOpRecord& record) override;

    bool OnNodeInserted(const CAsyncChangeRecord& change) override;
    bool OnNodeChanged(const CAsyncChangeRecord& change) override;
    bool OnNodeRemoved(const CAsyncChangeRecord& change) override;
    bool OnNodeErrors(const CConfigTree& errors) override;
    bool DeleteChildNodes() override;
    void LeaveTree() override;

    // The children from the server; false without a connection or when the
    // server's answer failed.
    bool LoadChildren(IConsole2* console);
    // The children in insertion order.
    std::vector<CComputerGroupBase*> GetChildren() const;
    // The child (or grandchild, through groups not removed) that is this
    // node object; depth first. Null when none.
    CComputerGroupBase* FindChild(const CBaseNodeItem* node) const;
    // The child computer of that id, else null.
    CComputerNode* FindChildComputer(uint32_t nodeId) const;
    // Hands a child that left the tree over for destruction (it may still be
    // running code of its own; it goes once no node's code runs any more).
    void ReleaseChild(CComputerGroupBase* child);
    // Opens the node a result item of the group's views belongs to: found
    // by id through the root, expanded and selected in the console. An item
    // of the group itself does nothing. False when the node is not found.
    bool GotoNode(IConsole2* console, uint32_t nodeId);
    // As GotoNode, with the computers' view set first (the product node of
    // the product id selected when the computer has one); returns the node
    // selected, null when none.
    CHelperNode* GotoNodeView(IConsole2* console, uint32_t nodeId, uint32_t productId, uint32_t computerView);

    // The timing run of the computer children's icons and states (a
    // diagnostic: it shows every computer as undetermined and then as
    // reachable, whatever their real state, so no menu offers it).
    void RunTimingRun();

private:
    bool AddChild(const ConsoleNodeRecord& record, const CConfigTree* data);
    void PurgeReleased();
    bool MayBrowseVirtualGroups() const;
    bool HasUserRight(const wchar_t* right) const;
    void SwitchView(uint32_t view, bool importView);
    // Drops browsed network entries into the group (the paste of entries);
    // nodesLeftOut: tree nodes of the same selection, not sent.
    HRESULT DropNetworkEntries(CServerConnection& connection, const std::vector<uint32_t>& entryIds,
                               size_t nodesLeftOut);
    // Whether the item is this group's parent or an ancestor of it.
    bool IsAncestor(const CBaseNodeItem* item) const;
    void RegisterViews();

    void NewGroup();
    void NewComputer();
    void NewVirtualGroup();
    void EditIpFilter();
    void Search();
    void ImportWizard();
    void ImportTask();
    void EditVirtualGroup();
    bool RunVirtualGroupsWizard(VirtualGroupFilterInfo& settings, bool edit);

    int32_t m_groupKind;
    bool m_importView = false;
    bool m_keepViewOnFirstShow = false;
    std::vector<std::unique_ptr<CComputerGroupBase>> m_children;
    CRetiredNodes m_released;
};

// A node of the tree leaves it: its scope item goes, it is taken out of the
// registry, and its parent group releases it.
void RemoveNodeFromGroup(CComputerGroupBase& node);

}  // namespace console
