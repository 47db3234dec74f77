/*
 * Computes run times from the previous due time and not from the end of a run, so a late run does
 * not shift the grid.
 */
#include "scheduler/CIntervalObjectBase.h"

CIntervalObjectBase::CIntervalObjectBase(uint32_t interval, ISchedulerClock* clock)
    : CScheduledObjectBase(clock), m_interval(interval) {}

int64_t CIntervalObjectBase::GetNextRunTime(int64_t previous) {
    return NextOnGrid(previous, CurrentTime(), m_interval);
}

int64_t CIntervalObjectBase::NextOnGrid(int64_t previous, int64_t now, uint32_t interval) {
    if (interval == kNoInterval || interval == 0) return -1;
    const int64_t base = now > previous ? now : previous;
    // Previous 100, now 350, interval 100: 250 / 100 + 1 = 3 steps, so 400. Now 300 gives 400 too,
    // as the result must lie after now.
    const uint64_t steps = static_cast<uint64_t>(base - previous) / interval + 1;
    return previous + static_cast<int64_t>(steps * interval);
}
