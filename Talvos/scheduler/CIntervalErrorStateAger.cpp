/*
 * Applies the configured maximum age of error states to the node container on a timer; the
 * interval is fixed at construction, while the age is read at each run.
 */
#include "scheduler/CIntervalErrorStateAger.h"

#include "nodes/CNodeContainer.h"

#include "service/CServerServiceConfig.h"

#include "corlibw/CKvLogger.h"

namespace {

// Negative values also fall back to the default: -5 gives 3600.
uint32_t CheckInterval(const CServerServiceConfig& config) {
    const int32_t seconds = config.GetAutoRemoveErrorStatesCheckInterval();
    return seconds > 0 ? static_cast<uint32_t>(seconds) : CIntervalErrorStateAger::kDefaultInterval;
}

}  // namespace

CIntervalErrorStateAger::CIntervalErrorStateAger(CNodeContainer& nodes, const CServerServiceConfig& config,
                                                 ISchedulerClock* clock)
    : CIntervalObjectBase(CheckInterval(config), clock), m_nodes(nodes), m_config(config) {}

void CIntervalErrorStateAger::Execute() {
    const int32_t maxAge = m_config.GetAutoRemoveErrorStatesMaxAge();
    // Tested before the cast below, which would turn -1 into 4294967295.
    if (maxAge <= 0) {
        KVLOG(KvLogWarning, L"autoremove_errorstates_maxage (server.general) is not a positive number of seconds; "
                            L"no error states are removed.");
        return;
    }
    m_nodes.AgeErrorStates(static_cast<uint32_t>(maxAge));
}
