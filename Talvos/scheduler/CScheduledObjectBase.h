#pragma once
// One piece of the server's timed work: a thread of its own that the
// scheduler starts when the object is due and that knows how to compute its
// next run.
//
// Times are second counts on the object's own scale: the present on that
// scale is the normalized calendar time moved by adjustTime from the
// server's zone into the object's zone (NO_TIMEZONE: not moved). -1 is "no
// next run".

#include "scheduler/ISchedulerClock.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Thread.h"

#include <atomic>
#include <cstdint>

class CScheduledObjectBase : public Thread {
public:
    // clock null: the system's clock.
    explicit CScheduledObjectBase(ISchedulerClock* clock = nullptr);
    ~CScheduledObjectBase() override;

    // The object's work, on its own thread.
    virtual void Execute() = 0;
    // The next run after the previous one (or after a start time); -1 for
    // none. Called on the scheduler's thread.
    virtual int64_t GetNextRunTime(int64_t previous);
    // Started as soon as it is added, without waiting for a scan.
    virtual bool IsImmediate() const { return false; }

    // Gives the object its first run: the start when it lies ahead, else the
    // next run after it. Nothing when the object has a next run already.
    void InitNextRunTime(int64_t start);

    // Makes the scheduler start the object at its next scan, whatever its
    // schedule; the schedule is not moved by such a run.
    void SetRunNow() { m_runNow = true; }
    bool IsRunNow() const { return m_runNow.load(); }
    void ClearRunNow() { m_runNow = false; }
    // Whether the present run counts as one by hand: started by a run-now,
    // or with one asked for. The scheduler takes the run-now flag over when
    // it starts a run, so a run-now asked for during a run gives one run
    // more.
    bool IsRunByHand() const { return m_runByHand.load() || m_runNow.load(); }

    int64_t GetNextRun() const { return m_nextRun.load(); }
    void SetNextRun(int64_t time) { m_nextRun = time; }
    int32_t GetTimeZone() const { return m_timeZone.load(); }
    void SetTimeZone(int32_t zone) { m_timeZone = zone; }

    // The present on the object's scale.
    int64_t CurrentTime() const;
    // The same from a present and zone the caller took once.
    int64_t CurrentTime(int64_t serverNow, int32_t serverZone) const;
    ISchedulerClock& GetClock() const { return m_clock; }

    // Whether a's next run lies before b's (-1 before every time).
    static bool IsEarlier(const CScheduledObjectBase* a, const CScheduledObjectBase* b);

protected:
    void Run() override;

    // The object's own lock; the scheduler never takes it.
    mutable CriticalSection m_lock;

private:
    friend class CScheduler;

    ISchedulerClock& m_clock;
    std::atomic<int64_t> m_nextRun{-1};
    std::atomic<bool> m_runNow{false};
    std::atomic<bool> m_runByHand{false};
    std::atomic<int32_t> m_timeZone{-1};
    // Set while a scheduler holds the object (under the scheduler's lock).
    bool m_held = false;
};
