#pragma once
// A node of the scope tree: inserts itself under a parent, knows whether
// its scope item went (the removed flag, one way), and asks every view to
// refresh it (UpdateAllViews with a data code: 0 its result item, 2 select
// it again where it is shown).

#include "CBaseNodeItem.h"

class CManagementCenter;

class CHelperNode : public CBaseNodeItem {
public:
    explicit CHelperNode(CManagementCenter* snapIn) : m_snapIn(snapIn) {}

    CManagementCenter* GetSnapIn() const { return m_snapIn; }
    bool IsRemovedNode() const { return m_removed; }
    HSCOPEITEM GetScopeItem() const { return m_scopeData.ID; }

    // Inserts the node's scope item (name asked back by callback) under the
    // parent item; its cookie is the node.
    HRESULT InsertInto(IConsoleNameSpace2* nameSpace, HSCOPEITEM parent, bool hasChildren);
    // Deletes the scope item with its children and sets the removed flag.
    HRESULT RemoveFromTree(IConsoleNameSpace2* nameSpace);
    HRESULT UpdateAllViews(IConsole2* console, LPARAM data, LONG_PTR hint);
    // Sets the children value of the scope item when it differs.
    void SetHasChildren(IConsoleNameSpace2* nameSpace, bool hasChildren);

protected:
    CManagementCenter* m_snapIn;
    bool m_removed = false;
};
