#pragma once
// A server task as the scheduler holds it: the task's schedule with its full
// record (ServerTaskData) and the node it is filed under. A run works on a
// copy of the record and writes State and TaskLastRun back, so the record's
// lock is never held across the work.

#include "scheduler/CServerTaskEnvironment.h"
#include "scheduler/CVekTaskScheduledObject.h"

#include "sessions/ServerTaskRecords.h"

#include <cstdint>

class CServerTaskScheduledObject : public CVekTaskScheduledObject {
public:
    CServerTaskScheduledObject(uint32_t nodeId, const ServerTaskData& record,
                               const CServerTaskEnvironment& environment);
    ~CServerTaskScheduledObject() override;

    void Execute() override;

    uint32_t GetNodeId() const { return m_nodeId; }
    // A copy of the record, under the task's lock.
    ServerTaskData GetRecord() const;
    uint32_t GetTaskId() const;
    uint32_t GetType() const;
    void SetState(int32_t state);

protected:
    const CServerTaskEnvironment& Environment() const { return m_environment; }

private:
    uint32_t m_nodeId;
    const CServerTaskEnvironment& m_environment;
};
