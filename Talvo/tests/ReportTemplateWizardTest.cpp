// The report-template wizard under the offscreen platform, driven through
// its controls by id: loading a template's time frame and schedule, writing
// the record back, the count's bound per unit, the wizard buttons and the
// refusal of a name that is taken.

#include "CReportTemplateSheet.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "ReportDialogRunners.h"
#include "ReportDialogs.h"

#include "corlibw/TimeUtils.h"

#include "CScopedEnv.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Builds a template type for the wizard's list. The description is derived from the name, so
// "Malware" gives "About Malware", the text the tests expect in label 336 once that type is
// current. The package id 3 matches the one in Record().
ReportTemplateInfoRecord Type(int32_t infoId, const std::wstring& name, bool timeframe) {
    ReportTemplateInfoRecord type;
    type.softwarePackageId = 3;
    type.infoId = infoId;
    type.infoName = name;
    type.infoDescription = L"About " + name;
    type.hasTimeframe = timeframe;
    return type;
}

// Shared fixture: it supplies two template types, a recording console service and a fixed time
// zone. The tests reach the controls through their id strings, so a renumbered control breaks them
// even if the wizard behaves the same.
struct ReportTemplateWizardTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ::tzset();
        // The console code gets a pointer to a member of this fixture, so TearDown has to set it
        // back to null before the fixture is destroyed.
        SetConsoleServices(&services);
    }
    void TearDown() override {
        SetConsoleServices(nullptr);
        ::tzset();
    }
    QPushButton* Button(CReportTemplateSheet& sheet, int id) { return sheet.WizardButton(id); }
    // A control that is not found counts as not checked, so a wrong id fails the expectation
    // instead of dereferencing null.
    bool Checked(QWidget& page, const char* id) {
        auto* radio = Control<QRadioButton>(page, id);
        return radio && radio->isChecked();
    }
    // A template of type 1007 with that time frame, not scheduled.
    ReportTemplateRecord Record(uint32_t timeframe) {
        ReportTemplateRecord record;
        record.templateId = 8;
        record.templateName = L"Weekly";
        record.softwarePackageId = 3;
        record.infoId = 1007;
        record.timeframe = timeframe;
        // A start time of -1 together with schedule type 0 is the unscheduled state, the same pair
        // GetTemplate writes when box 349 is off.
        record.startTime = -1;
        record.scheduleType = 0;
        return record;
    }

    // As a member this is constructed before SetUp runs, so the tzset call there already sees it.
    // The schedule tests convert local times with mktime and depend on a known zone.
    CScopedEnv timezone{"TZ", "UTC"};
    TestServices services;
    // The order matters: the tests select by row, where row 0 is the type without a time frame and
    // row 1 the one with it.
    std::vector<ReportTemplateInfoRecord> types = {Type(1000, L"Status", false), Type(1007, L"Malware", true)};
};

// Loads each time frame into a fresh sheet, checks the choice shown and reads the record back.
// Fixed choices win over the custom one, and values without an exact match are normalised on
// writing.
TEST_F(ReportTemplateWizardTest, ALoadedTimeFrameShowsItsChoiceAndIsWrittenBack) {
    struct Case {
        uint32_t timeframe;
        const char* button;
        int count;  // the custom count shown (only for 346)
        int unit;   // the unit index shown (only for 346)
        uint32_t written;
    };
    // Unit index 0 counts days, 1 weeks and 2 months of 30 days. The largest unit that divides
    // evenly is shown: 14 days become 2 weeks, 60 days become 2 months, 10 days stay 10 days.
    // 90000 seconds is a day and an hour, so it is cut to 1 day and written as 86400. 7884000
    // (91.25 days) lands on the same choice as 7862400 (91 days) and is written as the latter;
    // 0xFFFFFFFF falls back to one day.
    const std::vector<Case> cases = {
        {86400, "334", 0, 0, 86400},           {0xFFFFFFFF, "334", 0, 0, 86400},
        {604800, "338", 0, 0, 604800},         {2592000, "340", 0, 0, 2592000},
        {7862400, "342", 0, 0, 7862400},       {7884000, "342", 0, 0, 7862400},
        {31536000, "344", 0, 0, 31536000},     {14 * 86400, "346", 2, 1, 14 * 86400},
        {60 * 86400, "346", 2, 2, 60 * 86400}, {10 * 86400, "346", 10, 0, 10 * 86400},
        {90000, "346", 1, 0, 86400},
    };
    for (const Case& c : cases) {
        CReportTemplateSheet sheet(types, {}, L"Change", nullptr);
        sheet.SetTemplate(Record(c.timeframe));
        sheet.show();
        QWidget& page = sheet.SelectionPage();
        EXPECT_TRUE(Checked(page, c.button)) << c.timeframe;
        auto* spin = Control<QSpinBox>(page, "354");
        auto* unit = Control<QComboBox>(page, "358");
        ASSERT_TRUE(spin && unit);
        // Converted to std::string so that the text is compared, not the addresses of two
        // literals.
        if (std::string(c.button) == "346") {
            EXPECT_EQ(spin->value(), c.count) << c.timeframe;
            EXPECT_EQ(unit->currentIndex(), c.unit) << c.timeframe;
            EXPECT_TRUE(spin->isEnabled());
        } else {
            EXPECT_FALSE(spin->isEnabled()) << c.timeframe;
            EXPECT_FALSE(unit->isEnabled()) << c.timeframe;
        }
        // The type of a template cannot be changed.
        auto* list = Control<QListWidget>(page, "332");
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isEnabled());
        // Row 1 is the type with infoId 1007, the id carried by the loaded record.
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_EQ(Control<QLabel>(page, "336")->text(), QStringLiteral("About Malware"));
        ASSERT_TRUE(Button(sheet, CReportTemplateSheet::kNextButton)->isEnabled());
        Button(sheet, CReportTemplateSheet::kNextButton)->click();
        // Starts from a time frame of 0, which no case expects, so the value checked below must
        // come from the sheet. The server group is set to show that GetTemplate leaves alone what
        // the wizard does not edit.
        ReportTemplateRecord written = Record(0);
        written.serverGroupId = 44;
        sheet.GetTemplate(written);
        EXPECT_EQ(written.timeframe, c.written) << c.timeframe;
        EXPECT_EQ(written.serverGroupId, 44) << "fields of the caller stay";
        EXPECT_EQ(written.infoId, 1007);
        EXPECT_EQ(written.softwarePackageId, 3);
    }
}

// Moves from no selection to a type with a time frame and on to one without, checking that the
// choices follow the selected type.
TEST_F(ReportTemplateWizardTest, ATypeWithoutTimeFrameWritesNone) {
    CReportTemplateSheet sheet(types, {}, L"New", nullptr);
    sheet.show();
    QWidget& page = sheet.SelectionPage();
    auto* list = Control<QListWidget>(page, "332");
    ASSERT_NE(list, nullptr);
    // Nothing chosen: the choices are off and Next is disabled.
    EXPECT_FALSE(Control<QRadioButton>(page, "334")->isEnabled());
    EXPECT_TRUE(Checked(page, "338"));
    EXPECT_FALSE(Button(sheet, CReportTemplateSheet::kNextButton)->isEnabled());
    EXPECT_FALSE(Button(sheet, CReportTemplateSheet::kBackButton)->isEnabled());
    list->setCurrentRow(1);
    EXPECT_TRUE(Control<QRadioButton>(page, "334")->isEnabled());
    // Picks something other than the default first, so that the check of 338 below proves that the
    // switch to row 0 resets the choice.
    Control<QRadioButton>(page, "344")->setChecked(true);
    list->setCurrentRow(0);
    EXPECT_FALSE(Control<QRadioButton>(page, "344")->isEnabled());
    EXPECT_TRUE(Checked(page, "338"));
    EXPECT_EQ(Control<QLabel>(page, "336")->text(), QStringLiteral("About Status"));
    ASSERT_TRUE(Button(sheet, CReportTemplateSheet::kNextButton)->isEnabled());
    Button(sheet, CReportTemplateSheet::kNextButton)->click();
    ReportTemplateRecord record;
    sheet.GetTemplate(record);
    // 0xFFFFFFFF marks a record without a time frame, which is why a real custom time frame must
    // stay below it.
    EXPECT_EQ(record.timeframe, 0xFFFFFFFFu);
    EXPECT_EQ(record.infoId, 1000);
    EXPECT_EQ(record.scheduleType, 0);
    EXPECT_EQ(record.startTime, -1);
}

TEST_F(ReportTemplateWizardTest, TheCountStaysInsideTheThirtyTwoBitTimeFrame) {
    CReportTemplateSheet sheet(types, {}, L"New", nullptr);
    sheet.show();
    QWidget& page = sheet.SelectionPage();
    Control<QListWidget>(page, "332")->setCurrentRow(1);
    Control<QRadioButton>(page, "346")->setChecked(true);
    auto* spin = Control<QSpinBox>(page, "354");
    auto* unit = Control<QComboBox>(page, "358");
    ASSERT_TRUE(spin && unit);
    EXPECT_TRUE(spin->isEnabled());
    EXPECT_EQ(unit->count(), 3);
    EXPECT_EQ(unit->itemText(2), QString::fromStdWString(FormatText(7218)));
    struct Case {
        int unit;
        int maximum;
        uint32_t seconds;
    };
    // Each maximum is the largest count whose seconds fit in 32 bits. For weeks, 7101 * 604800 =
    // 4294684800 fits, while 7102 weeks would give 4295289600, past the limit of 4294967295.
    for (const Case& c : std::vector<Case>{{0, 49710, 4294944000u}, {1, 7101, 4294684800u}, {2, 1657, 4294944000u}}) {
        // Going back to days and asking for 65535 leaves the count at 49710, above the limits for
        // weeks and months. The change of unit that follows therefore has to lower the value as
        // well as the maximum.
        unit->setCurrentIndex(0);
        spin->setValue(65535);
        unit->setCurrentIndex(c.unit);
        EXPECT_EQ(spin->maximum(), c.maximum) << c.unit;
        EXPECT_EQ(spin->value(), c.maximum) << "the count is clamped to the unit";
        Button(sheet, CReportTemplateSheet::kNextButton)->click();
        ReportTemplateRecord record;
        sheet.GetTemplate(record);
        EXPECT_EQ(record.timeframe, c.seconds) << c.unit;
        EXPECT_LT(record.timeframe, 0xFFFFFFFFu);
        // The unit and count are on the first page, so the next round has to begin there.
        Button(sheet, CReportTemplateSheet::kBackButton)->click();
        ASSERT_EQ(sheet.ActiveIndex(), 0);
    }
    // A count of 0 allows no step on.
    spin->setValue(0);
    EXPECT_FALSE(Button(sheet, CReportTemplateSheet::kNextButton)->isEnabled());
    // With a fixed choice the count no longer matters, so Next comes back although the spin box
    // still holds 0.
    Control<QRadioButton>(page, "340")->setChecked(true);
    EXPECT_TRUE(Button(sheet, CReportTemplateSheet::kNextButton)->isEnabled());
    EXPECT_FALSE(spin->isEnabled());
}

// Follows a new template from the type page to Finish, first with a name that is taken and then
// with a free one, and checks the schedule that ends up in the record.
TEST_F(ReportTemplateWizardTest, TheNameMustBeNewAndTheScheduleIsWritten) {
    CReportTemplateSheet sheet(types, {L"Weekly Malware", L"Other"}, L"New", nullptr);
    sheet.show();
    Control<QListWidget>(sheet.SelectionPage(), "332")->setCurrentRow(1);
    Button(sheet, CReportTemplateSheet::kNextButton)->click();
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    QWidget& page = sheet.ConfigPage();
    auto* finish = Button(sheet, CReportTemplateSheet::kFinishButton);
    ASSERT_NE(finish, nullptr);
    EXPECT_TRUE(finish->isVisible());
    EXPECT_FALSE(finish->isEnabled()) << "no name yet";
    EXPECT_TRUE(Button(sheet, CReportTemplateSheet::kBackButton)->isEnabled());
    // Not scheduled at first: the schedule controls are off, weekly chosen.
    auto* scheduled = Control<QCheckBox>(page, "349");
    ASSERT_NE(scheduled, nullptr);
    EXPECT_FALSE(scheduled->isChecked());
    EXPECT_TRUE(Checked(page, "361"));
    // Radio button 361 is checked and disabled at once: the default choice is kept ready for when
    // box 349 is ticked.
    for (const char* id : {"365", "366", "360", "361", "363"})
        EXPECT_FALSE(Control<QWidget>(page, id)->isEnabled()) << id;
    auto* date = Control<QDateEdit>(page, "365");
    EXPECT_EQ(date->minimumDate(), QDate(1970, 1, 1));
    // A signed 32-bit time ends on 19 January 2038 at 03:14:07 UTC, so the 18th is the last date
    // on which every time of day fits.
    EXPECT_EQ(date->maximumDate(), QDate(2038, 1, 18));

    // A name that differs only in case is refused and the wizard stays.
    Control<QLineEdit>(page, "280")->setText(QStringLiteral("weekly malware"));
    ASSERT_TRUE(finish->isEnabled());
    finish->click();
    // Asserted rather than expected because the next lines index the first box.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7493, {L"weekly malware"}));
    EXPECT_EQ(services.boxes[0].caption, FormatText(7017));
    // The result is still 0, so the refused click did not close the sheet; the same sheet is used
    // for the second attempt.
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_TRUE(sheet.isVisible());

    // Enter finishes.
    EXPECT_TRUE(finish->isDefault());
    Control<QLineEdit>(page, "280")->setText(QStringLiteral("Monthly malware"));
    scheduled->setChecked(true);
    for (const char* id : {"365", "366", "360", "361", "363"})
        EXPECT_TRUE(Control<QWidget>(page, id)->isEnabled()) << id;
    Control<QRadioButton>(page, "363")->setChecked(true);
    date->setDate(QDate(2030, 5, 17));
    Control<QTimeEdit>(page, "366")->setTime(QTime(6, 30, 15));
    finish->click();
    // A finished wizard returns the id of the Finish button as its result, whereas cancelling
    // returns 2.
    EXPECT_EQ(sheet.result(), CReportTemplateSheet::kFinishButton);
    ReportTemplateRecord record;
    sheet.GetTemplate(record);
    EXPECT_EQ(record.templateName, L"Monthly malware");
    // Radio button 363 maps to schedule type 3; 361 maps to 2, as the test of a loaded schedule
    // shows.
    EXPECT_EQ(record.scheduleType, 3);
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0, so 130 and 4 mean May 2030. A tm_isdst of
    // -1 lets mktime work out daylight saving itself.
    parts.tm_year = 130;
    parts.tm_mon = 4;
    parts.tm_mday = 17;
    parts.tm_hour = 6;
    parts.tm_min = 30;
    parts.tm_sec = 15;
    parts.tm_isdst = -1;
    EXPECT_EQ(record.startTime, normalizeTime(static_cast<int64_t>(std::mktime(&parts))));
    // The time frame was never touched on the first page, so this is the default choice 338, seven
    // days.
    EXPECT_EQ(record.timeframe, 604800u);
}

TEST_F(ReportTemplateWizardTest, EnterTakesTheOfferedStepAndEscapeCancels) {
    CReportTemplateSheet sheet(types, {}, L"New", nullptr);
    sheet.show();
    Control<QListWidget>(sheet.SelectionPage(), "332")->setCurrentRow(1);
    // The key goes to the sheet itself, not to a button, so it is the default button that has to
    // take it and move to the second page.
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_EQ(sheet.ActiveIndex(), 1);
    auto* name = Control<QLineEdit>(sheet.ConfigPage(), "280");
    name->setText(QStringLiteral("Weekly"));
    // Sent to the line edit to show that Escape cancels the wizard even while a text field is the
    // target and holds a valid name.
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(sheet.result(), 2);
    EXPECT_FALSE(sheet.isVisible());
}

// Round trip of a schedule: a stored start time is split into the date and time controls and must
// come back as the identical value. The odd seconds would be lost if the time control kept only
// hours and minutes.
TEST_F(ReportTemplateWizardTest, AScheduledTemplateLoadsItsStartAndChoice) {
    ReportTemplateRecord record = Record(604800);
    record.scheduleType = 2;
    std::tm parts{};
    parts.tm_year = 125;
    parts.tm_mon = 0;
    parts.tm_mday = 31;
    parts.tm_hour = 22;
    parts.tm_min = 5;
    parts.tm_sec = 9;
    parts.tm_isdst = -1;
    record.startTime = normalizeTime(static_cast<int64_t>(std::mktime(&parts)));
    CReportTemplateSheet sheet(types, {L"Other"}, L"Change", nullptr);
    sheet.SetTemplate(record);
    sheet.show();
    Button(sheet, CReportTemplateSheet::kNextButton)->click();
    QWidget& page = sheet.ConfigPage();
    EXPECT_EQ(Control<QLineEdit>(page, "280")->text(), QStringLiteral("Weekly"));
    EXPECT_TRUE(Control<QCheckBox>(page, "349")->isChecked());
    EXPECT_TRUE(Checked(page, "361"));
    EXPECT_EQ(Control<QDateEdit>(page, "365")->date(), QDate(2025, 1, 31));
    EXPECT_EQ(Control<QTimeEdit>(page, "366")->time(), QTime(22, 5, 9));
    ReportTemplateRecord written;
    sheet.GetTemplate(written);
    EXPECT_EQ(written.startTime, record.startTime);
    EXPECT_EQ(written.scheduleType, 2);

    // Unscheduled: no start time, schedule type 0.
    Control<QCheckBox>(page, "349")->setChecked(false);
    // Reads into the same record again, so the start time and type from the first read must be
    // actively overwritten, not just left unset.
    sheet.GetTemplate(written);
    EXPECT_EQ(written.startTime, -1);
    EXPECT_EQ(written.scheduleType, 0);
}

// Goes through the installed dialog function instead of building the sheet directly, covering both
// the accepted and the cancelled path.
TEST_F(ReportTemplateWizardTest, TheInstalledChangeWizardRunsModallyAndFillsTheRecord) {
    InstallReportDialogs();
    const ReportDialogs& dialogs = GetReportDialogs();
    ASSERT_TRUE(dialogs.changeTemplate);
    bool found = false;
    // Has to be registered before the dialog is opened, since changeTemplate does not return until
    // the sheet closes and the callback is what closes it.
    WhenModal<CReportTemplateSheet>(
        [](CReportTemplateSheet& sheet) {
            // The record's 14 days load as a custom count of 2 weeks, so setting the count alone
            // to 3 gives 3 * 604800 = 1814400 seconds, the 21 days expected below.
            auto* spin = Control<QSpinBox>(sheet.SelectionPage(), "354");
            spin->setValue(3);
            sheet.WizardButton(CReportTemplateSheet::kNextButton)->click();
            Control<QLineEdit>(sheet.ConfigPage(), "280")->setText(QStringLiteral("Three weeks"));
            sheet.WizardButton(CReportTemplateSheet::kFinishButton)->click();
        },
        &found);
    ReportTemplateRecord record = Record(14 * 86400);
    ASSERT_TRUE(dialogs.changeTemplate(types, {L"Other"}, FormatText(7215), record));
    // Shows that the callback really met a modal sheet.
    EXPECT_TRUE(found);
    EXPECT_EQ(record.templateName, L"Three weeks");
    EXPECT_EQ(record.timeframe, 21u * 86400u);
    EXPECT_EQ(record.templateId, 8);

    // Cancel changes nothing.
    WhenModal<CReportTemplateSheet>([](CReportTemplateSheet& sheet) { sheet.SheetButton(2)->click(); });
    ReportTemplateRecord kept = Record(86400);
    // A cancelled run returns false, and the caller's record keeps its name.
    EXPECT_FALSE(dialogs.changeTemplate(types, {}, FormatText(7215), kept));
    EXPECT_EQ(kept.templateName, L"Weekly");
    // The installed dialogs are shared beyond this test, so an empty set is put back for whatever
    // runs next.
    SetReportDialogs({});
}

TEST_F(ReportTemplateWizardTest, PrintingWithoutAPrinterFails) {
    SetHtmlPrinter({});
    // The outcome depends on the machine: with a default printer the condition under test does not
    // exist, so the test is skipped rather than failed.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
    QString reason;
    EXPECT_FALSE(PrintHtmlFile(QStringLiteral("/nonexistent/HtmlReport.html"), reason));
    // Only the presence of a reason is checked, not its wording.
    EXPECT_FALSE(reason.isEmpty());
}

}  // namespace
