// The task schedule sheet under the offscreen platform, driven through its
// controls by id: loading and storing the period, the interval, the start
// and the week days, the wizard buttons, the refused names and intervals,
// and the sheet's plain entry point.

#include "CComputerGroupBase.h"
#include "CIntervalTimeCtrl.h"
#include "CTasksPropertySheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "TaskMessageIds.h"
#include "TaskSchedule.h"

#include "corlibw/TimeUtils.h"

#include "CScopedEnv.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Builds a time stamp from local calendar fields, so its result depends on the time zone in force
// when it is called. The month is passed as 1 to 12.
int64_t LocalStart(int year, int month, int day, int hour, int minute) {
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so 17 May 2030 becomes tm_year 130 and
    // tm_mon 4.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A negative value makes mktime work out for itself whether daylight saving applies. The zero
    // left by the initialiser would claim that it does not.
    parts.tm_isdst = -1;
    return normalizeTime(static_cast<int64_t>(std::mktime(&parts)));
}

// GoogleTest builds a new fixture object for each test, so the recorded message boxes start empty
// every time. What is registered globally in SetUp points into this object and has to be withdrawn
// in TearDown.
struct TaskScheduleSheetTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ::tzset();
        SetConsoleServices(&services);
    }
    void TearDown() override {
        // Withdrawn while the services member still exists, so the console is not left with a
        // pointer to a destroyed object.
        SetConsoleServices(nullptr);
        SetTaskSheetRunner({});
        ::tzset();
    }
    // The index counts the radio buttons in the order findChildren returns them. The tests pass
    // periodicity values here, so that order has to match the numbering from 0 to 5. A missing
    // group or too few buttons gives nullptr.
    QRadioButton* Choice(CTasksPropertySheet& sheet, int index) {
        auto* box = Control<QGroupBox>(sheet.PeriodPage(), "309");
        if (!box) return nullptr;
        const QList<QRadioButton*> radios = box->findChildren<QRadioButton*>();
        return index < radios.size() ? radios[index] : nullptr;
    }
    QPushButton* Button(CTasksPropertySheet& sheet, int id) { return sheet.WizardButton(id); }
    // The common starting record. Callers vary the periodicity and then overwrite single fields.
    // The id and node id are not shown in the sheet, which lets a test see whether they survive.
    CTaskRecord Task(int32_t periodicity) {
        CTaskRecord task;
        task.name = L"Nightly scan";
        task.id = 10004;
        task.nodeId = 12;
        task.periodicity = periodicity;
        task.start = LocalStart(2030, 5, 17, 6, 30);
        task.weekDays = 2 | 32;  // Monday and Friday
        task.catchUp = false;
        return task;
    }

    // Members are constructed before SetUp runs, so the variable is already set when tzset reads
    // it there, and LocalStart works in this zone during the test body.
    CScopedEnv timezone{"TZ", "UTC"};
    TestServices services;
};

// Runs each periodicity from load through both pages to store. Day mask 34 is 2 + 32, the record's
// two days; 127 is all seven bits.
TEST_F(TaskScheduleSheetTest, ALoadedTaskShowsItsValuesAndIsStoredBack) {
    struct Case {
        int32_t periodicity;
        bool daysShown;
        uint32_t storedDays;
    };
    // Weekly, monthly and once store every day, whatever boxes are checked.
    const Case cases[] = {{0, false, 127}, {1, true, 34},   {2, true, 34},
                          {3, false, 127}, {4, false, 127}, {5, true, 34}};
    for (const Case& c : cases) {
        CTasksPropertySheet sheet(L"", nullptr);
        CTaskRecord task = Task(c.periodicity);
        task.userDefinedInterval = 1;
        task.userDefinedIntervalSeconds = 1800;
        sheet.Load(task, true, true);
        // isVisible is true only when the widget's parents are visible too, so the sheet must be
        // shown before the week day group can be checked.
        sheet.show();
        EXPECT_EQ(Control<QLineEdit>(sheet.PeriodPage(), "276")->text(), QStringLiteral("Nightly scan"));
        ASSERT_NE(Choice(sheet, c.periodicity), nullptr);
        EXPECT_TRUE(Choice(sheet, c.periodicity)->isChecked()) << c.periodicity;
        // The interval can be edited for periodicity 5 alone, although every case loads a valid
        // interval.
        EXPECT_EQ(Control<QWidget>(sheet.PeriodPage(), "422")->isEnabled(), c.periodicity == 5) << c.periodicity;
        Button(sheet, CTasksPropertySheet::kNextButton)->click();
        ASSERT_EQ(sheet.ActiveIndex(), 1) << c.periodicity;
        QWidget& start = sheet.StartPage();
        EXPECT_EQ(Control<QDateEdit>(start, "312")->date(), QDate(2030, 5, 17));
        EXPECT_EQ(Control<QTimeEdit>(start, "315")->time(), QTime(6, 30));
        EXPECT_EQ(Control<QGroupBox>(start, "408")->isVisible(), c.daysShown) << c.periodicity;
        EXPECT_TRUE(Control<QCheckBox>(start, "385")->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(start, "389")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(start, "391")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>(start, "465")->isChecked());
        // Ticking and clearing a day must leave its bit out again: the stored mask is expected to
        // be 34, not 35.
        Control<QCheckBox>(start, "391")->setChecked(true);
        Control<QCheckBox>(start, "391")->setChecked(false);
        Button(sheet, CTasksPropertySheet::kFinishButton)->click();
        ASSERT_EQ(sheet.result(), CTasksPropertySheet::kFinishButton) << c.periodicity;
        CTaskRecord stored;
        sheet.Store(stored);
        EXPECT_EQ(stored.name, L"Nightly scan");
        EXPECT_EQ(stored.periodicity, c.periodicity);
        // The start passes through separate date and time editors and has to come back as the same
        // number.
        EXPECT_EQ(stored.start, task.start);
        EXPECT_EQ(stored.weekDays, c.storedDays) << c.periodicity;
        EXPECT_FALSE(stored.catchUp);
    }
}

TEST_F(TaskScheduleSheetTest, TheUserDefinedIntervalRoundTripsInMinutes) {
    CTasksPropertySheet sheet(L"", nullptr);
    CTaskRecord task = Task(5);
    // 90 minutes are one hour and 1,800 seconds.
    task.userDefinedInterval = 1;
    task.userDefinedIntervalSeconds = 1800;
    sheet.Load(task, true, true);
    auto* interval = Control<CIntervalTimeCtrl>(sheet.PeriodPage(), "422");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(interval->GetInterval(), 90u);
    EXPECT_EQ(interval->displayFormat(), QString::fromStdWString(FormatText(MSG_TASK_INTERVAL_FORMAT)));
    CTaskRecord stored;
    // Store reads the controls directly; the sheet is neither shown nor finished here. 90 minutes
    // split into 90 / 60 = 1 hour and a remainder of 30 minutes, stored as 1800 seconds.
    sheet.Store(stored);
    EXPECT_EQ(stored.userDefinedInterval, 1);
    EXPECT_EQ(stored.userDefinedIntervalSeconds, 1800);
    // 50 hours and 90 seconds load as 3,001 minutes (whole minutes only).
    task.userDefinedInterval = 50;
    task.userDefinedIntervalSeconds = 90;
    // Loading a second time replaces the earlier values in the same control, so the pointer
    // fetched above stays in use. 50 * 60 + 90 / 60 gives 3001 minutes; the odd 30 seconds are
    // dropped, so 60 seconds are stored, not 90.
    sheet.Load(task, true, true);
    EXPECT_EQ(interval->GetInterval(), 3001u);
    sheet.Store(stored);
    EXPECT_EQ(stored.userDefinedInterval, 50);
    EXPECT_EQ(stored.userDefinedIntervalSeconds, 60);
    // A new sheet offers 60 minutes.
    CTasksPropertySheet fresh(L"", nullptr);
    EXPECT_EQ(Control<CIntervalTimeCtrl>(fresh.PeriodPage(), "422")->GetInterval(), 60u);
}

TEST_F(TaskScheduleSheetTest, LeavingThePeriodPageRefusesATakenNameAndAShortInterval) {
    CTasksPropertySheet sheet(L"", nullptr);
    // Both spellings differ from the task's own name only in case, so the test needs a comparison
    // that ignores case.
    sheet.SetExistingNames({L"Other", L"NIGHTLY SCAN", L"nightly scan"});
    sheet.Load(Task(5), true, true);
    sheet.show();
    auto* name = Control<QLineEdit>(sheet.PeriodPage(), "276");
    auto* interval = Control<CIntervalTimeCtrl>(sheet.PeriodPage(), "422");
    auto* next = Button(sheet, CTasksPropertySheet::kNextButton);
    // In change mode the task's own name is taken out once: the second
    // spelling still counts.
    next->click();
    // An assertion that stops the test, because the following lines index into the list.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_TASK_NAME_TAKEN));
    EXPECT_EQ(services.boxes[0].caption, FormatText(7017));
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    // Differs from the listed name only in case and is refused as well; the page does not change.
    name->setText(QStringLiteral("other"));
    next->click();
    EXPECT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(sheet.ActiveIndex(), 0);

    // 14 minutes are refused with the focus on the interval; 15 pass.
    name->setText(QStringLiteral("Hourly scan"));
    interval->SetInterval(14);
    next->click();
    ASSERT_EQ(services.boxes.size(), 3u);
    EXPECT_EQ(services.boxes[2].text, FormatText(MSG_TASK_INTERVAL_TOO_SHORT));
    EXPECT_EQ(services.boxes[2].caption, FormatText(7017));
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    // Under the offscreen platform the window may not be active, and then hasFocus is false.
    // sheet.focusWidget() still names the child that would receive the focus.
    EXPECT_TRUE(interval->hasFocus() || QApplication::focusWidget() == interval || sheet.focusWidget() == interval);
    interval->SetInterval(15);
    next->click();
    EXPECT_EQ(services.boxes.size(), 3u);
    EXPECT_EQ(sheet.ActiveIndex(), 1);

    // A short interval does not matter for another period.
    Button(sheet, CTasksPropertySheet::kBackButton)->click();
    ASSERT_EQ(sheet.ActiveIndex(), 0);
    interval->SetInterval(14);
    // setChecked emits toggled but not clicked, so the sheet has to follow the toggled state to
    // disable the interval.
    Choice(sheet, 2)->setChecked(true);
    EXPECT_FALSE(interval->isEnabled());
    next->click();
    EXPECT_EQ(services.boxes.size(), 3u);
    EXPECT_EQ(sheet.ActiveIndex(), 1);
}

// Follows one sheet through the states that enable or block its buttons, with an empty name and an
// empty day mask at the start.
TEST_F(TaskScheduleSheetTest, TheButtonsFollowTheNameAndTheWeekDays) {
    CTasksPropertySheet sheet(L"", nullptr);
    CTaskRecord task = Task(2);
    task.weekDays = 0;
    task.name.clear();
    sheet.Load(task, true, true);
    sheet.show();
    auto* next = Button(sheet, CTasksPropertySheet::kNextButton);
    EXPECT_TRUE(next->isVisible());
    EXPECT_FALSE(next->isEnabled()) << "no name";
    EXPECT_FALSE(Button(sheet, CTasksPropertySheet::kBackButton)->isEnabled());
    Control<QLineEdit>(sheet.PeriodPage(), "276")->setText(QStringLiteral("Daily"));
    EXPECT_TRUE(next->isEnabled());
    next->click();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    auto* finish = Button(sheet, CTasksPropertySheet::kFinishButton);
    EXPECT_TRUE(finish->isVisible());
    EXPECT_FALSE(next->isVisible());
    EXPECT_TRUE(Button(sheet, CTasksPropertySheet::kBackButton)->isEnabled());
    // A daily task without a week day cannot be finished.
    EXPECT_FALSE(finish->isEnabled());
    // Clicking a disabled button does nothing in Qt, so the result keeps its initial 0.
    finish->click();
    EXPECT_EQ(sheet.result(), 0);
    Control<QCheckBox>(sheet.StartPage(), "388")->setChecked(true);
    EXPECT_TRUE(finish->isEnabled());
    Control<QCheckBox>(sheet.StartPage(), "388")->setChecked(false);
    EXPECT_FALSE(finish->isEnabled());
    // Weekly hides the days and needs none.
    Button(sheet, CTasksPropertySheet::kBackButton)->click();
    Choice(sheet, 3)->setChecked(true);
    next->click();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    EXPECT_FALSE(Control<QGroupBox>(sheet.StartPage(), "408")->isVisible());
    EXPECT_TRUE(finish->isEnabled());
    finish->click();
    EXPECT_EQ(sheet.result(), CTasksPropertySheet::kFinishButton);
    CTaskRecord stored;
    sheet.Store(stored);
    EXPECT_EQ(stored.periodicity, 3);
    // No day box is checked at this point, yet the full mask is stored, because this periodicity
    // ignores the boxes.
    EXPECT_EQ(stored.weekDays, 127u);
}

TEST_F(TaskScheduleSheetTest, ANewTaskStartsSoonAndAFixedNameCannotBeEdited) {
    CTasksPropertySheet sheet(L"", nullptr);
    sheet.SetFixedName(L"Directory import");
    sheet.Load(CTaskRecord(), false, false);
    const QDateTime before = QDateTime::currentDateTime();
    sheet.show();
    auto* name = Control<QLineEdit>(sheet.PeriodPage(), "276");
    EXPECT_EQ(name->text(), QStringLiteral("Directory import"));
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(Choice(sheet, 0)->isChecked());
    Button(sheet, CTasksPropertySheet::kNextButton)->click();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    QWidget& start = sheet.StartPage();
    auto* date = Control<QDateEdit>(start, "312");
    EXPECT_EQ(date->minimumDate(), QDate(1970, 1, 1));
    // The last day offered is the one before a signed 32-bit Unix time runs out, on 19 January
    // 2038 UTC.
    EXPECT_EQ(date->maximumDate(), QDate(2038, 1, 18));
    const QDateTime shown(date->date(), Control<QTimeEdit>(start, "315")->time());
    // Date and time are joined before the difference is taken. Loaded at 23:55, the sheet should
    // show 00:05 on the next day, 600 seconds ahead; with the old date it would be -85800. The
    // bounds leave room for rounding to whole seconds and for slow execution.
    const qint64 ahead = before.secsTo(shown);
    // Ten minutes from now; the date follows when the time passes midnight.
    EXPECT_GE(ahead, 598);
    EXPECT_LE(ahead, 605);
    EXPECT_FALSE(Control<QCheckBox>(start, "465")->isVisible()) << "catch-up not offered";
    EXPECT_FALSE(Control<QGroupBox>(start, "408")->isVisible());
}

TEST_F(TaskScheduleSheetTest, TheEntryPointStoresOnlyOnFinish) {
    CTaskRecord task = Task(2);
    TaskSheetOptions options;
    options.changeMode = true;
    // The task's own name is in the list. Change mode takes it out, so the Next click in the
    // callback is not refused.
    options.existingNames = {L"Nightly scan"};
    bool found = false;
    // The callback is registered before Run, since Run does not return until the modal sheet is
    // closed. The flag proves that the callback really ran.
    WhenModal<CTasksPropertySheet>(
        [](CTasksPropertySheet& sheet) {
            sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
            Control<QCheckBox>(sheet.StartPage(), "391")->setChecked(true);
            sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
        },
        &found);
    EXPECT_EQ(CTasksPropertySheet::Run(task, options), CTasksPropertySheet::kFinishButton);
    EXPECT_TRUE(found);
    // The loaded days give 34, and the box ticked in the callback adds bit 1, making 35.
    EXPECT_EQ(task.weekDays, 2u | 32u | 1u);
    EXPECT_EQ(task.id, 10004u) << "fields the sheet does not edit stay";

    // Cancel leaves the task as it was.
    const CTaskRecord before = task;
    WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) { sheet.reject(); });
    // Cancelling returns 2, which is distinct from the Finish result, so callers can tell the two
    // apart.
    EXPECT_EQ(CTasksPropertySheet::Run(task, options), 2);
    EXPECT_EQ(task.weekDays, before.weekDays);

    // Installed, the sheet answers the task items and names a new import
    // task, which carries the console's time zone.
    CTasksPropertySheet::Install();
    WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) {
        sheet.WizardButton(CTasksPropertySheet::kNextButton)->click();
        sheet.WizardButton(CTasksPropertySheet::kFinishButton)->click();
    });
    CTaskRecord import;
    // Checked first, because the next line calls through this hook.
    ASSERT_TRUE(CComputerGroupBase::GetDialogs().importTaskSchedule);
    EXPECT_TRUE(CComputerGroupBase::GetDialogs().importTaskSchedule(import));
    EXPECT_EQ(import.name, FormatText(MSG_TASK_DIRECTORY_IMPORT_NAME));
    EXPECT_EQ(import.clientTimeZoneOffset, getTimezone());
    WhenModal<CTasksPropertySheet>([](CTasksPropertySheet& sheet) { sheet.reject(); });
    EXPECT_FALSE(RunTaskSheet(task, options));
    // The dialog hooks are shared by the whole process and TearDown does not reset this one, so it
    // is cleared here for the tests that follow.
    CComputerGroupBase::GetDialogs().importTaskSchedule = nullptr;
}

}  // namespace
