/*
 * Asks the virtual groups handler to re-evaluate on a timer; the interval is read once, at
 * construction, and the handler is used but not owned.
 */
#include "scheduler/CIntervalVirtualGroupChecker.h"

#include "nodes/CVirtualGroupsHandler.h"

#include "corlibw/CKvLogger.h"
#include "service/CServerServiceConfig.h"

namespace {

// A null config counts as 0 and so gives the default, as does a negative value.
uint32_t RefreshInterval(const CServerServiceConfig* config) {
    const int32_t seconds = config ? config->GetFilteringGroupsRefreshInterval() : 0;
    return seconds > 0 ? static_cast<uint32_t>(seconds) : CIntervalVirtualGroupChecker::kDefaultIntervalSeconds;
}

}  // namespace

CIntervalVirtualGroupChecker::CIntervalVirtualGroupChecker(const CServerServiceConfig* config,
                                                           CVirtualGroupsHandler* handler, ISchedulerClock* clock)
    : CIntervalObjectBase(RefreshInterval(config), clock), m_handler(handler) {}

CIntervalVirtualGroupChecker::~CIntervalVirtualGroupChecker() = default;

void CIntervalVirtualGroupChecker::Execute() {
    // Looked up at each run, so a handler registered after construction is found; until then a run
    // does nothing.
    CVirtualGroupsHandler* handler = m_handler ? m_handler : GetVirtualGroupsHandler();
    if (!handler) return;
    try {
        handler->ReevaluateTimeDependent();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The virtual groups could not be re-evaluated: " << e.what());
    }
}
