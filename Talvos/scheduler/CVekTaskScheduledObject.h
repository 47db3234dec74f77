#pragma once
// The schedule of a task that an administrator defined: a periodicity, a
// start, the week days it may run on and the zone of the console that
// defined it. Times are stepped on the wall clock of that zone (daylight
// saving as this computer keeps it), so a daily 08:00 task runs at 08:00 in
// winter and in summer; the week-day mask filters every run but the first.
//
// A user-defined period of 0 seconds or an unknown periodicity is kept but
// never due (logged once, when the object is made).

#include "scheduler/CIntervalObjectBase.h"

#include "sessions/ServerTaskRecords.h"

#include <memory>

class CVekTaskScheduledObject : public CIntervalObjectBase {
public:
    // Periodicities of the task record.
    enum : int32_t { kOneTime = 0, kHourly = 1, kDaily = 2, kWeekly = 3, kMonthly = 4, kUserDefined = 5 };
    // Execution states of the task record.
    enum : int32_t { kStateSuccess = 0, kStateFailure = 1, kStateInProgress = 2, kStateNotTime = 3 };
    // At most this many interval steps look for an allowed week day.
    static constexpr int kWeekDayCandidates = 5000;

    explicit CVekTaskScheduledObject(const ServerTaskInfo& record, ISchedulerClock* clock = nullptr);
    ~CVekTaskScheduledObject() override;

    int64_t GetNextRunTime(int64_t previous) override;
    // State IN-PROGRESS and TaskLastRun the task's present.
    void MarkStarted();

    // The interval of a periodicity (kNoInterval for one-time, monthly and
    // unknown ones).
    static uint32_t IntervalOf(const ServerTaskInfo& record);
    static bool IsNeverDue(const ServerTaskInfo& record);

protected:
    // For subclasses that keep a fuller record (a ServerTaskData). A shared
    // pointer because it deletes the record as what it was made (the record
    // types have no virtual destructor).
    CVekTaskScheduledObject(std::shared_ptr<ServerTaskInfo> record, ISchedulerClock* clock);

    // The record; only under m_lock.
    ServerTaskInfo& Record() { return *m_record; }
    const ServerTaskInfo& Record() const { return *m_record; }

private:
    void Initialise();
    int64_t NextMonthly(int64_t previous) const;
    int64_t NextOnWeekDays(int64_t previous) const;

    std::shared_ptr<ServerTaskInfo> m_record;
};
