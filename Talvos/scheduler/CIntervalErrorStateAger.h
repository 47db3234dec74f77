#pragma once
// Drops old error states from every computer: runs every
// autoremove_errorstates_check_interval seconds (3600 when missing or 0) and
// at each run reads autoremove_errorstates_maxage afresh. A maximum age that
// is missing, not a number, 0 or less skips the run with a warning: it
// would drop every error state of every computer.

#include "scheduler/CIntervalObjectBase.h"

class CNodeContainer;
class CServerServiceConfig;

class CIntervalErrorStateAger : public CIntervalObjectBase {
public:
    static constexpr uint32_t kDefaultInterval = 3600;

    CIntervalErrorStateAger(CNodeContainer& nodes, const CServerServiceConfig& config,
                            ISchedulerClock* clock = nullptr);

    void Execute() override;

private:
    CNodeContainer& m_nodes;
    const CServerServiceConfig& m_config;
};
