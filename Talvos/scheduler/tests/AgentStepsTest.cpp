// A task that a revision-2 agent runs itself and one that the server runs
// for an older agent come due together: the server's schedule gives the
// moment that the agent's own stepping of the same record gives.

#include "SchedulerTestSupport.h"

#if defined(KV_WITH_AGENT_TASKS)

#include "scheduler/CVekTaskScheduledObject.h"

#include "plugins/TaskScheduler.h"

#include "corlibw/TimeUtils.h"
#include "corlibw/ZoneWallClock.h"

namespace schedtest {
namespace {

class Schedule : public CVekTaskScheduledObject {
public:
    using CVekTaskScheduledObject::CVekTaskScheduledObject;
    void Execute() override {}
};

TEST(TaskScheduleAgreement, TheServerAndTheAgentStepATaskToTheSameMoment) {
    struct Row {
        const char* name;
        int32_t periodicity;
        int32_t zone;
        uint32_t hours, seconds;
    };
    const Row rows[] = {
        {"hourly", CVekTaskScheduledObject::kHourly, -60, 0, 0},
        {"daily, console zone", CVekTaskScheduledObject::kDaily, -60, 0, 0},
        {"daily, other zone", CVekTaskScheduledObject::kDaily, 300, 0, 0},
        {"weekly", CVekTaskScheduledObject::kWeekly, NO_TIMEZONE, 0, 0},
        {"monthly", CVekTaskScheduledObject::kMonthly, NO_TIMEZONE, 0, 0},
        {"user-defined", CVekTaskScheduledObject::kUserDefined, -60, 1, 1800},
    };
    // Across the spring change of the European zones.
    for (int64_t start :
         {MomentOfZoneWallClock(-60, Time(2025, 3, 28, 8)), MomentOfZoneWallClock(-60, Time(2025, 1, 31, 10))}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " from " + std::to_string(start));
            ServerTaskInfo record;
            record.Periodicity = row.periodicity;
            record.ClientTimezoneOffset = row.zone;
            record.TaskStartTime = static_cast<int32_t>(start);
            record.UserdefinedInterval = row.hours;
            record.UserdefinedIntervalSeconds = row.seconds;
            // The present: the run has just been made.
            const int64_t present = adjustTime(start, row.zone, getTimezone()) + 1;
            FakeClock clock(present, getTimezone());
            Schedule server(record, &clock);
            const int64_t serverNext = adjustTime(server.GetNextRunTime(start), row.zone, getTimezone());

            ScheduledTask agent;
            agent.periodicity = row.periodicity;
            agent.clientTimezoneOffset = row.zone;
            agent.start = static_cast<uint32_t>(start);
            agent.userDefinedInterval = static_cast<int32_t>(row.hours);
            agent.userDefinedIntervalSeconds = static_cast<int32_t>(row.seconds);
            TaskScheduler::computeNextRun(agent, Time::FromLocalTimeT(present));
            // The agent keeps its start on the console's scale.
            EXPECT_EQ(serverNext, adjustTime(agent.start, row.zone, getTimezone()));
        }
    }
}

}  // namespace
}  // namespace schedtest

#endif
