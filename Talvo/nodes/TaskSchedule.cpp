/*
 * Holds one process-wide sheet runner and passes tasks to it, or logs a warning and shows a
 * message box when none is set.
 */
#include "TaskSchedule.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ProductMessageIds.h"
#include "TaskMessageIds.h"
#include "mmc/MmcTypes.h"

#include "corlibw/CKvLogger.h"

#include <utility>

namespace {

TaskSheetRunner& Runner() {
    static TaskSheetRunner runner;
    return runner;
}

}  // namespace

void SetTaskSheetRunner(TaskSheetRunner runner) { Runner() = std::move(runner); }

bool RunTaskSheet(CTaskRecord& task, const TaskSheetOptions& options) {
    // An empty std::function tests false, so a runner that was never set, or was set empty, leads
    // to the message with the task untouched.
    if (const TaskSheetRunner& runner = Runner()) return runner(task, options);
    const std::wstring text = FormatText(MSG_NOT_AVAILABLE_YET, {FormatText(MSG_TASK_SHEET_NAME)});
    KVLOG(KvLogWarning, text);
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
    return false;
}
