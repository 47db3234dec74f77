/*
 * Works out when an administrator's task is next due. Construction takes interval, zone and first
 * run from the record; later, GetNextRunTime steps from the previous run, by calendar month or
 * along an interval grid, and gives -1 when no run follows. The steps are made on the wall clock
 * of the task's zone and converted back at the end. The record is read and changed under m_lock,
 * which the private step methods expect their caller to hold.
 */
#include "scheduler/CVekTaskScheduledObject.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/TimeUtils.h"
#include "corlibw/ZoneWallClock.h"

CVekTaskScheduledObject::CVekTaskScheduledObject(const ServerTaskInfo& record, ISchedulerClock* clock)
    : CVekTaskScheduledObject(std::make_shared<ServerTaskInfo>(record), clock) {}

CVekTaskScheduledObject::CVekTaskScheduledObject(std::shared_ptr<ServerTaskInfo> record, ISchedulerClock* clock)
    : CIntervalObjectBase(kNoInterval, clock), m_record(std::move(record)) {
    Initialise();
}

CVekTaskScheduledObject::~CVekTaskScheduledObject() = default;

void CVekTaskScheduledObject::Initialise() {
    CriticalSectionLock lock(m_lock);
    SetInterval(IntervalOf(*m_record));
    SetTimeZone(m_record->ClientTimezoneOffset);
    if (IsNeverDue(*m_record)) {
        KVLOG(KvLogWarning, L"The task \"" << m_record->TaskName << L"\" (id " << m_record->TaskID
                                           << L") has the periodicity " << m_record->Periodicity
                                           << L" with a period of " << IntervalOf(*m_record)
                                           << L" seconds; it is kept but never runs by its schedule.");
        // No first run is set; GetNextRunTime makes the same test and answers -1.
        return;
    }
    InitNextRunTime(static_cast<int64_t>(m_record->TaskStartTime));
}

uint32_t CVekTaskScheduledObject::IntervalOf(const ServerTaskInfo& record) {
    switch (record.Periodicity) {
    case kHourly: return 3600;
    case kDaily: return 86400;
    case kWeekly: return 604800;
    // Hours and seconds add up: 1 hour and 1800 seconds give 5400.
    case kUserDefined: return record.UserdefinedInterval * 3600u + record.UserdefinedIntervalSeconds;
    default: return kNoInterval;
    }
}

bool CVekTaskScheduledObject::IsNeverDue(const ServerTaskInfo& record) {
    if (record.Periodicity < kOneTime || record.Periodicity > kUserDefined) return true;
    return record.Periodicity == kUserDefined && IntervalOf(record) == 0;
}

int64_t CVekTaskScheduledObject::GetNextRunTime(int64_t previous) {
    CriticalSectionLock lock(m_lock);
    if (IsNeverDue(*m_record)) return -1;
    // Monthly must branch off first: its interval is kNoInterval, which NextOnWeekDays answers
    // with -1, as it does for one-time tasks.
    if (m_record->Periodicity == kMonthly) return NextMonthly(previous);
    return NextOnWeekDays(previous);
}

int64_t CVekTaskScheduledObject::NextMonthly(int64_t previous) const {
    const int32_t zone = GetTimeZone();
    const int64_t present = ZoneWallClock(zone, CurrentTime()).SystemTime2TimeT();
    const Time now = Time::FromTimeT(present);
    const Time last = ZoneWallClock(zone, denormalizeTime(previous));
    // The day of the last run in the present month; a day beyond the
    // month's end carries into the next one.
    Time candidate(now.year, now.month, last.day, last.hour, last.minute, last.second);
    Time fields = candidate;
    fields.Normalize();
    // The month is added to the unnormalised candidate, so the original day is kept. After a run
    // on 31 January 2025 at 10:00, a second later, day 31 of month 2 becomes 3 March 10:00.
    if (present > fields.SystemTime2TimeT()) {
        candidate.month += 1;
        fields = candidate;
        fields.Normalize();
    }
    return normalizeTime(MomentOfZoneWallClock(zone, fields));
}

int64_t CVekTaskScheduledObject::NextOnWeekDays(int64_t previous) const {
    const uint32_t interval = GetInterval();
    if (interval == kNoInterval) return -1;
    const int32_t zone = GetTimeZone();
    const int64_t present = ZoneWallClock(zone, CurrentTime()).SystemTime2TimeT();
    int64_t wall = ZoneWallClock(zone, denormalizeTime(previous)).SystemTime2TimeT();
    // The bound ends the search when no step lands on an allowed day, as with an empty mask.
    for (int left = kWeekDayCandidates - 1; left > 0; --left) {
        wall = NextOnGrid(wall, present, interval);
        if (wall == -1) return -1;
        Time fields = Time::FromTimeT(wall);
        fields.Normalize();
        // Bit n allows dayOfWeek n, so a mask of 62 allows 1 to 5. The day is that of the task's
        // zone.
        if ((m_record->WeekDays & (1 << fields.dayOfWeek)) == 0) continue;
        const int64_t moment = normalizeTime(MomentOfZoneWallClock(zone, fields));
        // A wall time that the autumn change shows twice may name a moment
        // not after the previous run: the next candidate follows.
        if (moment > previous) return moment;
    }
    return -1;
}

void CVekTaskScheduledObject::MarkStarted() {
    // Both fields change under one lock, so a reader holding it sees them together.
    CriticalSectionLock lock(m_lock);
    m_record->State = kStateInProgress;
    m_record->TaskLastRun = static_cast<int32_t>(CurrentTime());
}
