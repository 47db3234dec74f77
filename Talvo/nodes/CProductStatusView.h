#pragma once
// The module status of one product on a computer as a result view, in its
// live form (the computer is online with its agent) or its stored form; the
// form changes only the column titles.

#include "CProductStatusNode.h"
#include "CResultView.h"

#include <cstdint>
#include <memory>
#include <vector>

class CManagementCenter;

class CProductStatusView : public CVekViewsBase {
public:
    CProductStatusView(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, bool live);
    ~CProductStatusView() override;

    bool IsLive() const { return m_live; }
    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;
    const std::vector<std::unique_ptr<CProductStatusNode>>& Items() const { return m_items; }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    uint32_t m_productId;
    bool m_live;
    std::vector<std::unique_ptr<CProductStatusNode>> m_items;
};
