#pragma once
// The periodic work that keeps time-dependent virtual groups current (the
// agent-notification filter changes its answer with the clock alone): every
// interval, the handler re-evaluates those groups.
//
// The interval is "filtering_groups_refresh_interval" of server.general in
// seconds; 3600 when it is 0 or absent. The start offset is 0. The scheduler
// runs Execute once per interval.

#include <cstdint>

class CServerServiceConfig;
class CVirtualGroupsHandler;

class CIntervalVirtualGroupChecker {
public:
    static constexpr uint32_t kDefaultIntervalSeconds = 3600;

    // handler null: the server's registered handler at each run.
    CIntervalVirtualGroupChecker(const CServerServiceConfig* config, CVirtualGroupsHandler* handler = nullptr);
    virtual ~CIntervalVirtualGroupChecker();

    uint32_t GetInterval() const { return m_interval; }
    uint32_t GetStartOffset() const { return 0; }
    // One run: re-evaluates the time-dependent groups.
    virtual void Execute();

private:
    uint32_t m_interval;
    CVirtualGroupsHandler* m_handler;
};
