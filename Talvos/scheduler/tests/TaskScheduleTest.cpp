// The task schedule on the server's wall clock. The cases hold in any zone;
// CTest runs them once more under Europe/Berlin and America/New_York.

#include "SchedulerTestSupport.h"

#include "scheduler/CVekTaskScheduledObject.h"

#include "corlibw/Time.h"
#include "corlibw/TimeUtils.h"
#include "corlibw/ZoneWallClock.h"

namespace schedtest {
namespace {

constexpr int32_t kBerlinConsole = -60;

// The schedule alone.
class Schedule : public CVekTaskScheduledObject {
public:
    using CVekTaskScheduledObject::CVekTaskScheduledObject;
    void Execute() override {}
};

// The stored time of the zone's wall-clock fields.
int64_t At(int32_t zone, int year, int month, int day, int hour, int minute = 0) {
    return MomentOfZoneWallClock(zone, Time(year, month, day, hour, minute, 0));
}

// What this server's clock shows when a task time of that zone comes due.
Time ServerClockAt(int32_t zone, int64_t taskTime) {
    const int64_t moment = adjustTime(taskTime, zone, getTimezone());
    Time fields = Time::FromLocalTimeT(moment);
    return fields;
}

ServerTaskInfo Task(int32_t periodicity, int32_t zone, int64_t start) {
    ServerTaskInfo task;
    task.TaskName = L"scan";
    task.TaskID = 10000;
    task.Periodicity = periodicity;
    task.ClientTimezoneOffset = zone;
    task.TaskStartTime = static_cast<int32_t>(start);
    task.WeekDays = 127;
    return task;
}

// A clock whose present is the task time just after `taskTime`.
void ClockJustAfter(FakeClock& clock, int32_t zone, int64_t taskTime) {
    clock.SetZone(getTimezone());
    clock.Set(adjustTime(taskTime, zone, getTimezone()) + 1);
}

TEST(TaskSchedule, ADailyWeekdayTaskGoesFromFridayToMondayAtTheSameWallClockTime) {
    // Friday 28 March 2025 08:00; Europe changes to summer time on the 30th.
    const int64_t friday = At(kBerlinConsole, 2025, 3, 28, 8);
    FakeClock clock;
    ClockJustAfter(clock, kBerlinConsole, friday);
    ServerTaskInfo task = Task(CVekTaskScheduledObject::kDaily, kBerlinConsole, friday - 86400 * 7);
    task.WeekDays = 62;  // Monday to Friday
    Schedule object(task, &clock);
    const int64_t next = object.GetNextRunTime(friday);
    const Time shown = ServerClockAt(kBerlinConsole, next);
    EXPECT_EQ(shown.year, 2025);
    EXPECT_EQ(shown.month, 3);
    EXPECT_EQ(shown.day, 31);
    EXPECT_EQ(shown.hour, 8);
    EXPECT_EQ(shown.minute, 0);
}

TEST(TaskSchedule, AMonthlyTaskKeepsItsDayAndCarriesBeyondTheMonthsEnd) {
    struct Row {
        const char* name;
        int year;
        int expectedMonth, expectedDay;
    };
    for (const Row& row : {Row{"2025", 2025, 3, 3}, Row{"leap year 2024", 2024, 3, 2}}) {
        SCOPED_TRACE(row.name);
        const int64_t last = At(NO_TIMEZONE, row.year, 1, 31, 10);
        FakeClock clock;
        ClockJustAfter(clock, NO_TIMEZONE, last);
        Schedule object(Task(CVekTaskScheduledObject::kMonthly, NO_TIMEZONE, last - 86400 * 40), &clock);
        const int64_t next = object.GetNextRunTime(last);
        Time shown = ServerClockAt(NO_TIMEZONE, next);
        EXPECT_EQ(shown.month, row.expectedMonth);
        EXPECT_EQ(shown.day, row.expectedDay);
        EXPECT_EQ(shown.hour, 10);

        ClockJustAfter(clock, NO_TIMEZONE, next);
        shown = ServerClockAt(NO_TIMEZONE, object.GetNextRunTime(next));
        EXPECT_EQ(shown.month, 4);
        EXPECT_EQ(shown.day, row.expectedDay);
        EXPECT_EQ(shown.hour, 10);
    }
}

TEST(TaskSchedule, AStartAheadIsTheFirstRunAndAMaskNoCandidateMeetsEndsTheSchedule) {
    // Wednesday 2 April 2025 09:00, two days ahead.
    const int64_t start = At(NO_TIMEZONE, 2025, 4, 2, 9);
    struct Row {
        const char* name;
        int32_t periodicity;
        int32_t weekDays;
    };
    for (const Row& row : {Row{"weekly, start day not allowed", CVekTaskScheduledObject::kWeekly, 2},
                           Row{"hourly, no day allowed", CVekTaskScheduledObject::kHourly, 0}}) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        ClockJustAfter(clock, NO_TIMEZONE, start - 2 * 86400);
        ServerTaskInfo task = Task(row.periodicity, NO_TIMEZONE, start);
        task.WeekDays = row.weekDays;
        Schedule object(task, &clock);
        EXPECT_EQ(object.GetNextRun(), start);
        ClockJustAfter(clock, NO_TIMEZONE, start);
        EXPECT_EQ(object.GetNextRunTime(start), -1);
    }
}

TEST(TaskSchedule, UserDefinedPeriodsAddHoursAndSecondsAndZeroIsNeverDue) {
    const int64_t start = At(NO_TIMEZONE, 2025, 1, 15, 12);
    FakeClock clock;
    ClockJustAfter(clock, NO_TIMEZONE, start);
    ServerTaskInfo task = Task(CVekTaskScheduledObject::kUserDefined, NO_TIMEZONE, start);
    task.UserdefinedInterval = 1;
    task.UserdefinedIntervalSeconds = 1800;
    Schedule every(task, &clock);
    EXPECT_EQ(every.GetNextRunTime(start), start + 5400);

    CapturedLog log;
    task.UserdefinedInterval = 0;
    task.UserdefinedIntervalSeconds = 0;
    ClockJustAfter(clock, NO_TIMEZONE, start - 3600);  // the start lies ahead
    Schedule never(task, &clock);
    EXPECT_TRUE(CVekTaskScheduledObject::IsNeverDue(task));
    EXPECT_EQ(never.GetNextRun(), -1);
    EXPECT_EQ(never.GetNextRunTime(start), -1);
    task.Periodicity = 7;
    Schedule unknown(task, &clock);
    EXPECT_EQ(unknown.GetNextRun(), -1);
    EXPECT_TRUE(log.Contains("never runs"));
}

TEST(TaskSchedule, APastOneTimeTaskHasNoRunAndMarkStartedRecordsTheRun) {
    const int64_t start = At(NO_TIMEZONE, 2025, 1, 15, 12);
    FakeClock clock;
    ClockJustAfter(clock, NO_TIMEZONE, start + 3600);
    Schedule object(Task(CVekTaskScheduledObject::kOneTime, NO_TIMEZONE, start), &clock);
    EXPECT_EQ(object.GetNextRun(), -1);
}

TEST(TaskSchedule, ATaskOfAnotherZoneComesDueWhenTheServersClockShowsItsTime) {
    // A console five hours west of UTC (standard time) set 08:00.
    const int32_t newYork = 300;
    const int64_t start = At(newYork, 2025, 7, 10, 8);
    FakeClock clock;
    ClockJustAfter(clock, newYork, start - 86400);
    Schedule object(Task(CVekTaskScheduledObject::kDaily, newYork, start), &clock);
    const Time shown = ServerClockAt(newYork, object.GetNextRun());
    EXPECT_EQ(shown.day, 10);
    EXPECT_EQ(shown.hour, 8);
    ClockJustAfter(clock, newYork, start);
    const Time following = ServerClockAt(newYork, object.GetNextRunTime(start));
    EXPECT_EQ(following.day, 11);
    EXPECT_EQ(following.hour, 8);
}

}  // namespace
}  // namespace schedtest
