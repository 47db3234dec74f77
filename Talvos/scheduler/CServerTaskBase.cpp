/*
 * Frames the run of a server task: the subclass supplies Work, and its result or exception decides
 * the final state. Subclasses can change the reaction to a failure through OnFailure, or just its
 * log level through FailureLevel.
 */
#include "scheduler/CServerTaskBase.h"

#include "scheduler/IServerMaintenance.h"

#include "corlibw/CKvLogger.h"

CServerTaskBase::CServerTaskBase(const ServerTaskData& record, const CServerTaskEnvironment& environment)
    : CServerTaskScheduledObject(kServerTaskNoNode, record, environment) {}

void CServerTaskBase::Execute() {
    MarkStarted();
    const ServerTaskData record = GetRecord();
    try {
        SetState(Work(record) ? kStateSuccess : kStateFailure);
    } catch (const Exception& e) {
        // Set before OnFailure, so the state is already final if an override throws.
        SetState(kStateFailure);
        OnFailure(record, e);
    }
}

void CServerTaskBase::OnFailure(const ServerTaskData& record, const Exception& e) {
    KVLOG(FailureLevel(),
          L"The server task \"" << record.TaskName << L"\" (id " << record.TaskID << L") failed: " << e.text());
}

int CServerTaskBase::FailureLevel() const { return KvLogWarning; }

IServerMaintenance& CServerTaskBase::Maintenance() const {
    // Thrown inside Work, this is caught by Execute and becomes an ordinary failed run.
    if (!Environment().maintenance) throw Exception(L"The server's update and import work is not available yet.", -1);
    return *Environment().maintenance;
}
