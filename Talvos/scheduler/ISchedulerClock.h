#pragma once
// Where the scheduler and its objects take the present from: the calendar
// time in seconds since 1970 UTC and this computer's zone value (minutes
// west of UTC, standard time). The server runs on the system's clock; a
// test hands in a clock of its own.

#include <cstdint>

class ISchedulerClock {
public:
    virtual ~ISchedulerClock() = default;
    virtual int64_t Now() = 0;
    virtual int32_t Timezone() = 0;
};

// time() and getTimezone().
ISchedulerClock& GetSystemSchedulerClock();
