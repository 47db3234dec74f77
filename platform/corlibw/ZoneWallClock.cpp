/*
 * Converts between moments and a zone's wall clock, with offsets counted west of UTC and this
 * computer's daylight saving laid on top.
 */
#include "corlibw/ZoneWallClock.h"

#include "corlibw/TimeUtils.h"

#include <ctime>

int64_t ZoneOffsetSeconds(int32_t zone) {
    return static_cast<int64_t>(zone == NO_TIMEZONE ? getTimezone() : zone) * 60;
}

int64_t DstShift(int64_t moment) {
    const time_t t = static_cast<time_t>(moment);
    struct tm local {};
    if (!localtime_r(&t, &local) || local.tm_isdst <= 0) return 0;
    return static_cast<int64_t>(local.tm_gmtoff) + static_cast<int64_t>(getTimezone()) * 60;
}

Time ZoneWallClock(int32_t zone, int64_t moment) {
    return Time::FromTimeT(moment - ZoneOffsetSeconds(zone) + DstShift(moment));
}

int64_t MomentOfZoneWallClock(int32_t zone, const Time& fields) {
    const int64_t standard = fields.SystemTime2TimeT() + ZoneOffsetSeconds(zone);
    const int64_t first = standard - DstShift(standard);
    if (DstShift(first) == DstShift(standard)) return first;
    // With zone -60 and 02:30 skipped in spring, standard is 01:30 UTC, first 00:30 and second
    // 01:30. The shifts disagree, so the later moment wins, which shows 03:30.
    const int64_t second = standard - DstShift(first);
    if (DstShift(second) == DstShift(first)) return second;
    return first > second ? first : second;
}
