#pragma once
// The wall clock of a zone value (TimeUtils.h), for stepping scheduled tasks
// by calendar fields: a task set at 08:00 on its console's clock comes due
// when this computer's clock shows 08:00, in winter and in summer.
//
// The zone's daylight saving is taken to follow this computer's: the shift
// in force here at a moment is added to the zone's standard time.

#include "corlibw/Time.h"

#include <cstdint>

// The zone's standard-time offset in seconds west of UTC; NO_TIMEZONE is
// this computer's own zone.
int64_t ZoneOffsetSeconds(int32_t zone);

// How far daylight saving moves this computer's clock at a moment (seconds
// since 1970 UTC); 0 outside daylight saving.
int64_t DstShift(int64_t moment);

// The zone's wall-clock fields of a moment: its standard time (moment -
// offset) moved by the daylight-saving shift in force then. The fields'
// isDst flag is left at 0.
Time ZoneWallClock(int32_t zone, int64_t moment);

// The moment at which the zone's wall clock shows the fields. A time that
// the spring change skips is taken an hour later (as the clock shows it
// after the change); a time that the autumn change shows twice may give
// either moment, which both show these fields.
int64_t MomentOfZoneWallClock(int32_t zone, const Time& fields);
