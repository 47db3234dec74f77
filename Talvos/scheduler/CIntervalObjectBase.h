#pragma once
// A scheduled object that runs every N seconds, on a grid of whole
// intervals counted from its previous run: after a run due at P the next run
// is the first of P + I, P + 2I, ... that lies after both P and the present.

#include "scheduler/CScheduledObjectBase.h"

#include <cstdint>

class CIntervalObjectBase : public CScheduledObjectBase {
public:
    // The interval that means "never again".
    static constexpr uint32_t kNoInterval = 0xFFFFFFFFu;

    explicit CIntervalObjectBase(uint32_t interval = kNoInterval, ISchedulerClock* clock = nullptr);

    uint32_t GetInterval() const { return m_interval; }
    // Before the object is added to the scheduler.
    void SetInterval(uint32_t interval) { m_interval = interval; }

    int64_t GetNextRunTime(int64_t previous) override;

    // The first point of previous + k * interval (k >= 1) after both
    // previous and now; -1 for kNoInterval and for 0 (not a valid interval).
    static int64_t NextOnGrid(int64_t previous, int64_t now, uint32_t interval);

private:
    uint32_t m_interval;
};
