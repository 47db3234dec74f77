#pragma once
// The module versions of one product (or of every product, product id
// 0xFFFFFFFF) on a computer as a result view.

#include "CProductInfoNode.h"
#include "CResultView.h"

#include <cstdint>
#include <memory>
#include <vector>

class CManagementCenter;

class CProductInfoView : public CVekViewsBase {
public:
    CProductInfoView(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId);
    ~CProductInfoView() override;

    bool InsertColumns(IConsole2* console) override;
    // The server's version records, one item each; false without a
    // connection or when the server's answer failed.
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;
    const std::vector<std::unique_ptr<CProductInfoNode>>& Items() const { return m_items; }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    uint32_t m_productId;
    std::vector<std::unique_ptr<CProductInfoNode>> m_items;
};
