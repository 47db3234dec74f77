#pragma once
// The agent's record of one task that the management server defined for this
// computer: a product command run once, hourly, daily, weekly, monthly or
// every user-defined number of hours and seconds, on chosen days of the
// week. Texts are wide; the wire record `Task` carries the same fields in the
// same order with texts in UTF-8.

#include "ConfigurationRecords.h"

#include "enterpriseH.h"

#include <cstdint>
#include <string>
#include <vector>

// The start of a one-time task that has run or was found past: a moment
// (2038-01-18 14:14:07 UTC) that the scheduler never reaches.
constexpr uint32_t TASK_START_NEVER_AGAIN = 2147436847u;
// Every day of the week (bit 1 Sunday .. bit 64 Saturday).
constexpr int32_t TASK_ALL_WEEK_DAYS = 127;

struct ScheduledTask {
    std::wstring name;
    int32_t taskId = -1;  // the server's id of the task
    CommandRecord command;
    int32_t periodicity = -1;                // a TaskPeriodicity value
    int32_t state = -1;                      // a TaskExecutionState value
    uint32_t start = 0;                      // seconds since 1970: when the task is next due
    uint32_t lastRun = 0;                    // the due moment of the latest run
    std::wstring userName;                   // kept and reported back, not used to run the task
    std::wstring password;                   // likewise; stored protected in the task file
    uint32_t entityId = 0;                   // product id of the plug-in that runs the command
    int32_t userDefinedInterval = 0;         // hours of the USERDEFINED period
    int32_t userDefinedIntervalSeconds = 0;  // seconds added to those hours
    int32_t weekDays = TASK_ALL_WEEK_DAYS;   // a WeekDays bit set
    int32_t creationTime = 0;
    bool catchUp = true;                // a run missed while the agent was down is made up at start
    int32_t clientTimezoneOffset = -1;  // minutes west of UTC of the console's clock; -1 none

    bool operator==(const ScheduledTask&) const = default;
};

// Field by field, texts between UTF-8 and wide, the command through the
// command conversions; numbers and the flag are copied unchanged.
void ConvertTaskFromWire(const Task& from, ScheduledTask& to);
void ConvertTaskToWire(const ScheduledTask& from, Task& to);
// Appends one record per wire task, in order; an absent list appends nothing.
void ConvertServerTasks(const std::vector<Task>* from, std::vector<ScheduledTask>& to);
// Appends one wire task per record, in order.
void ConvertTasksToWire(const std::vector<ScheduledTask>& from, std::vector<Task>& to);
