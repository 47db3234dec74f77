#include "scheduler/CServerTaskScheduledObject.h"

CServerTaskScheduledObject::CServerTaskScheduledObject(uint32_t nodeId, const ServerTaskData& record,
                                                       const CServerTaskEnvironment& environment)
    : CVekTaskScheduledObject(std::make_shared<ServerTaskData>(record), environment.clock),
      m_nodeId(nodeId),
      m_environment(environment) {}

CServerTaskScheduledObject::~CServerTaskScheduledObject() = default;

void CServerTaskScheduledObject::Execute() { MarkStarted(); }

ServerTaskData CServerTaskScheduledObject::GetRecord() const {
    CriticalSectionLock lock(m_lock);
    return static_cast<const ServerTaskData&>(Record());
}

uint32_t CServerTaskScheduledObject::GetTaskId() const {
    CriticalSectionLock lock(m_lock);
    return Record().TaskID;
}

uint32_t CServerTaskScheduledObject::GetType() const {
    CriticalSectionLock lock(m_lock);
    return static_cast<const ServerTaskData&>(Record()).Type;
}

void CServerTaskScheduledObject::SetState(int32_t state) {
    CriticalSectionLock lock(m_lock);
    Record().State = state;
}
