#pragma once
// The error states of a node as a result view: the columns and the items
// come from the error-state item maker (by default the error-state node's),
// the entries from the server.

#include "CHelperNode.h"
#include "CResultView.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class CManagementCenter;

// Makes the error-state columns and items; the items it makes go into the
// view's list, which owns them. False when the console refused an item (the
// items after it are not made).
class IErrorStateItemMaker {
public:
    virtual ~IErrorStateItemMaker() = default;
    virtual bool InsertColumns(IConsole2* console) = 0;
    virtual bool MakeItems(CManagementCenter* snapIn, IConsole2* console, const std::vector<CErrorStateRecord>& records,
                           std::vector<std::unique_ptr<CHelperNode>>& shownItems, CHelperNode* parent) = 0;
};

class CErrorStateView : public CVekViewsBase {
public:
    // Without a maker the error-state node's maker is used.
    CErrorStateView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t filter,
                    IErrorStateItemMaker* maker = nullptr);
    ~CErrorStateView() override;

    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;
    size_t ShownCount() const { return m_shown.size(); }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    std::vector<std::unique_ptr<CHelperNode>> m_shown;
    CHelperNode* m_parent;
    uint32_t m_filter;
    IErrorStateItemMaker* m_maker;
};
