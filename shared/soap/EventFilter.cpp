// An event filter made in code has both time bounds at -1 and so selects events of any
// time; one read without time elements has both bounds at 0 (the generated soap_default).

#include "enterpriseH.h"

EventFilter::EventFilter() {
    EventFilter::soap_default(nullptr);
    start_time = -1;
    end_time = -1;
}
