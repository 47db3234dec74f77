/*
 * Both rules are stateless switches whose default decides the unlisted values: an unknown drop
 * setting lets an event pass, an unknown event type is not critical.
 */
#include "plugins/CEventFilter.h"

#include "WireEnums.h"

bool CEventFilter::PassesDropFilter(int32_t dropEvents, int32_t eventLevel, int32_t eventAttribute) {
    // Tested before the setting, so such an event passes even with dropEvents 2.
    if ((eventAttribute & REP_ATTR_NO_DROP) != 0) return true;
    switch (dropEvents) {
    case 0:
    case 1: return eventLevel != REP_LEVEL_INFO;
    case 2: return eventLevel != REP_LEVEL_INFO && eventLevel != REP_LEVEL_WARNING;
    default: return true;
    }
}

bool CEventFilter::IsCriticalEvent(uint32_t eventType, uint32_t msgIndex) {
    switch (eventType) {
    case 1019:
    case 1020:
    case 1021:
    case 3: return true;
    case 1:
    case 2: return msgIndex != 109;
    default: return false;
    }
}
