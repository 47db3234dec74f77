#pragma once
// The console operations on server tasks.

#include "WireHandlers.h"

class CTaskOperations : public virtual WireHandlers {
public:
    ~CTaskOperations() override = default;

    int GetTasks(struct soap* soap, int taskType, ExtTaskArrayResponse& result) override;
    int AddTask(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareNodeID, Task cNewTask,
                bool bIsServerOrAgentTask, struct empty* out) override;
    int ModifyTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID, Task cNewTaskData,
                   struct empty* out) override;
    int DeleteTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID, bool bIsServerOrAgentTask,
                   struct empty* out) override;
    int ExecuteTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID, struct empty* out) override;
    int AddServerCheckUpdateTask(struct soap* soap, Task* cNewTask, struct empty* out) override;
    int AddSWReposUpdateTask(struct soap* soap, Task* cNewTask, struct empty* out) override;
    int AddSWReposProductUpdateTask(struct soap* soap, Task* cNewTask, unsigned int ulSoftwareNodeID,
                                    struct empty* out) override;
    int AddImportTask(struct soap* soap, Task* cNewTask, struct SoapImportConfig* importConfig,
                      struct empty* out) override;
};
