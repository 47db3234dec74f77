#include "plugins/TaskScheduler.h"

#include "plugins/PluginContainer.h"
#include "plugins/TaskFile.h"
#include "plugins/tests/RecordingPluginHost.h"

#include "core/ServerProxy.h"
#include "core/tests/AgentSoapFakes.h"
#include "core/tests/AgentTestEnvironment.h"
#include "core/tests/PluginJournal.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/Time.h"

#include "WireEnums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Berlin's rules: CET (UTC+1), CEST (UTC+2) from the last Sunday of March
// 02:00 to the last Sunday of October 03:00.
constexpr const char kZoneWithDst[] = "CET-1CEST,M3.5.0,M10.5.0/3";

int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return Time(y, mo, d, h, mi, s).SystemTime2TimeT();
}

// Sets TZ for the object's lifetime.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneSetting() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ScheduledTask MakeTask(const std::wstring& command, int32_t periodicity, int64_t start, uint32_t entityId = 101) {
    ScheduledTask task;
    task.name = L"task " + command;
    task.taskId = 7;
    task.command.name = command;
    task.periodicity = periodicity;
    task.state = TASK_EXEC_NOT_TIME;
    task.start = static_cast<uint32_t>(start);
    task.entityId = entityId;
    task.clientTimezoneOffset = -60;
    return task;
}

class TaskSchedulerTest : public ::testing::Test {
protected:
    TaskSchedulerTest()
        : zone(kZoneWithDst),
          host(env.data + L"/agent.ini"),
          peer(server),
          clientConfig(env.data + L"/client.ini", false) {
        ConfigureClients(clientConfig, peer.endpoint(), L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()));
        proxy = std::make_unique<ServerProxy>(clientConfig);
        host.config.SetPlugin(L"fixture", Utf8ToWide(FixturePlugin_FILE));
        container = std::make_unique<PluginContainer>(host);
        container->loadAllPlugins(host.config);
        container->StartPlugins();
        taskFile = env.data + L"/" + TASK_FILE_NAME;
    }
    ~TaskSchedulerTest() override {
        container->StopPlugins();
        container->UnloadPlugins();
    }

    std::unique_ptr<TaskScheduler> MakeScheduler(const std::wstring& path = std::wstring()) {
        auto scheduler =
            std::make_unique<TaskScheduler>(path.empty() ? taskFile : path, *container, *proxy, [] { return 4711u; });
        scheduler->SetClock([this] { return Time::FromLocalTimeT(now.load()); });
        return scheduler;
    }

    // The commands that the fixture plug-in ran, in order.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& line : journal.Lines("FixturePlugin"))
            if (line.rfind("commandProduct ", 0) == 0) commands.push_back(line.substr(15));
        return commands;
    }
    static std::vector<ScheduledTask> Tasks(TaskScheduler& scheduler) {
        std::vector<ScheduledTask> tasks;
        scheduler.GetTasks(tasks);
        return tasks;
    }
    bool LogHas(const std::string& text) const { return env.LogText().find(text) != std::string::npos; }

    AgentTestEnvironment env;
    ZoneSetting zone;
    RecordingPluginHost host;
    FakeServer server;
    LoopbackPeer peer;
    AgentConfig clientConfig;
    std::unique_ptr<ServerProxy> proxy;
    std::unique_ptr<PluginContainer> container;
    PluginJournal journal{env.root + L"/journal"};
    std::wstring taskFile;
    std::atomic<int64_t> now{Utc(2024, 6, 1, 12, 0, 0)};
};

// ---- calendar ----

struct NextRunRow {
    const char* what;
    int32_t periodicity;
    int64_t start;
    int32_t offset;
    int64_t present;  // the moment; the scheduler sees its local wall-clock fields
    int64_t expected;
    int32_t interval = 0;
    int32_t seconds = 0;
};

void CheckNextRuns(const std::vector<NextRunRow>& rows) {
    for (const NextRunRow& row : rows) {
        SCOPED_TRACE(row.what);
        ScheduledTask task = MakeTask(L"c", row.periodicity, row.start);
        task.clientTimezoneOffset = row.offset;
        task.userDefinedInterval = row.interval;
        task.userDefinedIntervalSeconds = row.seconds;
        TaskScheduler::computeNextRun(task, Time::FromLocalTimeT(row.present));
        EXPECT_EQ(static_cast<uint32_t>(row.expected), task.start)
            << "expected " << Time::FromTimeT(row.expected).day << "." << Time::FromTimeT(row.expected).month << " got "
            << Time::FromTimeT(task.start).day << "." << Time::FromTimeT(task.start).month << " "
            << Time::FromTimeT(task.start).hour << ":" << Time::FromTimeT(task.start).minute;
    }
}

TEST_F(TaskSchedulerTest, NextRunsInAZoneWithDaylightSaving) {
    // -60 is a console on this computer's zone (CET, UTC+1; CEST, UTC+2 in
    // summer): a task runs at the moment it names, at the same wall-clock
    // time in summer and in winter.
    CheckNextRuns({
        {"daily, missed days skipped", DAILY, Utc(2024, 3, 1, 7), -60, Utc(2024, 3, 20, 12), Utc(2024, 3, 21, 7)},
        {"daily at 08:00, the first day of summer time (07:30 CEST)", DAILY, Utc(2024, 3, 30, 7), -60,
         Utc(2024, 3, 31, 5, 30), Utc(2024, 3, 31, 6)},
        {"daily at 08:00, the first day of summer time (08:30 CEST)", DAILY, Utc(2024, 3, 30, 7), -60,
         Utc(2024, 3, 31, 6, 30), Utc(2024, 4, 1, 6)},
        {"daily at 08:00 back into winter time", DAILY, Utc(2024, 10, 26, 6), -60, Utc(2024, 10, 26, 12),
         Utc(2024, 10, 27, 7)},
        {"daily at 02:30, a time the spring change skips: 03:30 CEST", DAILY, Utc(2024, 3, 30, 1, 30), -60,
         Utc(2024, 3, 31, 0, 50), Utc(2024, 3, 31, 1, 30)},
        {"daily at 02:30, the day after the spring change", DAILY, Utc(2024, 3, 30, 1, 30), -60,
         Utc(2024, 3, 31, 1, 10), Utc(2024, 4, 1, 0, 30)},
        {"daily, before its time on a summer day (07:30 CEST)", DAILY, Utc(2024, 7, 1, 6), -60, Utc(2024, 7, 1, 5, 30),
         Utc(2024, 7, 1, 6)},
        {"hourly over the autumn change (02:30 CET, the second time)", HOURLY, Utc(2024, 10, 27, 0), -60,
         Utc(2024, 10, 27, 1, 30), Utc(2024, 10, 27, 2)},
        {"weekly into summer time", WEEKLY, Utc(2024, 3, 25, 7), -60, Utc(2024, 4, 3), Utc(2024, 4, 8, 6)},
        {"monthly on the 15th", MONTHLY, Utc(2024, 1, 15, 9), -60, Utc(2024, 1, 20), Utc(2024, 2, 15, 9)},
        {"monthly over the year's end", MONTHLY, Utc(2023, 12, 15, 9), -60, Utc(2024, 1, 2), Utc(2024, 1, 15, 9)},
        {"monthly into summer time keeps its wall-clock time", MONTHLY, Utc(2024, 3, 10, 7), -60, Utc(2024, 4, 1),
         Utc(2024, 4, 10, 6)},
        {"monthly from 31 January, leap year: 31 February is 2 March", MONTHLY, Utc(2024, 1, 31, 9), -60,
         Utc(2024, 2, 10), Utc(2024, 3, 2, 9)},
        {"monthly from 31 January: 31 February is 3 March", MONTHLY, Utc(2023, 1, 31, 9), -60, Utc(2023, 2, 5),
         Utc(2023, 3, 3, 9)},
        {"monthly from 30 April to 30 May", MONTHLY, Utc(2024, 4, 30, 9), -60, Utc(2024, 5, 1), Utc(2024, 5, 30, 9)},
        {"user-defined 2 hours 30 seconds", USERDEFINED, Utc(2024, 1, 1), -60, Utc(2024, 1, 1, 0, 30),
         Utc(2024, 1, 1, 2, 0, 30), 2, 30},
        {"user-defined 7 seconds after years down", USERDEFINED, Utc(2020, 1, 1), -60, Utc(2024, 1, 1),
         Utc(2024, 1, 1, 0, 0, 5), 0, 7},
        {"a present on the due moment is not later than it", USERDEFINED, Utc(2024, 1, 1), -60,
         Utc(2024, 1, 1, 0, 1, 3), Utc(2024, 1, 1, 0, 1, 3), 0, 7},
        {"one-time in the past", ONE_TIME, Utc(2024, 1, 1), -60, Utc(2024, 6, 1), TASK_START_NEVER_AGAIN},
        {"one-time in the future", ONE_TIME, Utc(2030, 1, 1), -60, Utc(2024, 6, 1), Utc(2030, 1, 1)},
        {"a start in the future stays", DAILY, Utc(2030, 1, 1, 7), -60, Utc(2024, 6, 1), Utc(2030, 1, 1, 7)},
        {"no console offset: this computer's zone", DAILY, Utc(2024, 3, 30, 7), -1, Utc(2024, 3, 31, 6, 30),
         Utc(2024, 4, 1, 6)},
        {"an unknown periodicity stays", 9, Utc(2024, 1, 1), -60, Utc(2024, 6, 1), Utc(2024, 1, 1)},
        {"a user-defined period of 0 stays", USERDEFINED, Utc(2024, 1, 1), -60, Utc(2024, 6, 1), Utc(2024, 1, 1), 0, 0},
    });
}

TEST_F(TaskSchedulerTest, NextRunsInUtc) {
    ZoneSetting utc("UTC0");
    CheckNextRuns({
        {"no console offset: this computer's zone", DAILY, Utc(2024, 3, 30, 8), -1, Utc(2024, 3, 31, 8, 30),
         Utc(2024, 4, 1, 8)},
        {"a console on CET: its 08:00 is 08:00 here", DAILY, Utc(2024, 3, 30, 7), -60, Utc(2024, 3, 31, 6, 30),
         Utc(2024, 3, 31, 7)},
        {"a console on New York time", DAILY, Utc(2024, 3, 30, 13), 300, Utc(2024, 3, 31, 14), Utc(2024, 4, 1, 13)},
        {"monthly from 31 March: 31 April is 1 May", MONTHLY, Utc(2024, 3, 31, 12), -1, Utc(2024, 4, 2),
         Utc(2024, 5, 1, 12)},
    });
}

TEST_F(TaskSchedulerTest, ATaskIsDueAtItsMomentOnAllowedDays) {
    // Daily at 08:00 CEST; 31 March 2024 is a Sunday, the first day of
    // summer time.
    struct Row {
        const char* what;
        int32_t weekDays;
        int32_t periodicity;
        int64_t present;
        bool due;
    };
    const Row rows[] = {
        {"07:59 CEST", TASK_ALL_WEEK_DAYS, DAILY, Utc(2024, 3, 31, 5, 59), false},
        {"08:00 CEST exactly", TASK_ALL_WEEK_DAYS, DAILY, Utc(2024, 3, 31, 6), false},
        {"08:01 CEST", TASK_ALL_WEEK_DAYS, DAILY, Utc(2024, 3, 31, 6, 1), true},
        {"Sunday allowed", WEEKDAY_SUNDAY, DAILY, Utc(2024, 3, 31, 6, 1), true},
        {"only Monday allowed", WEEKDAY_MONDAY, DAILY, Utc(2024, 3, 31, 6, 1), false},
        {"no day allowed", 0, DAILY, Utc(2024, 3, 31, 6, 1), false},
        {"a user-defined period of 0", TASK_ALL_WEEK_DAYS, USERDEFINED, Utc(2024, 3, 31, 6, 1), false},
        {"an unknown periodicity", TASK_ALL_WEEK_DAYS, -1, Utc(2024, 3, 31, 6, 1), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScheduledTask task = MakeTask(L"c", row.periodicity, Utc(2024, 3, 31, 6));
        task.weekDays = row.weekDays;
        EXPECT_EQ(row.due, TaskScheduler::isDue(task, Time::FromLocalTimeT(row.present)));
    }
}

// ---- running ----

TEST_F(TaskSchedulerTest, ADueTaskRunsTheProductsCommandOnTheThread) {
    const int64_t start = now - 60;
    ScheduledTask task = MakeTask(L"hello", DAILY, start);
    task.command.parameters = {{L"x", L"1"}};
    writeTaskFile(taskFile, {task});
    {
        auto scheduler = MakeScheduler();
        scheduler->Start();
        ASSERT_TRUE(WaitUntil([&] { return Tasks(*scheduler)[0].state == TASK_EXEC_SUCCESS; }));
        scheduler->Stop();
        const ScheduledTask after = Tasks(*scheduler)[0];
        EXPECT_EQ(static_cast<uint32_t>(start), after.lastRun);
        EXPECT_EQ(static_cast<uint32_t>(start + 86400), after.start);
    }
    EXPECT_EQ(std::vector<std::string>{"hello"}, Commands());
    EXPECT_TRUE(LogHas(WideToUtf8(AgentMessage(1032) + AgentMessage(1002))));
    // The destructor kept the new start.
    std::vector<ScheduledTask> stored;
    readTaskFile(taskFile, stored);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(static_cast<uint32_t>(start + 86400), stored[0].start);
    EXPECT_EQ(TASK_EXEC_SUCCESS, stored[0].state);
}

TEST_F(TaskSchedulerTest, CatchUpDecidesWhetherARunMissedWhileDownIsMadeUp) {
    // Daily at 10:00 CEST; the agent was down from 09:00 to 11:00.
    now = Utc(2024, 6, 3, 9);
    const int64_t due = Utc(2024, 6, 3, 8);
    ScheduledTask skip = MakeTask(L"no-catch-up", DAILY, due);
    skip.catchUp = false;
    ScheduledTask make = MakeTask(L"catch-up", DAILY, due);
    ScheduledTask onceSkip = MakeTask(L"once-no-catch-up", ONE_TIME, due);
    onceSkip.catchUp = false;
    ScheduledTask onceMake = MakeTask(L"once-catch-up", ONE_TIME, due);
    writeTaskFile(taskFile, {skip, make, onceSkip, onceMake});

    auto scheduler = MakeScheduler();
    scheduler->Start();
    ASSERT_TRUE(WaitUntil([&] {
        const auto tasks = Tasks(*scheduler);
        return tasks[1].state == TASK_EXEC_SUCCESS && tasks[3].state == TASK_EXEC_SUCCESS;
    }));
    scheduler->Stop();
    std::vector<std::string> commands = Commands();
    std::sort(commands.begin(), commands.end());
    EXPECT_EQ((std::vector<std::string>{"catch-up", "once-catch-up"}), commands);
    const auto tasks = Tasks(*scheduler);
    EXPECT_EQ(static_cast<uint32_t>(Utc(2024, 6, 4, 8)), tasks[0].start);
    EXPECT_EQ(static_cast<uint32_t>(Utc(2024, 6, 4, 8)), tasks[1].start);
    EXPECT_EQ(TASK_START_NEVER_AGAIN, tasks[2].start);
    EXPECT_EQ(TASK_START_NEVER_AGAIN, tasks[3].start);
    EXPECT_EQ(TASK_EXEC_NOT_TIME, tasks[0].state) << "moved on without a run";
}

TEST_F(TaskSchedulerTest, AFailedTaskIsReportedAndWaitsForItsNextPeriod) {
    auto scheduler = MakeScheduler();
    const int64_t start = now + 10;
    scheduler->SetTasks({MakeTask(L"fail", HOURLY, start)});
    now += 20;
    scheduler->checkDueTasks();
    scheduler->checkDueTasks();
    EXPECT_EQ(std::vector<std::string>{"fail"}, Commands());
    EXPECT_EQ(std::vector<std::string>{"notifyError 4711 101 1 fixture command failure"},
              server.CallsOf("notifyError"));
    const ScheduledTask after = Tasks(*scheduler)[0];
    EXPECT_EQ(TASK_EXEC_FAILURE, after.state);
    EXPECT_EQ(static_cast<uint32_t>(start), after.lastRun);
    EXPECT_EQ(static_cast<uint32_t>(start + 3600), after.start);
    EXPECT_TRUE(LogHas("fixture command failure"));
}

TEST_F(TaskSchedulerTest, AFailureThatCannotBeReportedStillMovesTheTaskOn) {
    server.Script("notifyError", FakeAnswer::ServerFault);
    auto scheduler = MakeScheduler();
    const int64_t start = now + 10;
    scheduler->SetTasks({MakeTask(L"fail", HOURLY, start)});
    now += 20;
    for (int i = 0; i < 3; ++i) scheduler->checkDueTasks();
    EXPECT_EQ(std::vector<std::string>{"fail"}, Commands()) << "runs once, not at every check";
    EXPECT_EQ(1u, server.CallsOf("notifyError").size());
    EXPECT_EQ(static_cast<uint32_t>(start + 3600), Tasks(*scheduler)[0].start);
}

TEST_F(TaskSchedulerTest, PeriodsOfZeroOrLessAreNeverDueAndLogged) {
    struct Row {
        const wchar_t* command;
        int32_t hours;
        int32_t seconds;
        bool runs;
    };
    const Row rows[] = {
        {L"zero", 0, 0, false},
        {L"negative-seconds", 0, -5, false},
        {L"an-hour-less-one-hour", 1, -3600, false},
        {L"negative-hours", -1, 3599, false},
        {L"one-second", 0, 1, true},
    };
    std::vector<ScheduledTask> tasks;
    for (const Row& row : rows) {
        ScheduledTask task = MakeTask(row.command, USERDEFINED, now - 3600);
        task.name = row.command;
        task.userDefinedInterval = row.hours;
        task.userDefinedIntervalSeconds = row.seconds;
        tasks.push_back(task);
    }
    writeTaskFile(taskFile, tasks);
    auto scheduler = MakeScheduler();
    scheduler->checkDueTasks();
    EXPECT_EQ(std::vector<std::string>{"one-second"}, Commands());
    const auto after = Tasks(*scheduler);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(WideToUtf8(rows[i].command));
        if (!rows[i].runs) {
            EXPECT_EQ(static_cast<uint32_t>(now - 3600), after[i].start) << "kept as it is";
            EXPECT_TRUE(LogHas("\"" + WideToUtf8(rows[i].command) + "\" (id 7) has a user-defined period"));
        }
    }
    // Set by the server, they are kept and never run either.
    scheduler->SetTasks(tasks);
    now += 7 * 86400;
    scheduler->checkDueTasks();
    EXPECT_EQ((std::vector<std::string>{"one-second", "one-second"}), Commands());
    EXPECT_EQ(tasks.size(), Tasks(*scheduler).size());
}

TEST_F(TaskSchedulerTest, TasksThatCannotRunNowMoveOnWithoutARun) {
    ScheduledTask missing = MakeTask(L"no-plugin", HOURLY, now - 10, 999);
    ScheduledTask running = MakeTask(L"in-progress", HOURLY, now - 10);
    running.state = TASK_EXEC_IN_PROGRESS;
    writeTaskFile(taskFile, {missing, running});
    auto scheduler = MakeScheduler();
    scheduler->checkDueTasks();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(server.CallsOf("notifyError").empty());
    for (const ScheduledTask& task : Tasks(*scheduler)) {
        SCOPED_TRACE(WideToUtf8(task.name));
        EXPECT_EQ(static_cast<uint32_t>(now - 10), task.lastRun);
        EXPECT_EQ(static_cast<uint32_t>(now - 10 + 3600), task.start);
    }
    EXPECT_EQ(TASK_EXEC_NOT_TIME, Tasks(*scheduler)[0].state);
    EXPECT_EQ(TASK_EXEC_IN_PROGRESS, Tasks(*scheduler)[1].state);
}

TEST_F(TaskSchedulerTest, WeekDaysKeepATaskWaitingUntilTheNextAllowedDay) {
    // Daily at 08:00, Mondays only; set on Saturday 30 March (08:00 CET).
    now = Utc(2024, 3, 30, 6);
    auto scheduler = MakeScheduler();
    ScheduledTask task = MakeTask(L"monday", DAILY, Utc(2024, 3, 30, 7));
    task.weekDays = WEEKDAY_MONDAY;
    scheduler->SetTasks({task});
    now = Utc(2024, 3, 31, 7);  // Sunday 09:00 CEST
    scheduler->checkDueTasks();
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(static_cast<uint32_t>(Utc(2024, 3, 30, 7)), Tasks(*scheduler)[0].start) << "still due";
    now = Utc(2024, 3, 31, 22, 5);  // Monday 00:05 CEST
    scheduler->checkDueTasks();
    EXPECT_EQ(std::vector<std::string>{"monday"}, Commands());
    EXPECT_EQ(static_cast<uint32_t>(Utc(2024, 3, 30, 7)), Tasks(*scheduler)[0].lastRun);
    EXPECT_EQ(static_cast<uint32_t>(Utc(2024, 4, 1, 6)), Tasks(*scheduler)[0].start) << "stepped from the old start";
}

// ---- the task list and its file ----

std::vector<Task> GoldenWireTasks() {
    std::vector<Task> tasks(2);
    Task& a = tasks[0];
    a.name = "Nightly scan";
    a.id = 17;
    a.command.name = "scan";
    a.command.parameters = {CommandParam(), CommandParam()};
    a.command.parameters[0].name = "path";
    a.command.parameters[0].value = "/home";
    a.command.parameters[1].name = "depth";
    a.command.parameters[1].value = "3";
    a.periodicity = DAILY;
    a.state = TASK_EXEC_NOT_TIME;
    a.start = 1893456000;
    a.lastRun = 1700000000;
    a.username = "admin";
    a.password = WideToUtf8(L"s3cr\u00e9t");
    a.entity_id = 101;
    a.userdefinedInterval = 0;
    a.userdefinedIntervalSeconds = 0;
    a.weekDays = 62;
    a.creationTime = 1699999000;
    a.doCatchUp = false;
    a.clienttimezoneoffset = -60;
    Task& b = tasks[1];
    b.name = WideToUtf8(L"Once \u00fc \U0001F642");
    b.id = 4294967295u;
    b.command.name = "update";
    b.periodicity = ONE_TIME;
    b.state = TASK_EXEC_SUCCESS;
    b.start = 2000000000;
    b.lastRun = 0;
    b.entity_id = 3;
    b.userdefinedInterval = 2;
    b.userdefinedIntervalSeconds = 30;
    b.weekDays = 127;
    b.creationTime = 0;
    b.doCatchUp = true;
    b.clienttimezoneoffset = 0;
    return tasks;
}

TEST_F(TaskSchedulerTest, SetTasksWritesTheTaskFileAsTheGoldenFile) {
    {
        auto scheduler = MakeScheduler();
        scheduler->SetTasks(GoldenWireTasks());
        EXPECT_EQ(ReadFileBytes(Utf8ToWide(KV_TEST_SOURCE_DIR "/data/tasks.golden.eag")), ReadFileBytes(taskFile));
    }
    auto again = MakeScheduler();
    std::vector<Task> wire;
    again->GetTasks(wire);
    std::vector<ScheduledTask> read;
    std::vector<ScheduledTask> expected;
    ConvertServerTasks(&wire, read);
    const std::vector<Task> golden = GoldenWireTasks();
    ConvertServerTasks(&golden, expected);
    EXPECT_EQ(expected, read);
    EXPECT_EQ(4294967295u, wire[1].id);
    EXPECT_EQ("s3cr\xC3\xA9t", wire[0].password) << "reported back as the server gave it";
}

TEST_F(TaskSchedulerTest, WireTasksConvertFieldByField) {
    Task wire = GoldenWireTasks()[0];
    wire.state = TASK_EXEC_IN_PROGRESS;
    wire.start = -5;  // beyond 2038 in the unsigned start
    std::vector<Task> in{wire};
    std::vector<ScheduledTask> records;
    ConvertServerTasks(&in, records);
    ConvertServerTasks(nullptr, records);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"s3cr\u00e9t", records[0].password);
    EXPECT_EQ(4294967291u, records[0].start);
    EXPECT_EQ((std::vector<CommandParameterRecord>{{L"path", L"/home"}, {L"depth", L"3"}}),
              records[0].command.parameters);
    std::vector<Task> out;
    ConvertTasksToWire(records, out);
    ASSERT_EQ(1u, out.size());
    const Task& o = out[0];
    EXPECT_EQ(wire.name, o.name);
    EXPECT_EQ(wire.id, o.id);
    EXPECT_EQ(wire.command.name, o.command.name);
    ASSERT_EQ(2u, o.command.parameters.size());
    EXPECT_EQ("depth", o.command.parameters[1].name);
    EXPECT_EQ("3", o.command.parameters[1].value);
    EXPECT_EQ(wire.periodicity, o.periodicity);
    EXPECT_EQ(wire.state, o.state);
    EXPECT_EQ(wire.start, o.start);
    EXPECT_EQ(wire.lastRun, o.lastRun);
    EXPECT_EQ(wire.username, o.username);
    EXPECT_EQ(wire.password, o.password);
    EXPECT_EQ(wire.entity_id, o.entity_id);
    EXPECT_EQ(wire.userdefinedInterval, o.userdefinedInterval);
    EXPECT_EQ(wire.userdefinedIntervalSeconds, o.userdefinedIntervalSeconds);
    EXPECT_EQ(wire.weekDays, o.weekDays);
    EXPECT_EQ(wire.creationTime, o.creationTime);
    EXPECT_EQ(wire.doCatchUp, o.doCatchUp);
    EXPECT_EQ(wire.clienttimezoneoffset, o.clienttimezoneoffset);
}

TEST_F(TaskSchedulerTest, SetTasksReplacesTheListAndMovesEveryStartPastThePresent) {
    auto scheduler = MakeScheduler();
    scheduler->SetTasks({MakeTask(L"old", DAILY, now + 100)});
    ScheduledTask daily = MakeTask(L"daily", DAILY, now - 3600);
    ScheduledTask once = MakeTask(L"once", ONE_TIME, now - 3600);
    scheduler->SetTasks({daily, once});
    const auto tasks = Tasks(*scheduler);
    ASSERT_EQ(2u, tasks.size());
    EXPECT_EQ(L"daily", tasks[0].command.name);
    EXPECT_EQ(static_cast<uint32_t>(now - 3600 + 86400), tasks[0].start);
    EXPECT_EQ(TASK_START_NEVER_AGAIN, tasks[1].start);
    scheduler->checkDueTasks();
    EXPECT_TRUE(Commands().empty()) << "a task set late waits for its next period";
    std::vector<ScheduledTask> stored;
    readTaskFile(taskFile, stored);
    EXPECT_EQ(tasks, stored);
}

TEST_F(TaskSchedulerTest, ATaskListThatTheFileCannotKeepIsRefusedBeforeAnythingChanges) {
    auto scheduler = MakeScheduler();
    scheduler->SetTasks({MakeTask(L"kept", DAILY, now + 100)});
    const std::string before = ReadFileBytes(taskFile);
    ScheduledTask bad = MakeTask(L"bad", DAILY, now + 100);
    bad.command.parameters = {{L"text", L"two\nlines"}};
    try {
        scheduler->SetTasks({MakeTask(L"new", DAILY, now + 100), bad});
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(87, e.code());
    }
    ASSERT_EQ(1u, Tasks(*scheduler).size());
    EXPECT_EQ(L"kept", Tasks(*scheduler)[0].command.name);
    EXPECT_EQ(before, ReadFileBytes(taskFile));
}

TEST_F(TaskSchedulerTest, ATaskFileThatCannotBeWrittenFailsSetTasksWithTheListReplaced) {
    auto scheduler = MakeScheduler(env.data + L"/missing/" + TASK_FILE_NAME);
    try {
        scheduler->SetTasks({MakeTask(L"new", DAILY, now + 100)});
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(L"Can't open task file", e.text());
    }
    ASSERT_EQ(1u, Tasks(*scheduler).size());
}

TEST_F(TaskSchedulerTest, ABrokenTaskFileKeepsTheTasksReadBeforeTheError) {
    writeTaskFile(taskFile, {MakeTask(L"a", DAILY, now + 100), MakeTask(L"b", DAILY, now + 100)});
    std::string bytes = ReadFileBytes(taskFile);
    const std::string countLine = WideToUtf16LE(L"tasks_count=2\n");
    bytes.replace(2, countLine.size(), WideToUtf16LE(L"tasks_count=3\n"));
    WriteFileAtomic(taskFile, bytes);
    auto scheduler = MakeScheduler();
    EXPECT_EQ(2u, Tasks(*scheduler).size());
    EXPECT_TRUE(LogHas("Invalid format of task file"));
}

TEST_F(TaskSchedulerTest, TheTasksAreWrittenAtTheEnd) {
    {
        auto scheduler = MakeScheduler();
        scheduler->SetTasks({MakeTask(L"a", DAILY, now + 100)});
        RemoveFile(taskFile);
    }
    std::vector<ScheduledTask> stored;
    readTaskFile(taskFile, stored);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(L"a", stored[0].command.name);
}

}  // namespace
