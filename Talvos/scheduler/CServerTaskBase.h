#pragma once
// A task of the server itself (filed under no node): a run marks it
// started, does its work on a copy of its record and ends in SUCCESS or
// FAILURE; an exception is logged (at the subclass's level) and ends it in
// FAILURE.

#include "scheduler/CServerTaskScheduledObject.h"

#include "corlibw/Exception.h"

class IServerMaintenance;

class CServerTaskBase : public CServerTaskScheduledObject {
public:
    CServerTaskBase(const ServerTaskData& record, const CServerTaskEnvironment& environment);

    void Execute() override;

protected:
    // The work; true for SUCCESS.
    virtual bool Work(const ServerTaskData& record) = 0;
    // Called for an exception of the work (after the state is FAILURE).
    virtual void OnFailure(const ServerTaskData& record, const Exception& e);
    // The level at which a failure is logged.
    virtual int FailureLevel() const;
    // The server's maintenance work; throws "not available yet" without one.
    IServerMaintenance& Maintenance() const;
};
