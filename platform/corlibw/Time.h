#pragma once
// A calendar time made of fields, for stepping a date by calendar units.
//
// The fields carry no time zone: Now() fills them with the local wall clock,
// FromTimeT() with the fields of a second count taken as UTC (no zone
// conversion), and SystemTime2TimeT() turns the fields back into seconds the
// same way. Step a field by changing it and call Normalize(): a field that
// overflows (or goes below its range) carries into the larger ones, so
// 31 January + 1 month is 3 March (2 March in a leap year), hour 24 is
// 00:00 of the next day, and month 13 is January of the next year.

#include <cstdint>

class Time {
public:
    int year = 1970;
    int month = 1;        // 1..12
    int day = 1;          // 1..31
    int hour = 0;         // 0..23
    int minute = 0;       // 0..59
    int second = 0;       // 0..59
    int millisecond = 0;  // 0..999
    int dayOfWeek = 4;    // 0 Sunday .. 6 Saturday; set by Normalize
    int isDst = 0;        // daylight saving in effect: 1 yes, 0 no, -1 unknown

    Time() = default;
    Time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    // The present local wall-clock time, with its daylight-saving flag.
    static Time Now();
    // The fields of `seconds` since 1970 taken as UTC.
    static Time FromTimeT(int64_t seconds);
    // The local wall-clock fields of the moment `seconds` since 1970 UTC.
    static Time FromLocalTimeT(int64_t seconds);

    // Carries overflowing fields into the larger ones (and borrows for
    // negative ones) and sets the day of the week. The daylight-saving flag
    // is left as it is.
    void Normalize();

    // The fields as seconds since 1970, taken as UTC (no zone conversion).
    // Works on unnormalized fields as well.
    int64_t SystemTime2TimeT() const;
    // The fields as a local wall-clock time, through mktime with the
    // daylight-saving flag (-1 lets the C library decide).
    int64_t LocalTime2TimeT() const;

    // Order of the times that the fields name (milliseconds count).
    int Compare(const Time& other) const;
    friend bool operator==(const Time& a, const Time& b) { return a.Compare(b) == 0; }
    friend bool operator<(const Time& a, const Time& b) { return a.Compare(b) < 0; }
    friend bool operator>(const Time& a, const Time& b) { return a.Compare(b) > 0; }
    friend bool operator<=(const Time& a, const Time& b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const Time& a, const Time& b) { return a.Compare(b) >= 0; }
};
