#pragma once
// The periodic work that keeps time-dependent virtual groups current (the
// agent-notification filter changes its answer with the clock alone): every
// interval, the handler re-evaluates those groups.
//
// The interval is "filtering_groups_refresh_interval" of server.general in
// seconds; 3600 when it is 0 or absent.

#include "scheduler/CIntervalObjectBase.h"

#include <cstdint>

class CServerServiceConfig;
class CVirtualGroupsHandler;

class CIntervalVirtualGroupChecker : public CIntervalObjectBase {
public:
    static constexpr uint32_t kDefaultIntervalSeconds = 3600;

    // handler null: the server's registered handler at each run.
    CIntervalVirtualGroupChecker(const CServerServiceConfig* config, CVirtualGroupsHandler* handler = nullptr,
                                 ISchedulerClock* clock = nullptr);
    ~CIntervalVirtualGroupChecker() override;

    // One run: re-evaluates the time-dependent groups.
    void Execute() override;

private:
    CVirtualGroupsHandler* m_handler;
};
