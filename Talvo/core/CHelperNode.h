#pragma once
// A node of the scope tree (and the base of most result items): its state
// icon, how many views show it and which node each view shows (the
// shown-node map), the removed flag (set once its scope item went), the
// view-change protocol (UpdateAllViews with a data code: 0 its result item,
// 2 select it again where it is shown) and helpers that drive the scope tree
// and the result list for one node.
//
// A node may leave the tree while code of its own is on the stack: a server
// change that arrives while one of its handlers waits for the server or
// shows a dialog. Every notification, command, menu and toolbar call of a
// node runs inside a NodeBusyScope; an owner hands a child that left the tree to
// its CRetiredNodes, which marks it removed and destroys it only once no
// node's handler is on the stack any more, in a task queued to the
// user-interface thread (outside the notification that removed it).

#include "CBaseNodeItem.h"
#include "CNodeIconHelper.h"

#include <memory>
#include <vector>

class CManagementCenter;
class CKvResultViewerBase;

class CHelperNode : public CBaseNodeItem {
public:
    explicit CHelperNode(CManagementCenter* snapIn, int32_t iconKind = 12);
    ~CHelperNode() override;

    // Data 2 reselects the node in a view that shows it.
    virtual void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint);
    // Data 0 refreshes the node's result item image in that view (true);
    // other data goes to OnViewUpdate (false).
    virtual bool HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint);
    virtual CKvResultViewerBase* GetResultViewer() { return nullptr; }
    // Runs when a view shows the node while no view showed it.
    virtual void OnFirstShow() {}

    HRESULT GetResultPaneInfo(RESULTDATAITEM* item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) override;

    // The entry points of the host, each inside a NodeBusyScope.
    HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, IComponentData* componentData,
                   IComponent* component, DATA_OBJECT_TYPES type, IConsole2* console) override;
    HRESULT Command(long commandId, DATA_OBJECT_TYPES type) override;
    HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) override;
    HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap& toolbars,
                             MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, DATA_OBJECT_TYPES type) override;

    // Holds the node busy for as long as it lives: a handler, a dialog or a
    // question of the node. While any scope lives no retired node is
    // destroyed. The scope never touches the node again once made, so an
    // owner that frees the node regardless cannot make it write freed
    // memory.
    class NodeBusyScope {
    public:
        explicit NodeBusyScope(CHelperNode& node);
        ~NodeBusyScope();
        NodeBusyScope(const NodeBusyScope&) = delete;
        NodeBusyScope& operator=(const NodeBusyScope&) = delete;

    private:
        std::shared_ptr<int> m_count;
    };
    // Whether a scope of the node lives.
    bool IsBusyNode() const { return m_busy && *m_busy > 0; }
    // Whether a scope of any node lives (some handler is on the stack).
    static bool AnyNodeBusy();

    CManagementCenter* GetSnapIn() const { return m_snapIn; }
    CNodeIconHelper& StateIcon() { return m_stateIcon; }
    int32_t GetShowCount() const { return m_showCount; }
    bool IsRemovedNode() const { return m_removed; }
    void MarkRemoved() { m_removed = true; }
    void ClearRemoved() { m_removed = false; }
    HSCOPEITEM GetScopeItem() const { return m_scopeData.ID; }

    // The node a view shows at present, else null; the console of the most
    // recent show.
    static CHelperNode* ShownNode(IConsole2* console);
    static IConsole2* GetLastShownConsole();
    bool IsShownIn(IConsole2* console) const { return ShownNode(console) == this; }

    // Inserts the node's scope item (name asked back by callback) under the
    // parent item; its cookie is the node.
    HRESULT InsertInto(IConsoleNameSpace2* nameSpace, HSCOPEITEM parent, bool hasChildren);
    // Deletes the scope item with its children; on success refreshes the
    // parent's children value and sets the removed flag.
    HRESULT RemoveFromTree(IConsoleNameSpace2* nameSpace);
    HRESULT UpdateAllViews(IConsole2* console, LPARAM data, LONG_PTR hint);
    // Every view refreshes the node's result item (data 0).
    bool UpdateAllViewsOfResult(IConsole2* console);
    void SelectInConsole(IConsole2* console);
    void ClearResultList(IConsole2* console);
    bool HasBeenExpanded(IConsoleNameSpace2* nameSpace) const;
    bool UpdateScopeItem(IConsoleNameSpace2* nameSpace);
    // Sets the children value of the scope item when it differs.
    void SetHasChildren(IConsoleNameSpace2* nameSpace, bool hasChildren);
    // Writes children 0 for the item (0: the node's own) when it has none.
    void RefreshHasChildren(IConsoleNameSpace2* nameSpace, HSCOPEITEM item = 0);
    // Through the view when one is given, else through the name space.
    void Expand(IConsole2* console);
    void ExpandSubtree();
    void SelectResultItem(IConsole2* console, bool select);
    // The item of the parent scope item, or null.
    CBaseNodeItem* GetParentNode(HSCOPEITEM* parent = nullptr) const;

protected:
    CManagementCenter* m_snapIn;
    CNodeIconHelper m_stateIcon;
    int32_t m_showCount = 0;
    bool m_removed = false;

private:
    void ExpandBelow(IConsoleNameSpace2* nameSpace, HSCOPEITEM item);

    // The count of the node's scopes; made with the first scope.
    std::shared_ptr<int> m_busy;
};

// The children an owner took out of its lists after they left the tree.
// Each is marked removed at once and destroyed once no node's handler is on
// the stack, by a task queued to the user-interface thread. Without a
// console to queue it to, the nodes stay until Purge or the holder goes.
class CRetiredNodes {
public:
    CRetiredNodes();
    ~CRetiredNodes();
    CRetiredNodes(const CRetiredNodes&) = delete;
    CRetiredNodes& operator=(const CRetiredNodes&) = delete;

    void Retire(std::unique_ptr<CHelperNode> node);
    // Destroys the nodes held, unless a node's handler is on the stack.
    void Purge();
    // Destroys every node held (for the owner's own end).
    void Clear();
    size_t Count() const { return m_nodes.size(); }
    // The nodes all holders keep.
    static size_t TotalCount();
    // Queues one purge of every holder to the user-interface thread.
    static void SchedulePurge();

private:
    std::vector<std::unique_ptr<CHelperNode>> m_nodes;
};
