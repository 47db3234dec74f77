/*
 * Passes stored times through unchanged, shifts times between zones by whole minutes, and prints
 * them in local time through the C library.
 */
#include "corlibw/TimeUtils.h"

#include <cstdio>
#include <ctime>

int64_t normalizeTime(int64_t time) { return time; }

int64_t denormalizeTime(int64_t stored) { return stored; }

int32_t getTimezone() {
    // tzset reads TZ again, so a changed zone is seen; `timezone` is the
    // standard-time offset in seconds west of UTC.
    tzset();
    return static_cast<int32_t>(timezone / 60);
}

int64_t adjustTime(int64_t time, int32_t fromTz, int32_t toTz) {
    if (fromTz == NO_TIMEZONE || toTz == NO_TIMEZONE) return time;
    // From -60 to 300 adds 360 * 60 = 21600 seconds: 08:00 at the first zone is 07:00 UTC, and the
    // result, 13:00 UTC, is 08:00 at the second.
    return time + (static_cast<int64_t>(toTz) - static_cast<int64_t>(fromTz)) * 60;
}

std::wstring FormatTime(int64_t time, int mode) {
    // Other bits do not count as a part, so 0 and 4 both give date and time.
    if ((mode & FORMAT_TIME_DATETIME) == 0) mode = FORMAT_TIME_DATETIME;
    const time_t t = static_cast<time_t>(time);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return std::wstring();
    char buffer[64];
    int n = 0;
    if ((mode & FORMAT_TIME_DATETIME) == FORMAT_TIME_DATETIME)
        n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    else if (mode & FORMAT_TIME_DATE)
        n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    else
        n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (n <= 0) return std::wstring();
    // The text is plain ASCII, so widening it char by char is enough.
    return std::wstring(buffer, buffer + n);
}
