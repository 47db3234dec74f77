#pragma once
// An event together with the source that sent it, as the queries answer.

#include "EvhostDb/CDbActor.h"
#include "EvhostDb/CDbEvent.h"

struct CDbEventInfo {
    CDbEvent event;
    // The source of the event. A source that is not (or no longer) registered
    // gives a record with only its id set (the event's actorId).
    CDbActor actor;
};
