/*
 * Two wizard pages that gather a task's schedule: the first its name and period, the second its
 * start, week days and catch-up option. Both work through the shared sheet, which supplies the
 * mode and takes the wizard buttons, and the second page reads the first one's choice to decide
 * whether week days matter. One-time setup waits for the first activation, and the buttons are
 * worked out again on activation and whenever an input they depend on changes.
 */
#include "CTasksPages.h"

#include "CIntervalTimeCtrl.h"
#include "CTasksPropertySheet.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "StartTimeEdits.h"
#include "TaskMessageIds.h"
#include "mmc/MmcTypes.h"

#include "corlibw/TimeUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <cwctype>
#include <stdexcept>

namespace {

QString Text(uint32_t id) { return QString::fromStdWString(FormatText(id)); }

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

void ShowError(uint32_t message) {
    ShowMessageBox(GetDialogParentHwnd(), FormatText(message), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

// Periods whose task runs on chosen week days.
bool UsesWeekDays(int choice) { return choice == 1 || choice == 2 || choice == CTasksPeriodPage::kUserDefined; }

}  // namespace

CTasksPeriodPage::CTasksPeriodPage(CTasksPropertySheet& sheet)
    : CSafePropertyPage(337, 0),
      m_sheet(sheet),
      m_name(new QLineEdit(this)),
      m_periods(new QGroupBox(QStringLiteral("Period"), this)),
      m_choices(new QButtonGroup(this)),
      m_interval(new CIntervalTimeCtrl(this)) {
    m_name->setObjectName("276");
    m_periods->setObjectName("309");
    m_interval->setObjectName("422");
    m_interval->setDisplayFormat(Text(MSG_TASK_INTERVAL_FORMAT));
    m_interval->SetInterval(60);
    m_choices->setExclusive(true);
    // The position is the button's id and so the value Choice returns: 0 once, 1 hourly, 2 daily,
    // 3 weekly, 4 monthly. The 0 at the end marks the entry with a literal label. The loop runs up
    // to kUserDefined, which must therefore stay within this table.
    const uint32_t texts[] = {MSG_TASK_PERIOD_ONCE,   MSG_TASK_PERIOD_HOURLY,  MSG_TASK_PERIOD_DAILY,
                              MSG_TASK_PERIOD_WEEKLY, MSG_TASK_PERIOD_MONTHLY, 0};
    auto* choices = new QVBoxLayout(m_periods);
    for (int i = 0; i <= kUserDefined; ++i) {
        auto* radio = new QRadioButton(texts[i] ? Text(texts[i]) : QStringLiteral("User-defined"), m_periods);
        m_choices->addButton(radio, i);
        if (i == kUserDefined) {
            auto* row = new QHBoxLayout();
            row->addWidget(radio);
            row->addWidget(m_interval);
            choices->addLayout(row);
        } else {
            choices->addWidget(radio);
        }
    }
    m_choices->button(0)->setChecked(true);
    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), m_name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_periods);
    layout->addStretch();
    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    // Switching the period toggles two buttons, the old one off and the new one on; only the
    // second needs an update.
    connect(m_choices, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) UpdateControls();
    });
    // The first button was checked before the signals were connected, so the initial state is set
    // by hand.
    UpdateControls();
}

// A changed text emits textChanged and so runs UpdateControls.
void CTasksPeriodPage::SetName(const std::wstring& name) { m_name->setText(QString::fromStdWString(name)); }

std::wstring CTasksPeriodPage::Name() const { return m_name->text().toStdWString(); }

// Values out of range are moved to the nearest end: -1 selects the first period, a too large one
// the user-defined period.
void CTasksPeriodPage::SetChoice(int choice) {
    if (QAbstractButton* button = m_choices->button(std::clamp(choice, 0, kUserDefined))) button->setChecked(true);
}

// checkedId is -1 when no button is checked, which is read as the first period.
int CTasksPeriodPage::Choice() const { return std::max(0, m_choices->checkedId()); }

void CTasksPeriodPage::SetInterval(uint32_t minutes) { m_interval->SetInterval(minutes); }

uint32_t CTasksPeriodPage::Interval() const { return m_interval->GetInterval(); }

void CTasksPeriodPage::Initialise() {
    // Returning to the page must not run this again, as it would put the fixed name back and
    // search the names once more.
    if (m_initialised) return;
    m_initialised = true;
    if (m_sheet.ChangeMode()) {
        // The task may keep its own name.
        const std::wstring own = m_sheet.LoadedName();
        const auto found = std::find_if(m_existingNames.begin(), m_existingNames.end(),
                                        [&](const std::wstring& name) { return EqualNoCase(name, own); });
        // Without this, OnKillActive would refuse an unchanged name as taken.
        if (found != m_existingNames.end()) m_existingNames.erase(found);
    }
    if (!m_sheet.FixedName().empty()) {
        SetName(m_sheet.FixedName());
        m_name->setEnabled(false);
    }
}

void CTasksPeriodPage::OnSetActive() {
    Initialise();
    m_name->setFocus();
    UpdateControls();
}

void CTasksPeriodPage::UpdateControls() {
    m_interval->setEnabled(Choice() == kUserDefined);
    // Setters can change the controls while another page is shown; its buttons must not be
    // overwritten from here.
    if (m_sheet.Page(m_sheet.ActiveIndex()) != this) return;
    m_sheet.SetWizardButtons(m_name->text().isEmpty() ? 0 : CTasksPropertySheet::kNext);
}

// A failed check shows its message, moves the focus to the field concerned and returns false.
// Names are compared without regard to case, so "Backup" collides with "backup".
bool CTasksPeriodPage::OnKillActive() {
    const std::wstring name = Name();
    if (std::any_of(m_existingNames.begin(), m_existingNames.end(),
                    [&](const std::wstring& existing) { return EqualNoCase(existing, name); })) {
        ShowError(MSG_TASK_NAME_TAKEN);
        m_name->setFocus();
        return false;
    }
    // The interval counts only for the user-defined period; a short value left in the disabled
    // field does not matter otherwise.
    if (Choice() == kUserDefined && Interval() < kShortestInterval) {
        ShowError(MSG_TASK_INTERVAL_TOO_SHORT);
        m_interval->setFocus();
        return false;
    }
    return true;
}

CTasksStartPage::CTasksStartPage(CTasksPropertySheet& sheet)
    : CSafePropertyPage(339, 0),
      m_sheet(sheet),
      m_date(new QDateEdit(this)),
      m_time(new QTimeEdit(this)),
      m_days(new QGroupBox(QStringLiteral("Week days"), this)),
      m_catchUp(new QCheckBox(QStringLiteral("Catch up a run that was missed"), this)) {
    m_date->setObjectName("312");
    m_time->setObjectName("315");
    m_days->setObjectName("408");
    m_catchUp->setObjectName("465");
    m_date->setCalendarPopup(true);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The span a 32-bit time of the server holds, in local time.
    m_date->setDateRange(QDate(1970, 1, 1), QDate(2038, 1, 18));
    // The labels, m_dayBoxes and kDayBits share one order, so moving a day in one of them means
    // moving it in the others.
    const uint32_t names[] = {MSG_TASK_MONDAY, MSG_TASK_TUESDAY,  MSG_TASK_WEDNESDAY, MSG_TASK_THURSDAY,
                              MSG_TASK_FRIDAY, MSG_TASK_SATURDAY, MSG_TASK_SUNDAY};
    auto* days = new QGridLayout(m_days);
    for (int i = 0; i < 7; ++i) {
        auto* box = new QCheckBox(Text(names[i]), m_days);
        box->setObjectName(QString::number(385 + i));
        // Four boxes to a row: Monday to Thursday fill the first, and Friday with i = 4 starts the
        // second at column 0.
        days->addWidget(box, i / 4, i % 4);
        m_dayBoxes.push_back(box);
        connect(box, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
    }
    auto* when = new QFormLayout();
    when->addRow(QStringLiteral("Start date:"), m_date);
    when->addRow(QStringLiteral("Start time:"), m_time);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(when);
    layout->addWidget(m_days);
    layout->addWidget(m_catchUp);
    layout->addStretch();
}

void CTasksStartPage::SetStart(int64_t stored) { ShowStoredStart(stored, *m_date, *m_time); }

int64_t CTasksStartPage::Start() const { return StoredStartOf(*m_date, *m_time); }

void CTasksStartPage::SetWeekDays(uint32_t weekDays) {
    for (size_t i = 0; i < m_dayBoxes.size(); ++i) m_dayBoxes[i]->setChecked((weekDays & kDayBits[i]) != 0);
}

// Reads the boxes even while their group is hidden; WeekDaysShown tells whether the days count for
// the period.
uint32_t CTasksStartPage::CheckedWeekDays() const {
    uint32_t days = 0;
    for (size_t i = 0; i < m_dayBoxes.size(); ++i)
        if (m_dayBoxes[i]->isChecked()) days |= kDayBits[i];
    return days;
}

void CTasksStartPage::SetCatchUp(bool catchUp) { m_catchUp->setChecked(catchUp); }

bool CTasksStartPage::CatchUp() const { return m_catchUp->isChecked(); }

// Asks the period page each time, so the answer follows a choice changed after going back.
bool CTasksStartPage::WeekDaysShown() const { return UsesWeekDays(m_sheet.PeriodPage().Choice()); }

void CTasksStartPage::Initialise() {
    if (m_initialised) return;
    m_initialised = true;
    // In change mode the date and time keep what was set before.
    if (!m_sheet.ChangeMode()) {
        const QDateTime now = QDateTime::currentDateTime();
        m_date->setDate(now.date());
        m_time->setTime(now.time().addSecs(600));
    }
    m_catchUp->setVisible(m_sheet.CatchUpOffered());
}

void CTasksStartPage::OnSetActive() {
    Initialise();
    // Set on each activation and not in Initialise, because the period may have changed since the
    // last visit.
    m_days->setVisible(WeekDaysShown());
    m_time->setFocus();
    UpdateButtons();
}

void CTasksStartPage::UpdateButtons() {
    if (m_sheet.Page(m_sheet.ActiveIndex()) != this) return;
    // A period that runs on week days needs at least one of them. For other periods, such as
    // weekly or monthly, unchecked boxes do not hold back the finish button.
    const bool blocked = WeekDaysShown() && CheckedWeekDays() == 0;
    m_sheet.SetWizardButtons(CTasksPropertySheet::kBack |
                             (blocked ? CTasksPropertySheet::kDisabledFinish : CTasksPropertySheet::kFinish));
}
