#pragma once
// Updates the package TaskSoftwareID from the update mirror; an updated
// package is taken over by the repository once more.

#include "scheduler/CServerTaskBase.h"

class CServerSoftwarePackageUpdateTask : public CServerTaskBase {
public:
    using CServerTaskBase::CServerTaskBase;

protected:
    bool Work(const ServerTaskData& record) override;
};
