#pragma once
// Times of the system.
//
// The time model, shared by server, console and agent:
//
// * The stored form of a time (what normalizeTime gives, what the server
//   keeps in its files and sends on the wire) is the plain count of seconds
//   since 1970-01-01 00:00:00 UTC. A local wall-clock time is stored as the
//   moment it names in its computer's zone (what mktime gives for it), so
//   normalizeTime and denormalizeTime leave the value as it is, and every
//   program shows a stored time with its own local-time conversion.
// * A zone value (getTimezone) is the computer's standard-time offset in
//   minutes west of UTC, daylight saving not counted: Europe/Berlin -60,
//   America/New_York 300, UTC 0. -1 stands for "no zone". A task carries the
//   zone value of the console that defined it; start - zone * 60 gives the
//   start's wall-clock fields in that zone's standard time.
// * adjustTime moves a time from one zone's scale to another's: a task whose
//   start was set at 08:00 on its console's clock comes due when the clock
//   of the computer that runs it shows 08:00. Daylight saving is the same on
//   both sides of the move (the offsets are standard-time offsets), so a task
//   defined and run in the same zone is never moved.

#include <cstdint>
#include <string>

// Zone value that stands for none.
constexpr int32_t NO_TIMEZONE = -1;

// A time (seconds since 1970 UTC, from time/mktime) in its stored form.
int64_t normalizeTime(int64_t time);
// A stored time back into seconds since 1970 UTC for the local-time
// conversion of the C library; the inverse of normalizeTime.
int64_t denormalizeTime(int64_t stored);

// This computer's zone value: its standard-time offset in minutes west of UTC
// (as set by TZ or /etc/localtime).
int32_t getTimezone();

// `time` on the scale of zone `fromTz` moved onto the scale of zone `toTz`:
// time + (toTz - fromTz) * 60. When either zone is NO_TIMEZONE the time is
// not moved.
int64_t adjustTime(int64_t time, int32_t fromTz, int32_t toTz);

// Parts of FormatTime's text.
enum FormatTimeMode : int {
    FORMAT_TIME_DATE = 1,      // "2024-03-31"
    FORMAT_TIME_CLOCK = 2,     // "14:05:09" (24-hour)
    FORMAT_TIME_DATETIME = 3,  // "2024-03-31 14:05:09"
};

// The local date and/or time of `time` (seconds since 1970 UTC). A mode
// without either part gives both. A time that the C library cannot convert
// gives an empty text.
std::wstring FormatTime(int64_t time, int mode = FORMAT_TIME_DATETIME);
