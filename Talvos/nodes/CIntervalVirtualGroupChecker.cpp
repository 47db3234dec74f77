/*
 * Works out the run interval once at construction, and on each run passes the work to the handler,
 * catching standard exceptions so that a failed run is only logged.
 */
#include "nodes/CIntervalVirtualGroupChecker.h"

#include "nodes/CVirtualGroupsHandler.h"

#include "corlibw/CKvLogger.h"
#include "service/CServerServiceConfig.h"

CIntervalVirtualGroupChecker::CIntervalVirtualGroupChecker(const CServerServiceConfig* config,
                                                           CVirtualGroupsHandler* handler)
    : m_interval(kDefaultIntervalSeconds), m_handler(handler) {
    const int32_t seconds = config ? config->GetFilteringGroupsRefreshInterval() : 0;
    // Zero and negative values keep the default: -5 gives 3600, 60 gives 60.
    if (seconds > 0) m_interval = static_cast<uint32_t>(seconds);
}

CIntervalVirtualGroupChecker::~CIntervalVirtualGroupChecker() = default;

void CIntervalVirtualGroupChecker::Execute() {
    // Looked up anew each run, so a handler registered later is still found.
    CVirtualGroupsHandler* handler = m_handler ? m_handler : GetVirtualGroupsHandler();
    if (!handler) return;
    try {
        handler->ReevaluateTimeDependent();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The virtual groups could not be re-evaluated: " << e.what());
    }
}
