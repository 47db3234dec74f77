#pragma once
// The server's one scheduler: a thread that holds every scheduled object,
// looks once a second for the objects that are due, starts each on its own
// thread and, when a run has ended, gives the object its next run.
//
// Every object is in one of three lists: waiting (for its next run or a
// run-now), running (started, not yet seen ending) and idle (no next run;
// waits for a run-now). The scheduler owns the objects it holds.
//
// Lock order: a caller's own table lock before the scheduler's. The
// scheduler's lock is never held while an object is stopped or deleted, so a
// running object that takes long (or hangs) delays no other timed work.

#include "scheduler/CScheduledObjectBase.h"
#include "scheduler/ISchedulerClock.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Thread.h"

#include <list>

class CScheduler : public Thread {
public:
    static constexpr int kScanMilliseconds = 1000;

    // Starts the scheduler's thread at once. clock null: the system's;
    // scanMilliseconds: the pause between scans while nothing is due.
    explicit CScheduler(ISchedulerClock* clock = nullptr, int scanMilliseconds = kScanMilliseconds);
    // Stops the thread, then stops and deletes every object.
    ~CScheduler() override;

    // Takes ownership. An immediate object starts at once; any other object
    // without a next run gets the one after its present first.
    void AddObject(CScheduledObjectBase* object);
    // Takes the object out and then stops (waiting for its run to end) and
    // deletes it; false when the scheduler does not hold it (the caller
    // keeps it).
    bool RemoveObject(CScheduledObjectBase* object);

    ISchedulerClock& GetClock() const { return m_clock; }

protected:
    void Run() override;
    // Starts one due object (its thread is not running).
    virtual void StartObject(CScheduledObjectBase& object);
    using ObjectList = std::list<CScheduledObjectBase*>;
    // One scan under the lock: ended runs collected, the waiting list
    // sorted, the due objects moved to the running list and into `due`.
    // True when any is due.
    bool Scan(ObjectList& due);

private:
    // The objects to start, or false when the thread is to stop.
    bool WaitForDueObjects(ObjectList& due);
    void CollectFinished();
    void ScheduleAfterRun(CScheduledObjectBase& object);
    static void StopAndDelete(CScheduledObjectBase* object);

    ISchedulerClock& m_clock;
    const int m_scanMilliseconds;
    CriticalSection m_lock;
    ObjectList m_waiting;
    ObjectList m_running;
    ObjectList m_idle;
};
