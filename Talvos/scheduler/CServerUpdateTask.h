#pragma once
// Checks for a server update and tells the consoles once (until the
// notified list is emptied).

#include "scheduler/CServerTaskBase.h"

#include <cstdint>

class CServerUpdateTask : public CServerTaskBase {
public:
    using CServerTaskBase::CServerTaskBase;

    // The process-wide list of components whose update was announced.
    static bool MarkNotified(uint32_t component);
    static void ResetNotified();

protected:
    bool Work(const ServerTaskData& record) override;
};
