#pragma once
// The table of server tasks: every task by the node it is filed under
// (server-level tasks under 0xFFFFFFFF), stored in "ServerTasks.xml" and
// handed to the scheduler as a scheduled object.
//
// Lock order: node tree, then this table, then the scheduler. The table
// calls the node tree only with its own lock released, and stops a task
// (RemoveObject waits for a run to end) only after it has left the table.

#include "scheduler/CServerTaskEnvironment.h"

#include "nodes/IServerTaskSource.h"

#include "service/CKvCriticalSection.h"

#include "sessions/ServerTaskRecords.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CServerTaskScheduledObject;

class CServerTasks : public IServerTaskSource {
public:
    static constexpr uint32_t kFirstTaskId = 10000;

    // The environment's scheduler runs the tasks; path: the task file.
    CServerTasks(const CServerTaskEnvironment& environment, std::wstring path);
    // Takes every task out of the scheduler (nothing is saved).
    ~CServerTasks() override;

    CServerTasks(const CServerTasks&) = delete;
    CServerTasks& operator=(const CServerTasks&) = delete;

    // Reads the file when it exists. A file that breaks the format is
    // reported (message 7286 with the path) and moved aside as
    // "<path>.damaged"; the tasks read before the bad element stay. False
    // then.
    bool Load();
    // Writes the whole file anew (atomically).
    void Save();

    // Adds a task of the type (1-5) for the node; taskId 0xFFFFFFFF draws
    // the next free id. Throws for another type or when no id is left. The
    // task's id.
    uint32_t AddTask(uint32_t type, uint32_t nodeId, const ServerTaskData& record,
                     const ImportTaskParameters* importParameters, uint32_t taskId);
    // AddTask under no node.
    uint32_t CreateTask(uint32_t type, const ServerTaskData& record, const ImportTaskParameters* importParameters,
                        uint32_t taskId);
    // Replaces the task (same id, type and import settings); 7080 when the
    // node has no such task. A returned empty password keeps the stored one.
    void ModifyTask(uint32_t nodeId, uint32_t taskId, const ServerTaskData& record);
    // 7659 when the node has no such task.
    void DeleteTask(uint32_t nodeId, uint32_t taskId);
    // Sets the run-now flag of the task with that id (whatever its node);
    // false when there is none.
    bool RunTaskNow(uint32_t nodeId, uint32_t taskId);
    // Removes the tasks of the nodes (their subtrees are in the list, as the
    // node tree collects them before it deletes); saves when any went.
    void DeleteTasksOfSubtree(const std::vector<uint32_t>& nodeIds);

    void GetNodeTasks(uint32_t nodeId, ServerTaskList& out) override;
    void GetTasksOfType(uint32_t type, ServerTaskList& out);
    // Files a task read from the file (no save, no node change).
    void LoadTask(uint32_t nodeId, const ServerTaskData& record);

    const std::wstring& GetPath() const { return m_path; }
    uint32_t GetNextTaskId();

private:
    using TaskMap = std::multimap<uint32_t, CServerTaskScheduledObject*>;

    CServerTaskScheduledObject* MakeTask(uint32_t type, uint32_t nodeId, const ServerTaskData& record,
                                         const ImportTaskParameters* importParameters);
    uint32_t DrawTaskId();
    TaskMap::iterator FindTask(uint32_t nodeId, uint32_t taskId);
    void Unschedule(CServerTaskScheduledObject* task);
    void AfterNodeTaskChange(uint32_t nodeId, bool nodeTask);

    CServerTaskEnvironment m_environment;
    std::wstring m_path;
    KV_CRITICAL_SECTION m_lock;
    TaskMap m_tasks;
    uint64_t m_nextTaskId = kFirstTaskId;
};
