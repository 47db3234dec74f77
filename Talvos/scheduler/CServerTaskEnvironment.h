#pragma once
// What a server task needs besides its record: the scheduler that runs it,
// the node tree, the clock, the job executor its jobs go to and the server's
// maintenance work. Owned by the task table; every task refers to it.

#include "scheduler/ISchedulerClock.h"

class CJobExecutor;
class CNodeContainer;
class CScheduler;
class IServerMaintenance;

struct CServerTaskEnvironment {
    CScheduler* scheduler = nullptr;
    CNodeContainer* nodes = nullptr;
    ISchedulerClock* clock = nullptr;  // null: the system's
    CJobExecutor* jobExecutor = nullptr;
    IServerMaintenance* maintenance = nullptr;
};
