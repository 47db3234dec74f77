#pragma once
// The events view of a computer node (every product) or of a product node
// (that product only): the event columns and the computer's events, asked
// of the server at every fill.

#include "CEventNode.h"
#include "CResultView.h"

#include <cstdint>
#include <memory>
#include <vector>

class CManagementCenter;
class CHelperNode;

class CEventsView : public CVekViewsBase {
public:
    static constexpr uint32_t kAllProducts = 0xFFFFFFFF;

    CEventsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t productFilter);
    ~CEventsView() override;

    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;
    // The view update of deleted events (the parent passes it on): the
    // first shown item of each id leaves the console's list.
    void OnEventsDeleted(IConsole2* console, const std::vector<uint32_t>& eventIds);
    size_t ShownCount() const { return m_shown.size(); }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    std::vector<std::unique_ptr<CEventNode>> m_shown;
    CHelperNode* m_parent;
    uint32_t m_productFilter;
};

// Makes the computer and product nodes' events views from now on: the
// computer's events, of every product or of the product node's product.
void InstallEventsViews();
