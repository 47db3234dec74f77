#pragma once
// A node of the scope tree (and the base of most result items): its state
// icon, how many views show it and which node each view shows (the
// shown-node map), the removed flag (set once its scope item went), the
// view-change protocol (UpdateAllViews with a data code: 0 its result item,
// 2 select it again where it is shown) and helpers that drive the scope tree
// and the result list for one node.

#include "CBaseNodeItem.h"
#include "CNodeIconHelper.h"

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
};
