#pragma once
// The agent's task scheduler: keeps the tasks that the management server
// defined for this computer, stores them in tasks.eag, and runs each task on
// its own thread when it comes due, by handing the task's command to the
// plug-in of the task's product. A task that fails is reported to the server
// (Server:notifyError).
//
// Calendar: a task's start is stepped on the wall clock of the console that
// defined it. start - offset * 60 (offset: the console's standard-time
// offset in minutes west of UTC) is the start on the console's standard
// time; when daylight saving is in effect at that moment (the console is
// taken to keep daylight saving as this computer does), the wall clock is
// that much ahead. These wall-clock fields are compared with this computer's
// local wall-clock time, so a task defined in this computer's zone runs at
// the moment it names, in summer and in winter. A task without an offset
// (-1) is taken on this computer's own zone. Hourly, daily, weekly and
// user-defined tasks step by their period, monthly tasks by one calendar
// month (a day beyond the month's end carries into the next month); missed
// periods are skipped, never run one by one.
//
// A task that can never come due (a user-defined period of 0 seconds or
// less, a periodicity the scheduler does not know) is kept and reported
// back, but never run; that is logged when the task is set or loaded.
//
// Locks: one lock guards the list. The check holds it while a due task's
// command runs (under the plug-in container's lock) and while its failure is
// reported, so SetTasks waits for a running task. Order: scheduler, then
// container, then the server-call lock.

#include "core/IAgentTaskScheduler.h"
#include "plugins/ScheduledTask.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Thread.h"
#include "corlibw/Time.h"

#include "enterpriseH.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class PluginContainer;
class ServerProxy;

class TaskScheduler : public Thread, public IAgentTaskScheduler {
public:
    // The present as local wall-clock fields (Time::Now by default).
    using Clock = std::function<Time()>;
    // The agent's id on the server, which a failure report carries.
    using AgentIdSource = std::function<uint32_t()>;

    // Milliseconds between two checks for due tasks.
    static constexpr int CHECK_INTERVAL_MS = 10;

    // Reads the task file (tasks.eag in the data directory); a file out of
    // form is logged and the tasks read before the bad line are kept.
    TaskScheduler(const std::wstring& taskFilePath, PluginContainer& container, ServerProxy& server,
                  AgentIdSource agentId);
    // Stops the thread and writes the task file (a failure is logged).
    ~TaskScheduler() override;

    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // ---- IAgentTaskScheduler ----
    // Throws Exception (code -1) when the thread cannot start.
    void Start() override;
    void Stop() override;
    void GetTasks(std::vector<Task>& tasks) override;
    void SetTasks(const std::vector<Task>& tasks) override;

    // Appends a copy of every task, in list order.
    void GetTasks(std::vector<ScheduledTask>& tasks);
    // Replaces every task by the given ones, computes each one's next run and
    // writes the task file. A task that the file cannot keep is refused
    // (Exception, code 87) before anything changes; when the file cannot be
    // written (Exception "Can't open task file") the list is replaced already.
    void SetTasks(const std::vector<ScheduledTask>& tasks);

    // Replaces the clock (tests).
    void SetClock(Clock clock);

    // One check of the thread: every task that is due now runs (unless it is
    // still in progress) and gets its next run. Changed tasks are written to
    // the task file.
    void checkDueTasks();

    // Moves a task's start past the present by its period; a start in the
    // future stays. A one-time task found past gets TASK_START_NEVER_AGAIN.
    static void computeNextRun(ScheduledTask& task, const Time& present);
    // Whether the task is due at the present: its week day allowed and the
    // present later than its start (on the console's clock).
    static bool isDue(const ScheduledTask& task, const Time& present);
    // Whether the task can never come due (see above).
    static bool isNeverDue(const ScheduledTask& task);

protected:
    // Moves forward the tasks that do not catch up on missed runs.
    bool Initial() override;
    void Run() override;

private:
    void executeScheduledTask(ScheduledTask& task);
    void runScheduledTask(ScheduledTask& task);
    void reportFailure(const ScheduledTask& task, const std::wstring& text);
    void computeNextRunNow(ScheduledTask& task);
    void writeTasksLogged();

    std::wstring m_path;
    PluginContainer& m_container;
    ServerProxy& m_server;
    AgentIdSource m_agentId;
    Clock m_clock;
    CriticalSection m_lock;
    std::vector<ScheduledTask> m_tasks;
};
