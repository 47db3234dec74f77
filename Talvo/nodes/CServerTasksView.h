#pragma once
// A list of tasks as a result view: the server's own tasks (kind 0, the
// types 2, 3 and 4), a node's command tasks with the inherited ones
// (kind 1) or the server's import tasks (kind 3). An entity filter keeps
// only the tasks that act on that node. The computer and product nodes get
// theirs through the node view makers (InstallServerTasksViews).

#include "CResultView.h"
#include "CTaskNode.h"
#include "ProductViewSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

class CServerTasksView : public CVekViewsBase, public INodeViewEntries {
public:
    static constexpr uint32_t kAllEntities = 0xFFFFFFFF;

    CServerTasksView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, int32_t kind,
                     uint32_t entityFilter = kAllEntities);
    ~CServerTasksView() override;

    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;

    // Code 1 (a task changed; data the record) updates the task's item,
    // code 4 (a task removed; data its id) takes it out of the list.
    void OnViewUpdate(IConsole2* console, LPARAM code, LONG_PTR data) override;
    // Selects the item of the task id.
    bool SelectEntry(uint32_t id, IConsole2* console) override;

    int32_t Kind() const { return m_kind; }
    const std::vector<std::unique_ptr<CTaskNode>>& Items() const { return m_items; }
    CTaskNode* FindTask(uint32_t taskId) const;

private:
    // Items whose question or sheet runs go when it has closed.
    void Release(std::unique_ptr<CTaskNode> item);
    void PurgeReleased();

    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    CHelperNode* m_parent;
    int32_t m_kind;
    uint32_t m_entityFilter;
    std::vector<std::unique_ptr<CTaskNode>> m_items;
    std::vector<std::unique_ptr<CTaskNode>> m_released;
};

// Makes the computer and product nodes' server-task views from now on:
// kind 1 over the node, filtered by the product id (none for a computer).
void InstallServerTasksViews();
