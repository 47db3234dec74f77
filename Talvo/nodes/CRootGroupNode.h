#pragma once
// The root group (node id 0 of the server's tree, named as the server names
// it): a group whose properties open its group-information window.

#include "CGroupNode.h"

class CRootGroupNode : public console::CGroupNode {
public:
    CRootGroupNode(CManagementCenter* snapIn, const std::wstring& name);

    bool OnNodeInserted(const CAsyncChangeRecord& change) override;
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
