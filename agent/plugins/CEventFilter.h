#pragma once
// The two rules by which the agent judges a product's event: whether the
// drop_events setting lets it into the event queue, and whether it is a
// critical event that the server hears of after its batch was delivered.

#include "enterpriseH.h"

#include <cstdint>

class CEventFilter {
public:
    // drop_events 1 (and 0, which reads as the default 1) drops informational
    // events (level 2), 2 drops warnings (level 1) and informational events,
    // every other value drops nothing. An event whose attribute has
    // REP-ATTR-NO-DROP set always passes; levels 0, 3, 4 and 5 always pass.
    static bool PassesDropFilter(int32_t dropEvents, int32_t eventLevel, int32_t eventAttribute);

    // Critical: event type 1019, 1020 or 1021; type 1 or 2 with a message
    // index other than 109; type 3 with any message index.
    static bool IsCriticalEvent(uint32_t eventType, uint32_t msgIndex);
    static bool IsCriticalEvent(const RepEntEvent& event) { return IsCriticalEvent(event.event_type, event.msg_index); }
};
