#pragma once
// What the task items ask of the dialog library: the task schedule sheet.
// The dialog library sets it; without one the task items say so and change
// nothing.

#include "ConsoleRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IConsole2;

struct TaskSheetOptions {
    // The sheet's caption (empty: none).
    std::wstring title;
    // The task exists already: its start is shown as it is, and its own name
    // may stay although it is among the existing names.
    bool changeMode = false;
    // Whether the catch-up box is shown.
    bool catchUpOffered = true;
    // A name the user cannot change (empty: the name is edited).
    std::wstring fixedName;
    // The names the task must not take, compared without regard to case.
    std::vector<std::wstring> existingNames;
};

// Runs the sheet over the task; on Finish stores the sheet's values into the
// task and answers true, else leaves the task as it was.
using TaskSheetRunner = std::function<bool(CTaskRecord& task, const TaskSheetOptions& options)>;
void SetTaskSheetRunner(TaskSheetRunner runner);
// The runner's answer; without a runner the message "not available yet" and
// false.
bool RunTaskSheet(CTaskRecord& task, const TaskSheetOptions& options);

// A node that lists its own tasks and can show one of them (a group that
// defines a task its members inherit).
class ITaskListOwner {
public:
    virtual ~ITaskListOwner() = default;
    // Shows the node's task list and selects the task; false when the list
    // does not hold it.
    virtual bool ShowTask(uint32_t taskId, IConsole2* console) = 0;
};
