#include "plugins/TaskScheduler.h"

#include "plugins/PluginContainer.h"
#include "plugins/TaskFile.h"

#include "core/AgentMessages.h"
#include "core/AgentWireConversions.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"
#include "corlibw/ZoneWallClock.h"

#include "WireEnums.h"

#include <ctime>
#include <limits>

namespace {

constexpr uint32_t MSG_RUNNING_SCHEDULED_TASK = 1032;

// The wall-clock fields on the console of a moment (a task without a zone
// is taken on this computer's own zone).
Time ConsoleWallClock(const ScheduledTask& task, int64_t moment, const Time& present) {
    Time fields = ZoneWallClock(task.clientTimezoneOffset, moment);
    fields.isDst = present.isDst;
    return fields;
}

int64_t MomentOfConsoleWallClock(const ScheduledTask& task, const Time& fields) {
    return MomentOfZoneWallClock(task.clientTimezoneOffset, fields);
}

// The period in seconds of the tasks with a period of fixed length.
int64_t PeriodSeconds(const ScheduledTask& task) {
    switch (task.periodicity) {
    case HOURLY: return 3600;
    case DAILY: return 86400;
    case WEEKLY: return 7 * 86400;
    case USERDEFINED: return static_cast<int64_t>(task.userDefinedInterval) * 3600 + task.userDefinedIntervalSeconds;
    default: return 0;
    }
}

void LogNeverDue(const std::vector<ScheduledTask>& tasks) {
    for (const ScheduledTask& task : tasks) {
        if (!TaskScheduler::isNeverDue(task)) continue;
        if (task.periodicity == USERDEFINED)
            KVLOG(KvLogWarning, L"The scheduled task \"" << task.name << L"\" (id " << task.taskId
                                                         << L") has a user-defined period of " << PeriodSeconds(task)
                                                         << L" seconds; it is kept but never runs.");
        else
            KVLOG(KvLogWarning, L"The scheduled task \"" << task.name << L"\" (id " << task.taskId
                                                         << L") has the unknown periodicity " << task.periodicity
                                                         << L"; it is kept but never runs.");
    }
}

}  // namespace

TaskScheduler::TaskScheduler(const std::wstring& taskFilePath, PluginContainer& container, ServerProxy& server,
                             AgentIdSource agentId)
    : Thread(L"TaskScheduler"),
      m_path(taskFilePath),
      m_container(container),
      m_server(server),
      m_agentId(std::move(agentId)),
      m_clock(&Time::Now) {
    try {
        readTaskFile(m_path, m_tasks);
    } catch (const Exception& e) {
        KVLOG(KvLogError,
              e.text() << L" " << m_path << L": " << m_tasks.size() << L" tasks read before the error are kept.");
    }
    LogNeverDue(m_tasks);
}

TaskScheduler::~TaskScheduler() {
    Thread::Stop(-1);
    CriticalSectionLock hold(m_lock);
    try {
        writeTaskFile(m_path, m_tasks);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The tasks could not be saved at the end: " << e.text() << L" " << m_path);
    }
}

void TaskScheduler::Start() {
    if (!Thread::Start() && !IsRunning()) throw Exception(L"The task scheduler's thread cannot be started.", -1);
}

void TaskScheduler::Stop() { Thread::Stop(-1); }

void TaskScheduler::GetTasks(std::vector<Task>& tasks) {
    CriticalSectionLock hold(m_lock);
    ConvertTasksToWire(m_tasks, tasks);
}

void TaskScheduler::SetTasks(const std::vector<Task>& tasks) {
    std::vector<ScheduledTask> records;
    ConvertServerTasks(&tasks, records);
    SetTasks(records);
}

void TaskScheduler::GetTasks(std::vector<ScheduledTask>& tasks) {
    CriticalSectionLock hold(m_lock);
    tasks.insert(tasks.end(), m_tasks.begin(), m_tasks.end());
}

void TaskScheduler::SetTasks(const std::vector<ScheduledTask>& tasks) {
    checkTasksForFile(tasks);
    CriticalSectionLock hold(m_lock);
    m_tasks = tasks;
    for (ScheduledTask& task : m_tasks) computeNextRunNow(task);
    LogNeverDue(m_tasks);
    writeTaskFile(m_path, m_tasks);
}

void TaskScheduler::SetClock(Clock clock) {
    CriticalSectionLock hold(m_lock);
    m_clock = clock ? std::move(clock) : Clock(&Time::Now);
}

bool TaskScheduler::Initial() {
    CriticalSectionLock hold(m_lock);
    for (ScheduledTask& task : m_tasks) {
        if (!task.catchUp) computeNextRunNow(task);
    }
    return true;
}

void TaskScheduler::Run() {
    while (!CheckStop()) {
        checkDueTasks();
        Pause(CHECK_INTERVAL_MS);
    }
}

void TaskScheduler::checkDueTasks() {
    CriticalSectionLock hold(m_lock);
    bool changed = false;
    for (ScheduledTask& task : m_tasks) {
        if (!isDue(task, m_clock())) continue;
        if (task.state != TASK_EXEC_IN_PROGRESS) executeScheduledTask(task);
        // The next run follows every attempt, whatever became of it, so that
        // a failed task waits for its next period.
        task.lastRun = task.start;
        computeNextRunNow(task);
        changed = true;
    }
    if (changed) writeTasksLogged();
}

void TaskScheduler::executeScheduledTask(ScheduledTask& task) {
    const std::wstring running = AgentMessage(MSG_RUNNING_SCHEDULED_TASK);
    KVLOG(KvLogInfo, running << L" \"" << task.name << L"\"");
    try {
        runScheduledTask(task);
    } catch (const Exception& e) {
        reportFailure(task, e.text());
        return;
    } catch (const std::exception& e) {
        reportFailure(task, Utf8ToWide(e.what()));
        return;
    } catch (...) {
        reportFailure(task, L"The command failed without a text.");
        return;
    }
    KVLOG(KvLogInfo, running << AgentMessage(MSG_DONE));
}

void TaskScheduler::runScheduledTask(ScheduledTask& task) {
    const int32_t productId = static_cast<int32_t>(task.entityId);
    CriticalSectionLock hold(m_container);
    if (!m_container.HasProduct(productId)) return;
    task.state = TASK_EXEC_IN_PROGRESS;
    Command wire;
    ConvertCommandToWire(task.command, wire);
    PluginCommand command;
    ConvertWireCommandToPlugin(wire, command);
    try {
        m_container.GetPluginByProductId(productId)->commandProduct(command);
    } catch (...) {
        task.state = TASK_EXEC_FAILURE;
        throw;
    }
    task.state = TASK_EXEC_SUCCESS;
}

void TaskScheduler::reportFailure(const ScheduledTask& task, const std::wstring& text) {
    try {
        m_server.NotifyError(m_agentId ? m_agentId() : 0, static_cast<int32_t>(task.entityId), eAgentErrorLevelError,
                             text);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The failure of the scheduled task \"" << task.name << L"\" could not be reported: "
                                                                  << Utf8ToWide(e.what()));
    }
    KVLOG(KvLogError, L"The scheduled task \"" << task.name << L"\" failed: " << text);
}

void TaskScheduler::computeNextRunNow(ScheduledTask& task) { computeNextRun(task, m_clock()); }

void TaskScheduler::writeTasksLogged() {
    try {
        writeTaskFile(m_path, m_tasks);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The tasks could not be saved after a run: " << e.text() << L" " << m_path);
    }
}

bool TaskScheduler::isNeverDue(const ScheduledTask& task) {
    if (task.periodicity < ONE_TIME || task.periodicity > USERDEFINED) return true;
    return task.periodicity == USERDEFINED && PeriodSeconds(task) <= 0;
}

bool TaskScheduler::isDue(const ScheduledTask& task, const Time& present) {
    if (isNeverDue(task)) return false;
    if (present.dayOfWeek < 0 || present.dayOfWeek > 6) return false;
    if ((task.weekDays & (1 << present.dayOfWeek)) == 0) return false;
    return present > ConsoleWallClock(task, task.start, present);
}

void TaskScheduler::computeNextRun(ScheduledTask& task, const Time& present) {
    if (isNeverDue(task)) return;
    Time fields = ConsoleWallClock(task, task.start, present);
    if (!(present > fields)) return;
    switch (task.periodicity) {
    case ONE_TIME: task.start = TASK_START_NEVER_AGAIN; return;
    case MONTHLY:
        while (present > fields) {
            fields.month += 1;
            fields.Normalize();
        }
        break;
    default: {
        // Stepping a field by a period of fixed length and normalising is
        // the same as adding its seconds; the missed periods are skipped in
        // one step.
        const int64_t period = PeriodSeconds(task);
        int64_t seconds = fields.SystemTime2TimeT();
        const int64_t now = present.SystemTime2TimeT();
        if (now > seconds) seconds += (now - seconds) / period * period;
        fields = Time::FromTimeT(seconds);
        while (present > fields) {
            seconds += period;
            fields = Time::FromTimeT(seconds);
        }
        break;
    }
    }
    const int64_t next = MomentOfConsoleWallClock(task, fields);
    if (next < 0)
        task.start = 0;
    else if (next > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
        task.start = std::numeric_limits<uint32_t>::max();
    else
        task.start = static_cast<uint32_t>(next);
}
