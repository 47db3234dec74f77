/*
 * Builds the wizard's two pages and turns their controls into the values the sheet reads back. On
 * both pages Load stores what an existing template holds, Initialise fills the controls once, and
 * signals then keep the dependent controls and the wizard buttons in step. Load has to come before
 * Initialise, since a second Initialise returns at once. The selection page answers from members
 * that OnKillActive copies from the controls, so its time frame is current once the page has been
 * left; the configuration page's getters read the controls directly.
 */
#include "CReportTemplatePages.h"

#include "CReportTemplateSheet.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "ReportMessageIds.h"
#include "StartTimeEdits.h"
#include "mmc/MmcTypes.h"

#include "corlibw/TimeUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cwctype>
#include <ctime>
#include <stdexcept>

namespace {

constexpr uint32_t kNoTimeframe = 0xFFFFFFFF;
constexpr uint32_t kDay = 86400;
// The position in this table is the choice number, shared with m_choice and kChoiceSeconds; the
// last entry is the custom choice. Reordering one table means reordering the other.
constexpr int kChoiceButtons[6] = {334, 338, 340, 342, 344, 346};
// The position is the schedule choice 0 to 2; the record's schedule type is one more.
constexpr int kScheduleButtons[3] = {360, 361, 363};
// A month is a flat 30 days. Load divides by the same lengths that Timeframe multiplies by, so a
// custom time frame of whole days survives the round trip.
constexpr uint32_t kUnitDays[3] = {1, 7, 30};

QString Text(uint32_t id) { return QString::fromStdWString(FormatText(id)); }

// The control number is also the button's id in the group, which is how the pages fetch a button
// later.
QRadioButton* Radio(QButtonGroup* group, int id, const QString& text, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(QString::number(id));
    group->addButton(button, id);
    return button;
}

// The sizes are compared first because std::equal reads as many characters of b as a has. Letters
// are folded one wchar_t at a time, so spellings of different length never match.
bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace

// Gives 49710 for days, 7101 for weeks and 1657 for 30-day months: 1657 * 2592000 = 4294944000
// still fits, one month more would not.
uint32_t CReportTemplateSelPage::MaxCount(uint32_t daysPerUnit) {
    if (daysPerUnit == 0) return 0;
    // Strictly below 0xFFFFFFFF, the value that means "no time frame".
    return (kNoTimeframe - 1) / (daysPerUnit * kDay);
}

// The page keeps a reference to the types, not a copy, so the caller's vector must outlive it and
// keep its order.
CReportTemplateSelPage::CReportTemplateSelPage(CReportTemplateSheet& sheet,
                                               const std::vector<ReportTemplateInfoRecord>& types)
    : CSafePropertyPage(372, 0),
      m_sheet(sheet),
      m_types(types),
      m_list(new QListWidget(this)),
      m_description(new QLabel(this)),
      m_choices(new QButtonGroup(this)),
      m_countSpin(new QSpinBox(this)),
      m_unit(new QComboBox(this)) {
    m_chosen.softwarePackageId = -1;
    m_list->setObjectName("332");
    m_description->setObjectName("336");
    m_description->setWordWrap(true);
    m_countSpin->setObjectName("354");
    // The count's text field is the spin box's own.
    if (auto* edit = m_countSpin->findChild<QLineEdit*>()) edit->setObjectName("356");
    m_countSpin->setRange(0, static_cast<int>(MaxCount(1)));
    m_countSpin->setValue(1);
    m_unit->setObjectName("358");

    auto* frame = new QGroupBox(this);
    auto* grid = new QGridLayout(frame);
    const wchar_t* labels[5] = {L"1 day", L"1 week", L"30 days", L"91 days (quarter)", L"365 days"};
    for (int i = 0; i < 5; ++i)
        grid->addWidget(Radio(m_choices, kChoiceButtons[i], QString::fromWCharArray(labels[i]), frame), i, 0, 1, 3);
    grid->addWidget(Radio(m_choices, kChoiceButtons[5], QString(), frame), 5, 0);
    grid->addWidget(m_countSpin, 5, 1);
    grid->addWidget(m_unit, 5, 2);
    m_choices->setExclusive(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_description);
    layout->addWidget(frame);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnTypeChanged(); });
    // A new choice toggles two buttons, the old one off and the new one on; reacting to the
    // checked one handles the change once.
    connect(m_choices, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked) OnChoiceChanged();
    });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] { OnUnitChanged(); });
    connect(m_countSpin, &QSpinBox::valueChanged, this, [this] { UpdateButtons(); });
}

// Stores the values for Initialise and touches no control. The time frame is split into a choice
// or, failing that, a count and a unit.
void CReportTemplateSelPage::Load(int32_t infoId, int32_t softwarePackageId, uint32_t timeframe) {
    m_changeMode = true;
    m_infoId = infoId;
    m_chosen.infoId = infoId;
    m_chosen.softwarePackageId = softwarePackageId;
    m_count = 1;
    m_unitIndex = 0;
    switch (timeframe) {
    case 86400:
    // A template without a time frame gets a valid choice too; Timeframe still answers 0xFFFFFFFF
    // as long as the type has none.
    case kNoTimeframe: m_choice = 0; break;
    case 604800: m_choice = 1; break;
    case 2592000: m_choice = 2; break;
    case 7862400:
    // 7884000 is 91.25 days, a quarter of 365. It shows as the 91-day choice and is read back as
    // 7862400.
    case 7884000: m_choice = 3; break;
    case 31536000: m_choice = 4; break;
    default:
        m_choice = kCustomChoice;
        // The largest unit that divides evenly wins: 5184000 becomes 2 months, 1209600 becomes 2
        // weeks, 864000 becomes 10 days. 210 days divide by both 30 and 7 and show as 7 months.
        if (timeframe % (30 * kDay) == 0) {
            m_unitIndex = 2;
            m_count = timeframe / (30 * kDay);
        } else if (timeframe % (7 * kDay) == 0) {
            m_unitIndex = 1;
            m_count = timeframe / (7 * kDay);
        } else {
            m_count = timeframe / kDay;
        }
        break;
    }
    m_daysPerUnit = kUnitDays[m_unitIndex];
}

// A custom choice of 3 weeks gives 3 * 7 * 86400 = 1814400. The count is capped first, so the
// 32-bit product cannot wrap or reach 0xFFFFFFFF.
uint32_t CReportTemplateSelPage::Timeframe() const {
    if (!m_chosen.hasTimeframe) return kNoTimeframe;
    if (m_choice >= 0 && m_choice < kCustomChoice) return kChoiceSeconds[m_choice];
    return std::min(m_count, MaxCount(m_daysPerUnit)) * m_daysPerUnit * kDay;
}

void CReportTemplateSelPage::Initialise() {
    if (m_initialised) return;
    m_initialised = true;
    int found = -1;
    // Filling the list must not run OnTypeChanged, which would replace the loaded type.
    m_list->blockSignals(true);
    for (size_t i = 0; i < m_types.size(); ++i) {
        m_list->addItem(QString::fromStdWString(m_types[i].infoName));
        if (m_changeMode && found < 0 && m_types[i].infoId == m_infoId) found = static_cast<int>(i);
    }
    m_list->blockSignals(false);
    // The first item added to an empty combo box becomes current and would signal a unit change
    // before the loaded unit is set.
    m_unit->blockSignals(true);
    for (uint32_t id : {MSG_REPORT_UNIT_DAYS, MSG_REPORT_UNIT_WEEKS, MSG_REPORT_UNIT_MONTHS}) m_unit->addItem(Text(id));
    for (int i = 0; i < 3; ++i) m_unit->setItemData(i, static_cast<int>(kUnitDays[i]));
    m_unit->setCurrentIndex(m_unitIndex);
    m_unit->blockSignals(false);
    m_countSpin->blockSignals(true);
    // The bound has to precede the value, because a spin box clamps a value to the range it has at
    // that moment.
    m_countSpin->setMaximum(static_cast<int>(MaxCount(kUnitDays[m_unitIndex])));
    m_countSpin->setValue(static_cast<int>(std::min(m_count, MaxCount(kUnitDays[m_unitIndex]))));
    m_countSpin->blockSignals(false);
    if (found >= 0) {
        // The template's type, with the choice it was loaded with.
        const int choice = m_choice;
        m_list->blockSignals(true);
        m_list->setCurrentRow(found);
        m_list->blockSignals(false);
        // The full type record replaces the ids stored by Load. If the type is not in the list,
        // those ids stay in m_chosen and go back into the record.
        m_chosen = m_types[static_cast<size_t>(found)];
        m_description->setText(QString::fromStdWString(m_chosen.infoDescription));
        // Checked before EnableTimeframe, which moves the choice to 1 week when the type has no
        // time frame.
        m_choices->button(kChoiceButtons[choice])->setChecked(true);
        EnableTimeframe(m_chosen.hasTimeframe);
    } else {
        // With no type selected the time frame is locked at 1 week; OnTypeChanged unlocks it.
        EnableTimeframe(false);
        m_choices->button(kChoiceButtons[1])->setChecked(true);
    }
    UpdateCustomControls();
    UpdateButtons();
    // A template keeps its report type.
    if (m_changeMode) m_list->setEnabled(false);
    m_daysPerUnit = kUnitDays[std::clamp(m_unit->currentIndex(), 0, 2)];
}

void CReportTemplateSelPage::OnSetActive() {
    Initialise();
    UpdateButtons();
}

// Timeframe, Choice and Count work on the members read here, so edits made on the page do not
// count until it is left.
bool CReportTemplateSelPage::OnKillActive() {
    ReadControls();
    return true;
}

int CReportTemplateSelPage::ControlChoice() const {
    for (int i = 0; i < 6; ++i)
        if (m_choices->button(kChoiceButtons[i])->isChecked()) return i;
    return 1;
}

void CReportTemplateSelPage::ReadControls() {
    m_choice = ControlChoice();
    m_unitIndex = std::clamp(m_unit->currentIndex(), 0, 2);
    m_daysPerUnit = kUnitDays[m_unitIndex];
    m_count = static_cast<uint32_t>(std::max(0, m_countSpin->value()));
}

// Enabling frees the radio buttons alone; the count and unit depend on the custom choice and are
// left to UpdateCustomControls.
void CReportTemplateSelPage::EnableTimeframe(bool enable) {
    for (int id : kChoiceButtons) m_choices->button(id)->setEnabled(enable);
    if (!enable) {
        m_choices->button(kChoiceButtons[1])->setChecked(true);
        m_countSpin->setEnabled(false);
        m_unit->setEnabled(false);
    }
}

void CReportTemplateSelPage::OnTypeChanged() {
    const int row = m_list->currentRow();
    if (row < 0 || static_cast<size_t>(row) >= m_types.size()) {
        UpdateButtons();
        return;
    }
    // List rows were added in the order of m_types, so the row is the index.
    m_chosen = m_types[static_cast<size_t>(row)];
    m_description->setText(QString::fromStdWString(m_chosen.infoDescription));
    EnableTimeframe(m_chosen.hasTimeframe);
    if (m_chosen.hasTimeframe) UpdateCustomControls();
    UpdateButtons();
}

void CReportTemplateSelPage::OnChoiceChanged() {
    UpdateCustomControls();
    UpdateButtons();
}

void CReportTemplateSelPage::OnUnitChanged() {
    const int index = std::clamp(m_unit->currentIndex(), 0, 2);
    m_daysPerUnit = kUnitDays[index];
    // The count follows the unit's bound, so that the seconds always fit.
    m_countSpin->setMaximum(static_cast<int>(MaxCount(m_daysPerUnit)));
    UpdateButtons();
}

void CReportTemplateSelPage::UpdateCustomControls() {
    const bool custom =
        m_choices->button(kChoiceButtons[5])->isChecked() && m_choices->button(kChoiceButtons[5])->isEnabled();
    m_countSpin->setEnabled(custom);
    m_unit->setEnabled(custom);
}

// Signals reach this page while the other one is showing or while Initialise runs, and the buttons
// belong to the active page.
void CReportTemplateSelPage::UpdateButtons() {
    if (m_sheet.Page(m_sheet.ActiveIndex()) != this) return;
    const bool selected = m_list->currentRow() >= 0;
    const bool custom = m_choices->button(kChoiceButtons[5])->isChecked();
    // The spin box allows 0, which would make an empty time frame, so Next waits for another
    // count.
    const bool next = selected && (!custom || m_countSpin->value() != 0);
    m_sheet.SetWizardButtons(next ? CReportTemplateSheet::kNext : 0);
}

CReportTemplateConfigPage::CReportTemplateConfigPage(CReportTemplateSheet& sheet,
                                                     std::vector<std::wstring> existingNames)
    : CSafePropertyPage(373, 0),
      m_sheet(sheet),
      m_existingNames(std::move(existingNames)),
      m_name(new QLineEdit(this)),
      m_scheduled(new QCheckBox(QStringLiteral("Run the report on a schedule"), this)),
      m_schedule(new QButtonGroup(this)),
      m_date(new QDateEdit(this)),
      m_time(new QTimeEdit(this)) {
    m_name->setObjectName("280");
    m_scheduled->setObjectName("349");
    m_date->setObjectName("365");
    m_time->setObjectName("366");
    m_date->setCalendarPopup(true);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The span a 32-bit time of the server holds, in local time.
    m_date->setDateRange(QDate(1970, 1, 1), QDate(2038, 1, 18));
    m_schedule->setExclusive(true);

    auto* form = new QFormLayout();
    form->addRow(QStringLiteral("Name:"), m_name);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_scheduled);
    auto* choices = new QHBoxLayout();
    choices->addWidget(Radio(m_schedule, kScheduleButtons[0], Text(MSG_REPORT_DAILY), this));
    choices->addWidget(Radio(m_schedule, kScheduleButtons[1], Text(MSG_REPORT_WEEKLY), this));
    choices->addWidget(Radio(m_schedule, kScheduleButtons[2], Text(MSG_REPORT_EVERY_30_DAYS), this));
    layout->addLayout(choices);
    auto* when = new QHBoxLayout();
    when->addWidget(m_date);
    when->addWidget(m_time);
    layout->addLayout(when);
    layout->addStretch();

    connect(m_name, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(m_scheduled, &QCheckBox::toggled, this, [this] { UpdateScheduleControls(); });
}

// Any schedule type but 0 counts as scheduled. Types 1 to 3 become choices 0 to 2; another value
// leaves the choice at weekly.
void CReportTemplateConfigPage::Load(const std::wstring& name, int32_t scheduleType, int64_t startTime) {
    m_changeMode = true;
    m_name->setText(QString::fromStdWString(name));
    m_loadedScheduled = scheduleType != 0;
    m_loadedStart = startTime;
    if (scheduleType >= 1 && scheduleType <= 3) m_loadedChoice = scheduleType - 1;
}

void CReportTemplateConfigPage::Initialise() {
    if (m_initialised) return;
    m_initialised = true;
    if (m_changeMode && m_loadedScheduled) {
        ShowStoredStart(m_loadedStart, *m_date, *m_time);
        m_scheduled->setChecked(true);
        m_schedule->button(kScheduleButtons[m_loadedChoice])->setChecked(true);
    } else {
        const QDateTime now = QDateTime::currentDateTime();
        m_date->setDate(now.date());
        m_time->setTime(now.time().addSecs(600));
        m_scheduled->setChecked(false);
        // A choice is checked even with the schedule off, so that ticking the box later finds one
        // selected.
        m_schedule->button(kScheduleButtons[1])->setChecked(true);
    }
    // Called directly because setChecked sends no signal when the state stays the same, as with a
    // box that was already clear.
    UpdateScheduleControls();
}

void CReportTemplateConfigPage::OnSetActive() {
    Initialise();
    m_name->setFocus();
    UpdateButtons();
}

std::wstring CReportTemplateConfigPage::Name() const { return m_name->text().toStdWString(); }

bool CReportTemplateConfigPage::Scheduled() const { return m_scheduled->isChecked(); }

int CReportTemplateConfigPage::ScheduleChoice() const {
    for (int i = 0; i < 3; ++i)
        if (m_schedule->button(kScheduleButtons[i])->isChecked()) return i;
    return 1;
}

int64_t CReportTemplateConfigPage::StartTime() const { return StoredStartOf(*m_date, *m_time); }

void CReportTemplateConfigPage::UpdateScheduleControls() {
    const bool on = m_scheduled->isChecked();
    m_date->setEnabled(on);
    m_time->setEnabled(on);
    for (int id : kScheduleButtons) m_schedule->button(id)->setEnabled(on);
}

// Finish is shown but disabled while the name is empty, so OnWizardFinish does not test for that.
void CReportTemplateConfigPage::UpdateButtons() {
    if (m_sheet.Page(m_sheet.ActiveIndex()) != this) return;
    m_sheet.SetWizardButtons(
        CReportTemplateSheet::kBack |
        (m_name->text().isEmpty() ? CReportTemplateSheet::kDisabledFinish : CReportTemplateSheet::kFinish));
}

// Returning false refuses the finish. Each listed name is compared, so a template being changed
// can keep its name only if the caller left it out of the list.
bool CReportTemplateConfigPage::OnWizardFinish() {
    const std::wstring name = Name();
    for (const std::wstring& existing : m_existingNames) {
        if (!EqualNoCase(existing, name)) continue;
        ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_REPORT_NAME_TAKEN, {name}), FormatText(MSG_ERROR_CAPTION),
                       MB_OK | MB_ICONEXCLAMATION);
        m_name->setFocus();
        return false;
    }
    return true;
}
