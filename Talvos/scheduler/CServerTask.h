#pragma once
// A node task: at each run, its command goes to every computer below its
// node that has the task's product. Computers whose agent runs tasks itself
// (revision 2 or more) get nothing on schedule; on a run by hand, one in
// pull mode gets a pending command, any other one a job.

#include "scheduler/CServerTaskScheduledObject.h"

class CServerTask : public CServerTaskScheduledObject {
public:
    CServerTask(uint32_t nodeId, const ServerTaskData& record, const CServerTaskEnvironment& environment);

    void Execute() override;
};
