/*
 * Converts between calendar fields and a linear count of days, seconds and milliseconds. ToLinear
 * does the carrying for unnormalized fields, and Normalize, Compare and SystemTime2TimeT all build
 * on it, so they agree on what an overflowing field means. The day arithmetic is done here without
 * the C library; only the functions that deal with local time call it.
 */
#include "corlibw/Time.h"

#include <ctime>

namespace {

// Rounds toward minus infinity, where / rounds toward zero, so that negative fields borrow: for -1
// ms FloorDiv(-1, 1000) is -1 and FloorMod is 999, one second less and 999 ms.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar
// (month 1..12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count to the year before, which puts the leap day last and lets one
    // formula cover the month lengths. 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306
    // and doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year: z = 0 gives doe 135080, yoe 369,
// doy 306 and mp 10, hence 1 January, and the year goes up by one again to 1970.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// The fields as a day count and the seconds and milliseconds within it.
struct Linear {
    int64_t days;
    int64_t secondOfDay;
    int64_t millisecond;
};

Linear ToLinear(const Time& t) {
    int64_t ms = t.millisecond;
    int64_t sec = static_cast<int64_t>(t.second) + FloorDiv(ms, 1000);
    ms = FloorMod(ms, 1000);
    int64_t min = static_cast<int64_t>(t.minute) + FloorDiv(sec, 60);
    sec = FloorMod(sec, 60);
    int64_t hour = static_cast<int64_t>(t.hour) + FloorDiv(min, 60);
    min = FloorMod(min, 60);
    int64_t dayCarry = FloorDiv(hour, 24);
    hour = FloorMod(hour, 24);
    // Zero-based for the division: month 0 has index -1 and becomes December of the year before.
    const int64_t monthIndex = static_cast<int64_t>(t.month) - 1;
    const int64_t year = static_cast<int64_t>(t.year) + FloorDiv(monthIndex, 12);
    const int64_t month = FloorMod(monthIndex, 12) + 1;
    // The day is a plain offset from the first of the month, so it may run past the month's end:
    // 31 February 2023 is 1 February plus 30 days, 3 March.
    const int64_t days = DaysFromCivil(year, month, 1) + (static_cast<int64_t>(t.day) - 1) + dayCarry;
    return {days, hour * 3600 + min * 60 + sec, ms};
}

Time FromTm(const struct tm& tm, int millisecond) {
    Time t(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    t.millisecond = millisecond;
    t.dayOfWeek = tm.tm_wday;
    t.isDst = tm.tm_isdst > 0 ? 1 : (tm.tm_isdst == 0 ? 0 : -1);
    return t;
}

}  // namespace

Time::Time(int y, int mo, int d, int h, int mi, int s) : year(y), month(mo), day(d), hour(h), minute(mi), second(s) {
    Normalize();
}

Time Time::Now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    return FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

Time Time::FromTimeT(int64_t seconds) {
    Time t;
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t rest = FloorMod(seconds, 86400);
    int64_t y, m, d;
    CivilFromDays(days, y, m, d);
    t.year = static_cast<int>(y);
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    // Day 0 was a Thursday, number 4; FloorMod keeps days before 1970 within 0..6.
    t.dayOfWeek = static_cast<int>(FloorMod(days + 4, 7));
    t.isDst = 0;
    return t;
}

Time Time::FromLocalTimeT(int64_t seconds) {
    const time_t s = static_cast<time_t>(seconds);
    struct tm tm {};
    // A moment that the C library cannot convert gets its UTC fields instead.
    if (!localtime_r(&s, &tm)) return FromTimeT(seconds);
    return FromTm(tm, 0);
}

void Time::Normalize() {
    const Linear l = ToLinear(*this);
    int64_t y, m, d;
    CivilFromDays(l.days, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
    hour = static_cast<int>(l.secondOfDay / 3600);
    minute = static_cast<int>(l.secondOfDay / 60 % 60);
    second = static_cast<int>(l.secondOfDay % 60);
    millisecond = static_cast<int>(l.millisecond);
    dayOfWeek = static_cast<int>(FloorMod(l.days + 4, 7));
}

int64_t Time::SystemTime2TimeT() const {
    // Whole seconds held in the millisecond field count (1500 ms adds 1); the remainder is
    // dropped.
    const Linear l = ToLinear(*this);
    return l.days * 86400 + l.secondOfDay;
}

int64_t Time::LocalTime2TimeT() const {
    Time n = *this;
    n.Normalize();
    struct tm tm {};
    tm.tm_year = n.year - 1900;
    tm.tm_mon = n.month - 1;
    tm.tm_mday = n.day;
    tm.tm_hour = n.hour;
    tm.tm_min = n.minute;
    tm.tm_sec = n.second;
    tm.tm_isdst = isDst;
    return static_cast<int64_t>(mktime(&tm));
}

int Time::Compare(const Time& other) const {
    // Both sides are carried first, so hour 24 equals 00:00 of the next day. dayOfWeek and isDst
    // play no part.
    const Linear a = ToLinear(*this);
    const Linear b = ToLinear(other);
    const int64_t sa = a.days * 86400 + a.secondOfDay;
    const int64_t sb = b.days * 86400 + b.secondOfDay;
    if (sa != sb) return sa < sb ? -1 : 1;
    if (a.millisecond != b.millisecond) return a.millisecond < b.millisecond ? -1 : 1;
    return 0;
}
