#include "CTasksPropertySheet.h"

#include "CComputerGroupBase.h"
#include "ConsoleMessages.h"
#include "ModalWindow.h"
#include "TaskMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/TimeUtils.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <exception>

CTasksPropertySheet::CTasksPropertySheet(const std::wstring& title, QWidget* parent)
    : CMMCPropertySheet(QString::fromStdWString(title), parent), m_period(*this), m_start(*this) {
    // The overview page belongs to the sheet but is not shown.
    m_overview.setParent(this);
    m_overview.hide();
    AddPage(&m_period);
    AddPage(&m_start);
    // Wizard mode: no tabs, no OK and no Apply; Back, Next or Finish, and
    // Cancel.
    RemoveApplyButton();
    Tabs()->tabBar()->hide();
    QPushButton* ok = SheetButton(1);
    auto* box = ok ? qobject_cast<QDialogButtonBox*>(ok->parentWidget()) : nullptr;
    if (ok) ok->hide();
    auto make = [&](int id, const QString& text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        if (box) box->addButton(button, QDialogButtonBox::ActionRole);
        return button;
    };
    m_back = make(kBackButton, QStringLiteral("< Back"));
    m_next = make(kNextButton, QStringLiteral("Next >"));
    m_finish = make(kFinishButton, QStringLiteral("Finish"));
    connect(m_back, &QPushButton::clicked, this, [this] { Back(); });
    connect(m_next, &QPushButton::clicked, this, [this] { Next(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { Finish(); });
    SetWizardButtons(0);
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

void CTasksPropertySheet::SetWizardButtons(int flags) {
    m_buttonFlags = flags;
    if (!m_back) return;
    const bool finish = (flags & (kFinish | kDisabledFinish)) != 0;
    m_back->setEnabled((flags & kBack) != 0);
    m_next->setVisible(!finish);
    m_next->setEnabled((flags & kNext) != 0);
    m_finish->setVisible(finish);
    m_finish->setEnabled((flags & kFinish) != 0);
    // Enter takes the step that is offered.
    m_next->setDefault(!finish);
    m_finish->setDefault(finish);
}

QPushButton* CTasksPropertySheet::WizardButton(int id) const {
    switch (id) {
    case kBackButton: return m_back;
    case kNextButton: return m_next;
    case kFinishButton: return m_finish;
    default: return SheetButton(id);
    }
}

void CTasksPropertySheet::showEvent(QShowEvent* event) {
    CMMCPropertySheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    if (CSafePropertyPage* page = Page(ActiveIndex())) page->OnSetActive();
}

void CTasksPropertySheet::Back() {
    if (!(m_buttonFlags & kBack) || ActiveIndex() <= 0) return;
    SetActivePage(ActiveIndex() - 1);
}

void CTasksPropertySheet::Next() {
    if (!(m_buttonFlags & kNext) || ActiveIndex() + 1 >= PageCount()) return;
    SetActivePage(ActiveIndex() + 1);
}

void CTasksPropertySheet::Finish() {
    if (!(m_buttonFlags & kFinish)) return;
    if (CSafePropertyPage* page = Page(ActiveIndex()); page && !page->OnKillActive()) return;
    done(kFinishButton);
}
