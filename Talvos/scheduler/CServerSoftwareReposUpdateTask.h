#pragma once
// Updates every package of the software repository from the update mirror.

#include "scheduler/CServerTaskBase.h"

class CServerSoftwareReposUpdateTask : public CServerTaskBase {
public:
    using CServerTaskBase::CServerTaskBase;

protected:
    bool Work(const ServerTaskData& record) override;
    int FailureLevel() const override;
};
