#pragma once
// tasks.eag, the file in the agent's data directory that keeps the scheduled
// tasks across restarts.
//
// The file is UTF-16LE text: the byte-order mark, then lines "key=value",
// each ended by one line feed. "tasks_count=" and the number of tasks come
// first, then one record per task, opened by its header line
// "## TASK_VERSION=<n>" and followed by the task's fields in a fixed order.
// The record version tells which field lines the record holds (1600: the
// user-defined interval and the week days, 1700: the creation time, 1800: the
// user-defined seconds, 1900: the catch-up flag and the console's time-zone
// offset). Records of a version above 1900 hold the password in the
// reversible encoding for stored secrets; older records hold it as plain
// text. Records are always written with the protected password.
//
// A read takes at most 1022 characters (the line feed included) at a time,
// so the writer refuses values that would make a longer line, and values
// holding a line feed, instead of writing a file that reads back wrongly.
// The file holds passwords: it is written readable by its owner only,
// through a temporary file that replaces it in one step.

#include "plugins/ScheduledTask.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file's name in the data directory.
constexpr const wchar_t TASK_FILE_NAME[] = L"tasks.eag";
// The record layout the file's fields follow.
constexpr int32_t TASK_RECORD_VERSION = 1900;
// The version of the records written (the layout of 1900, protected password).
constexpr int32_t TASK_RECORD_VERSION_PROTECTED_PASSWORD = 1901;
// Characters a read takes at most, the line feed included.
constexpr size_t TASK_FILE_READ_LIMIT = 1022;

// Appends the tasks of the file. A file that does not exist or cannot be
// opened appends nothing. A line out of form (no "=", or the file ends
// early) throws Exception "Invalid format of task file" (code -1); the tasks
// read completely before it are appended already.
void readTaskFile(const std::wstring& path, std::vector<ScheduledTask>& tasks);

// Replaces the file by the tasks. Throws Exception "Can't open task file"
// (code -1) when it cannot be written, and the Exception of
// checkTasksForFile for a task that the file cannot keep (nothing is
// written then).
void writeTaskFile(const std::wstring& path, const std::vector<ScheduledTask>& tasks);

// Throws Exception (code 87) naming the task and its field when a task
// cannot be kept by the file unchanged: a value with a line feed, a line
// longer than a read takes, a password too long to be stored protected.
void checkTasksForFile(const std::vector<ScheduledTask>& tasks);
