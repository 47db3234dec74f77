#pragma once
// What the service object and the served operations need of the task
// scheduler: start and stop its thread, read its tasks for the server and
// replace them by the server's. Tasks cross this interface as wire records.

#include "enterpriseH.h"

#include <vector>

class IAgentTaskScheduler {
public:
    virtual ~IAgentTaskScheduler() = default;

    virtual void Start() = 0;
    // Waits without a time limit for the scheduler's thread to end.
    virtual void Stop() = 0;
    // Appends the current tasks as wire records.
    virtual void GetTasks(std::vector<Task>& tasks) = 0;
    // Replaces every task by the given ones and saves them.
    virtual void SetTasks(const std::vector<Task>& tasks) = 0;
};
