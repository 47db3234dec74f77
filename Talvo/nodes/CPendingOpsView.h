#pragma once
// The pending operations of a computer or of every computer below a group,
// all products or one, as a result view.

#include "CPendingOpNode.h"
#include "CResultView.h"
#include "ProductViewSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

class CManagementCenter;

class CPendingOpsView : public CVekViewsBase, public INodeViewEntries {
public:
    static constexpr uint32_t kAllProducts = 0xFFFFFFFF;

    CPendingOpsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t productFilter);
    ~CPendingOpsView() override;

    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;
    // Code 5: the item of the removed operation (same operation and node id)
    // leaves the result list.
    void OnViewUpdate(IConsole2* console, LPARAM code, LONG_PTR data) override;
    // Selects the item of the pending-operation id.
    bool SelectEntry(uint32_t id, IConsole2* console) override;
    const std::vector<std::unique_ptr<CPendingOpNode>>& Items() const { return m_items; }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    std::vector<std::unique_ptr<CPendingOpNode>> m_items;
    CHelperNode* m_parent;
    uint32_t m_productFilter;
};
