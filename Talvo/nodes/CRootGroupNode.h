#pragma once
// The root group (node id 0 of the server's tree, named as the server names
// it). It takes the changes of its id: a node inserted below it or a new
// name; each marks that it has children or renames it and refreshes its
// views. Its children and commands come with the group nodes.

#include "CHelperNode.h"
#include "CIDNode.h"

class CRootGroupNode : public CHelperNode, public CIDNode {
public:
    CRootGroupNode(CManagementCenter* snapIn, const std::wstring& name);
    int GetMenuID() const override { return 152; }
    bool IsRemoved() const override { return m_removed; }

    bool OnNodeInserted(const CAsyncChangeRecord& change) override;
    bool OnNodeChanged(const CAsyncChangeRecord& change) override;
    bool SetNodeName(const std::wstring& name) override;
    // Selected, it offers its properties: the group-information window.
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;

    // How many insertions reached the node.
    int InsertedCount() const { return m_inserted; }

private:
    int m_inserted = 0;
};
