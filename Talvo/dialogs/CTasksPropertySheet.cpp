#include "CTasksPropertySheet.h"

#include "CComputerGroupBase.h"
#include "ConsoleMessages.h"
#include "ModalWindow.h"
#include "TaskMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/TimeUtils.h"


#include <exception>

CTasksPropertySheet::CTasksPropertySheet(const std::wstring& title, QWidget* parent)
    : CMMCWizardSheet(QString::fromStdWString(title), parent), m_period(*this), m_start(*this) {
    // The overview page belongs to the sheet but is not shown.
    m_overview.setParent(this);
    m_overview.hide();
    AddPage(&m_period);
    AddPage(&m_start);
    Load(CTaskRecord(), false, true);
    m_changeMode = false;
}

int CTasksPropertySheet::Run(CTaskRecord& task, const TaskSheetOptions& options, QWidget* parent) {
    CTasksPropertySheet sheet(options.title, parent ? parent : static_cast<QWidget*>(GetDialogParentWnd()));
    sheet.SetFixedName(options.fixedName);
    sheet.SetExistingNames(options.existingNames);
    sheet.Load(task, options.changeMode, options.catchUpOffered);
    const int result = sheet.DoModal();
    if (result != kFinishButton) return result;
    try {
        sheet.Store(task);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The task's schedule could not be taken: " << QString::fromUtf8(e.what()).toStdWString());
        return 2;
    }
    return result;
}

void CTasksPropertySheet::Install() {
    SetTaskSheetRunner(
        [](CTaskRecord& task, const TaskSheetOptions& options) { return Run(task, options) == kFinishButton; });
    CComputerGroupBase::GetDialogs().importTaskSchedule = [](CTaskRecord& task) {
        TaskSheetOptions options;
        options.fixedName = FormatText(MSG_TASK_DIRECTORY_IMPORT_NAME);
        CTaskRecord scheduled = task;
        scheduled.name = options.fixedName;
        if (Run(scheduled, options) != kFinishButton) return false;
        scheduled.clientTimeZoneOffset = getTimezone();
        task = scheduled;
        return true;
    };
}

void CTasksPropertySheet::Load(const CTaskRecord& record, bool changeMode, bool catchUpOffered) {
    m_changeMode = changeMode;
    m_catchUpOffered = catchUpOffered;
    m_loadedName = record.name;
    m_period.SetName(record.name);
    m_period.SetChoice(record.periodicity);
    if (record.periodicity == CTasksPeriodPage::kUserDefined) {
        const auto hours = static_cast<uint32_t>(record.userDefinedInterval);
        const auto seconds = static_cast<uint32_t>(record.userDefinedIntervalSeconds);
        m_period.SetInterval(seconds / 60 + hours * 60);
    }
    m_start.SetStart(record.start);
    m_start.SetWeekDays(record.weekDays);
    m_start.SetCatchUp(record.catchUp);
}

void CTasksPropertySheet::Store(CTaskRecord& record) const {
    record.name = m_period.Name();
    const int choice = m_period.Choice();
    record.periodicity = choice;
    if (choice == CTasksPeriodPage::kUserDefined) {
        const uint32_t minutes = m_period.Interval();
        record.userDefinedInterval = static_cast<int32_t>(minutes / 60);
        record.userDefinedIntervalSeconds = static_cast<int32_t>((minutes % 60) * 60);
    }
    record.start = m_start.Start();
    record.weekDays = m_start.WeekDaysShown() ? m_start.CheckedWeekDays() : 127;
    record.catchUp = m_start.CatchUp();
}

void CTasksPropertySheet::SetExistingNames(std::vector<std::wstring> names) {
    m_period.SetExistingNames(std::move(names));
}
