// The template table and generation over the real event manager and the
// real reporting library: ids, the template file, single runs on add and
// modify, failed reports, deletion during a generation, the layout archive.

#include "ReportTestSupport.h"

#include "scheduler/CReportScheduledObject.h"
#include "scheduler/CReportTemplate.h"
#include "scheduler/CReportTemplates.h"
#include "scheduler/ReportSchedule.h"

#include "KvProgram.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

namespace {

using namespace reporttest;

// The name is built from the two numbers, so Template(1000, 2) is called "T1000-2". Two templates
// made with the same numbers share a name. The default timeframe is seven days in seconds.
ReportTemplateData Template(int32_t infoId, uint32_t scheduleType, uint32_t timeframe = 604800) {
    ReportTemplateData r;
    r.TemplateName = L"T" + std::to_wstring(infoId) + L"-" + std::to_wstring(scheduleType);
    r.ServerGroupID = 0;
    r.InfoID = infoId;
    r.Timeframe = timeframe;
    r.ScheduleType = scheduleType;
    r.SoftwarePackageID = 3;
    return r;
}

// Waits until the template has that many reports.
bool WaitForReports(CReportTemplate& reportTemplate, size_t count) {
    // Polls for up to 300 * 20 ms, about six seconds. It stops once there are enough reports but
    // succeeds only on the exact number: waiting for 1 and finding 2 gives false, so a surplus
    // report fails the test.
    for (int i = 0; i < 300; ++i) {
        std::vector<ReportRecord> records;
        reportTemplate.ListReports(records);
        if (records.size() >= count) return records.size() == count;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string TemplatesFile(const ReportSetup& setup) { return ReadFile(setup.reportsDir() / "Templates.conf"); }

TEST(ReportTemplates, IdsFollowTheHighestAlsoAfterARestart) {
    ReportSetup setup;
    {
        // The inner block ends the first manager before the second one starts, so the second has
        // to take its templates from the file.
        auto manager = setup.Manager();
        CReportTemplates& templates = manager->GetTemplates();
        EXPECT_EQ(templates.AddTemplate(Template(1000, 1)), 1);
        EXPECT_EQ(templates.AddTemplate(Template(1000, 2)), 2);
        for (int i = 3; i <= 7; ++i) templates.AddTemplate(Template(1000, 3));
        for (int id : {1, 3, 4, 6}) templates.DeleteTemplate(id);
        // Ids 2, 5 and 7 are left, and the next is 7 + 1 = 8. The gaps at 1, 3, 4 and 6 are not
        // filled.
        EXPECT_EQ(templates.GetNextTemplateId(), 8);
        templates.DeleteTemplate(7);
    }
    auto manager = setup.Manager();
    // After the deletion of 7 the file holds 2 and 5, so the restarted manager goes on with 5 + 1
    // = 6. The 8 from before is not remembered.
    EXPECT_EQ(manager->GetTemplates().GetNextTemplateId(), 6);
    try {
        // Template 2 already has this very name, and giving it again is refused with 7245.
        manager->GetTemplates().RenameTemplate(2, L"T1000-2");
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7245);
    }
    try {
        manager->GetTemplates().GetTemplate(9);
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7244);
    }
}

TEST(ReportTemplates, TheFileKeepsItsOrderAndReadsInAnyLetterCase) {
    ReportSetup setup;
    {
        auto manager = setup.Manager();
        // The timeframe 0xFFFFFFFF is written to the file as the signed number -1 and must come
        // back from -1 as 0xFFFFFFFF further down.
        manager->GetTemplates().AddTemplate(Template(1000, 1, 0xFFFFFFFF));
    }
    const std::string file = TemplatesFile(setup);
    EXPECT_NE(file.find("<Template>\n    <ID>1</ID>\n    <Name>T1000-1</Name>\n    <GroupID>0</GroupID>\n"
                        "    <InfoID>1000</InfoID>\n    <TimeFrame>-1</TimeFrame>\n    <StartTime>0</StartTime>\n"
                        "    <ScheduleType>1</ScheduleType>\n    <SoftwarePackageID>3</SoftwarePackageID>\n"),
              std::string::npos)
        << file;

    // Letter case, fields carried over from the template before, a template
    // without id and one with an id taken already (both skipped).
    WriteFile(setup.reportsDir() / "Templates.conf",
              "<?xml version=\"1.0\"?>\n<ReportTemplates>\n"
              "<Template><id>4</id><NAME>first</NAME><groupid>0</groupid><InfoID>1000</InfoID>"
              "<TIMEFRAME>-1</TIMEFRAME><StartTime>-5</StartTime><ScheduleType>2</ScheduleType></Template>\n"
              "<Template><ID>5</ID><name>second</name></Template>\n"
              "<Template><Name>no id</Name></Template>\n"
              "<Template><ID>5</ID><Name>again</Name></Template>\n"
              "</ReportTemplates>\n");
    auto manager = setup.Manager();
    std::vector<ReportTemplateData> records;
    manager->GetTemplates().ListTemplates(records);
    // Of the four templates in the file, ids 4 and 5 remain. The second one with id 5 does not
    // replace the first.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].TemplateName, L"first");
    EXPECT_EQ(records[0].Timeframe, 0xFFFFFFFFu);
    EXPECT_EQ(records[0].StartTime, -5);
    EXPECT_EQ(records[1].TemplateID, 5);
    // The template with id 5 states nothing but id and name. Schedule type 2 and report kind 1000
    // come from the template with id 4 before it.
    EXPECT_EQ(records[1].ScheduleType, 2u);
    EXPECT_EQ(records[1].InfoID, 1000);
    // No template in this file names a software package, so the 3 is the value used when the
    // element is absent.
    EXPECT_EQ(records[1].SoftwarePackageID, 3u);
}

TEST(ReportTemplates, AMalformedFileStopsTheStartAndIsNotRewritten) {
    // One file each for an unknown element, text between the elements, a document type with an
    // entity, and an end in the middle of a template.
    const char* files[] = {
        "<ReportTemplates><Template><ID>1</ID><Colour>red</Colour></Template></ReportTemplates>",
        "<ReportTemplates>text<Template><ID>1</ID></Template></ReportTemplates>",
        "<!DOCTYPE x [<!ENTITY a \"b\">]><ReportTemplates/>",
        "<ReportTemplates><Template><ID>1</ID>",
    };
    for (const char* content : files) {
        SCOPED_TRACE(content);
        ReportSetup setup;
        WriteFile(setup.reportsDir() / "Templates.conf", content);
        try {
            // The templates are read while the manager is being set up, so the exception leaves
            // this call and no manager exists afterwards.
            setup.Manager();
            ADD_FAILURE() << "no exception";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(MessageIdOf(e), 7221);
        }
        // Compared byte for byte: a start that fails must leave the file for the administrator to
        // repair, not store an empty table over it.
        EXPECT_EQ(TemplatesFile(setup), content);
    }
    ReportSetup setup;
    WriteFile(setup.reportsDir() / "Templates.conf",
              "<ReportTemplates><Template><ID>3</ID></Template></ReportTemplates>");
    // Here the template file is well formed and the fault lies in the report list of template 3.
    // It starts with the UTF-16LE byte order mark, and its single row has just three fields. That
    // gives 7243 instead of 7221.
    WriteFile(setup.reportsDir() / "Reports_3.dat", "\xFF\xFE" + WideToUtf16LE(L"0|1|2\n"));
    try {
        setup.Manager();
        ADD_FAILURE() << "no exception";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(MessageIdOf(e), 7243);
    }
}

class ReportGeneration : public ::testing::Test {
protected:
    // Runs before each test body, so a manager made there already gets the address of the event
    // manager. A test that needs another address sets it again before it calls Manager().
    void SetUp() override { setup.SetEvhost(Evhost().Endpoint()); }
    ReportSetup setup;
};

TEST_F(ReportGeneration, ASingleRunIsGeneratedOnAddAndModifyButNotAtStart) {
    {
        auto manager = setup.Manager();
        CReportTemplates& templates = manager->GetTemplates();
        const int32_t id = templates.AddTemplate(Template(1007, 0));
        auto reportTemplate = templates.GetTemplate(id);
        // AddTemplate does not wait for the report; the generation runs beside the test, hence the
        // polling before anything is read.
        ASSERT_TRUE(WaitForReports(*reportTemplate, 1));
        std::vector<ReportRecord> records;
        reportTemplate->ListReports(records);
        EXPECT_EQ(records[0].ReportEnd - records[0].ReportStart, 604800);
        ReportData data;
        reportTemplate->LoadReportData(0, data);
        EXPECT_EQ(data.ColumnHeaders.size(), 9u);
        EXPECT_EQ(data.ColumnHeaders[0], L"Anzeige Name");
        EXPECT_TRUE(reportTemplate->GetData().HasReports);

        // Modified in the same second: a second report and a second file.
        templates.ChangeTemplate(id, Template(1000, 0));
        ASSERT_TRUE(WaitForReports(*reportTemplate, 2));
        // The same ReportData is filled a second time. Seven headers, not 9 + 7 = 16, show that
        // loading replaces the earlier content.
        reportTemplate->LoadReportData(1, data);
        EXPECT_EQ(data.ColumnHeaders.size(), 7u);
        size_t csvFiles = 0;
        for (const auto& entry : fs::directory_iterator(setup.reportsDir()))
            csvFiles += entry.path().extension() == ".csv";
        // Both reports end in the same second, so equal file names would leave a single file here.
        EXPECT_EQ(csvFiles, 2u);
    }
    auto manager = setup.Manager();
    auto reportTemplate = manager->GetTemplates().GetTemplate(1);
    // Gives a generation wrongly begun at start the time to show up. Without the pause the count
    // of 2 could be read too early to notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<ReportRecord> records;
    reportTemplate->ListReports(records);
    EXPECT_EQ(records.size(), 2u);
    // Reports 0 and 1 were read from the file, and the numbering goes on after them.
    EXPECT_EQ(reportTemplate->GetNextReportId(), 2u);
}

TEST_F(ReportGeneration, WithoutTheEventManagerAFailedReportIsStored) {
    // Nothing listens on a port that was just found free, so the connection fails at once instead
    // of running into a timeout.
    setup.SetEvhost("http://127.0.0.1:" + std::to_string(kvtest::FreeLoopbackPort()));
    {
        auto manager = setup.Manager();
        const int32_t id = manager->GetTemplates().AddTemplate(Template(1007, 0));
        ASSERT_TRUE(WaitForReports(*manager->GetTemplates().GetTemplate(id), 1));
    }
    // A second manager is used so that the failed report is checked as it was read back from disk,
    // not as it was held in memory.
    auto manager = setup.Manager();
    auto reportTemplate = manager->GetTemplates().GetTemplate(1);
    std::vector<ReportRecord> records;
    reportTemplate->ListReports(records);
    ASSERT_EQ(records.size(), 1u);
    // A start of -1 marks the failed report. It has no period, and its end is the time of the
    // attempt.
    EXPECT_EQ(records[0].ReportStart, -1);
    EXPECT_EQ(records[0].ReportEnd, kNow);
    ReportData data;
    reportTemplate->LoadReportData(0, data);
    // The fault is stored like a normal report with one column, "Error", and one row that holds
    // the message.
    EXPECT_EQ(data.ColumnHeaders, std::vector<std::wstring>{L"Error"});
    ASSERT_EQ(data.DataRows.size(), 1u);
    EXPECT_NE(data.DataRows[0][0].find(L"127.0.0.1"), std::wstring::npos) << WideToUtf8(data.DataRows[0][0]);
    const fs::path csv = setup.reportsDir() / "01__Error_to_22_13_20_11_14_23.csv";
    EXPECT_TRUE(fs::exists(csv));
    // Removing the report must also delete its CSV file, otherwise the file would stay behind with
    // no entry that refers to it.
    manager->GetTemplates().RemoveTemplateReports(1, {0});
    EXPECT_FALSE(fs::exists(csv));
}

TEST_F(ReportGeneration, ALibraryThatThrowsLeavesAFailedReport) {
    auto manager = setup.Manager();
    // Registered before the template is added, since a single run begins with the add. The
    // template names software package 3, yet the library registered as 30 is the one that must be
    // called for kind 4711.
    manager->LoadLibrary(30, Utf8ToWide(FixturePath("throwing")));
    const int32_t id = manager->GetTemplates().AddTemplate(Template(4711, 0));
    auto reportTemplate = manager->GetTemplates().GetTemplate(id);
    ASSERT_TRUE(WaitForReports(*reportTemplate, 1));
    ReportData data;
    reportTemplate->LoadReportData(0, data);
    ASSERT_EQ(data.DataRows.size(), 1u);
    // The text of the library's exception becomes the whole row. It must not end the thread that
    // generates the report.
    EXPECT_EQ(data.DataRows[0], std::vector<std::wstring>{L"the fixture library fails"});
}

// Two libraries offer report 1000: the first (lower software id) lets the
// next one add its part; the second's titles hold, and the first's row of
// one cell does not fit them, which fails the report (7250).
TEST_F(ReportGeneration, RowsThatDoNotFitTheTitlesFailTheReport) {
    auto manager = setup.Manager();
    // This too has to come before AddTemplate, or the single run could start with library 3 alone
    // and succeed.
    manager->LoadLibrary(2, Utf8ToWide(FixturePath("offer1000")));
    const int32_t id = manager->GetTemplates().AddTemplate(Template(1000, 0));
    auto reportTemplate = manager->GetTemplates().GetTemplate(id);
    ASSERT_TRUE(WaitForReports(*reportTemplate, 1));
    std::vector<ReportRecord> records;
    reportTemplate->ListReports(records);
    // One row that does not fit fails the whole report: the start is -1, and the rows gathered so
    // far give way to the single row with the message.
    EXPECT_EQ(records[0].ReportStart, -1);
    ReportData data;
    reportTemplate->LoadReportData(0, data);
    ASSERT_EQ(data.DataRows.size(), 1u);
    EXPECT_NE(data.DataRows[0][0].find(L"do not fit the columns"), std::wstring::npos)
        << WideToUtf8(data.DataRows[0][0]);
}

// The next run the scheduler holds for the template (-1: none).
int64_t NextRun(CReportTemplate& reportTemplate) {
    // -2 means that the template has no schedule object at all, which differs from -1, an object
    // without a next run.
    return reportTemplate.scheduleObject ? reportTemplate.scheduleObject->GetNextRun() : -2;
}

// The report ends of the template, in file order.
std::vector<int64_t> ReportEnds(CReportTemplate& reportTemplate) {
    std::vector<ReportRecord> records;
    reportTemplate.ListReports(records);
    std::vector<int64_t> ends;
    for (const auto& record : records) ends.push_back(record.ReportEnd);
    return ends;
}

// Daily, weekly and monthly templates run on the grid of their start time:
// first at the start, then every interval; runs missed while the clock
// jumps are skipped, and a restart puts the template back on its grid.
class ScheduledReports : public ReportGeneration, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ScheduledReports, AreGeneratedOnTheirGridAndStopWhenRemoved) {
    const uint32_t type = GetParam();
    const int64_t interval = ReportScheduleInterval(type);
    // The start lies 50 seconds ahead, so adding the template must not yet produce a report.
    const int64_t start = kNow + 50;
    // From here on the runs depend on setup.clock. The test moves days or weeks ahead by setting
    // it, without waiting for real time to pass.
    setup.FollowSchedulerClock();
    ReportTemplateData record = Template(1000, type);
    record.StartTime = start;
    {
        auto manager = setup.Manager();
        CReportTemplates& templates = manager->GetTemplates();
        const int32_t id = templates.AddTemplate(record);
        auto reportTemplate = templates.GetTemplate(id);
        EXPECT_EQ(NextRun(*reportTemplate), start);
        EXPECT_TRUE(ReportEnds(*reportTemplate).empty());

        setup.clock.Set(start + 1);
        ASSERT_TRUE(WaitForReports(*reportTemplate, 1));
        // The report can be listed before the next run is entered. Waiting for the new grid point
        // keeps the following clock jump from meeting a schedule that has not moved on yet.
        ASSERT_TRUE(schedtest::WaitFor([&] { return NextRun(*reportTemplate) == start + interval; }))
            << NextRun(*reportTemplate);
        setup.clock.Set(start + interval + 1);
        ASSERT_TRUE(WaitForReports(*reportTemplate, 2));
        // Three runs missed: one report, and the grid goes on after the present.
        ASSERT_TRUE(schedtest::WaitFor([&] { return NextRun(*reportTemplate) == start + 2 * interval; }));
        // The points at 2, 3 and 4 intervals are now due together. With the daily interval of
        // 86400 the clock stands at start + 345607, and the next run must be start + 432000, not
        // 86400 after the late run.
        setup.clock.Set(start + 4 * interval + 7);
        ASSERT_TRUE(WaitForReports(*reportTemplate, 3));
        ASSERT_TRUE(schedtest::WaitFor([&] { return NextRun(*reportTemplate) == start + 5 * interval; }));
        // A report ends at the time its run took place, not at the grid point. The offsets of 1, 1
        // and 7 seconds therefore stay visible.
        EXPECT_EQ(ReportEnds(*reportTemplate),
                  (std::vector<int64_t>{start + 1, start + interval + 1, start + 4 * interval + 7}));
        std::vector<ReportRecord> records;
        reportTemplate->ListReports(records);
        // The period covered comes from the template's timeframe and stays at seven days whatever
        // the interval between runs is.
        EXPECT_EQ(records[0].ReportEnd - records[0].ReportStart, 604800);
    }
    // At start the template is scheduled again, on the same grid.
    auto manager = setup.Manager();
    auto reportTemplate = manager->GetTemplates().GetTemplate(1);
    EXPECT_EQ(NextRun(*reportTemplate), start + 5 * interval);
    setup.clock.Set(start + 5 * interval + 1);
    // Three reports read from the file and the new one make four.
    ASSERT_TRUE(WaitForReports(*reportTemplate, 4));

    // Released, the schedule object (which shares the template) is gone
    // from the scheduler: no further report however far the clock goes.
    manager->ReleaseTemplates();
    // The test's own pointer is the last one, so neither the template table nor a schedule object
    // still holds the template.
    EXPECT_EQ(reportTemplate.use_count(), 1);
    EXPECT_EQ(reportTemplate->scheduleObject, nullptr);
    // Passes the grid points at 6 to 9 intervals, each of which would start a run if the schedule
    // were still in place.
    setup.clock.Set(start + 9 * interval);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReportEnds(*reportTemplate).size(), 4u);
}

// Type 0 is left out because it is the single run made on add or change and has no grid.
INSTANTIATE_TEST_SUITE_P(Types, ScheduledReports, ::testing::Values(1u, 2u, 3u));

// A change replaces the schedule (a new start and interval); a deletion
// takes it out of the scheduler; a start time that lies behind puts the
// first run on the next point of its grid.
TEST_F(ReportGeneration, ChangesAndDeletionsReplaceOrEndTheSchedule) {
    setup.FollowSchedulerClock();
    auto manager = setup.Manager();
    CReportTemplates& templates = manager->GetTemplates();
    ReportTemplateData record = Template(1000, 1);
    // The start lies three days and 100 seconds back. The daily points are then ..., kNow - 100,
    // kNow + 86300, and the first one ahead is the next run. The missed points are not made up
    // for.
    record.StartTime = kNow - 86400 * 3 - 100;
    const int32_t id = templates.AddTemplate(record);
    auto reportTemplate = templates.GetTemplate(id);
    EXPECT_EQ(NextRun(*reportTemplate), kNow + 86400 - 100);

    record.ScheduleType = 2;
    record.StartTime = kNow + 10;
    templates.ChangeTemplate(id, record);
    EXPECT_NE(reportTemplate->scheduleObject, nullptr);
    EXPECT_EQ(NextRun(*reportTemplate), kNow + 10);
    // The template holds the object by its base type, so the cast is needed to reach the interval.
    // 604800 shows that the weekly schedule has taken the place of the daily one.
    EXPECT_EQ(dynamic_cast<CReportScheduledObject*>(reportTemplate->scheduleObject)->GetInterval(), 604800u);
    // Only the new start at kNow + 10 is due by now. The old daily point at kNow + 86300 is still
    // far ahead, so this report can come from the changed schedule alone.
    setup.clock.Set(kNow + 11);
    ASSERT_TRUE(WaitForReports(*reportTemplate, 1));

    templates.DeleteTemplate(id);
    EXPECT_EQ(reportTemplate->scheduleObject, nullptr);
    // The deletion has also dropped the reference that the schedule object held, not just the
    // table's entry.
    EXPECT_EQ(reportTemplate.use_count(), 1);
}

// A deletion while that template's generation waits inside the event
// manager's call returns once the generation has ended, and leaves nothing.
TEST_F(ReportGeneration, DeletingATemplateDuringItsGenerationWaitsForIt) {
    setup.environment.transferTimeout = 2;
    auto manager = setup.Manager();
    const pid_t pid = Evhost().RunningPid();
    ASSERT_GT(pid, 0);
    // A stopped process keeps its listening socket, so the connection is still made by the system
    // but no answer comes. This holds the generation inside its call, where a killed process would
    // make it fail at once.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const int32_t id = manager->GetTemplates().AddTemplate(Template(1007, 0));
    // Time for the generation to reach the call. A deletion that came earlier would not meet a
    // running one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // DeleteTemplate blocks this thread, so a second thread has to let the event manager go on.
    std::thread resume([pid] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        ::kill(pid, SIGCONT);
    });
    manager->GetTemplates().DeleteTemplate(id);
    std::vector<ReportTemplateData> records;
    manager->GetTemplates().ListTemplates(records);
    EXPECT_TRUE(records.empty());
    // Joined before the fixture is torn down: the event manager runs again for whatever follows,
    // and destroying a thread that is still joinable would end the program.
    resume.join();
    // The template file alone may remain. A report list or CSV file written by the generation
    // after the deletion would be found here.
    bool leftover = false;
    for (const auto& entry : fs::directory_iterator(setup.reportsDir()))
        leftover |= entry.path().filename() != "Templates.conf";
    EXPECT_FALSE(leftover);
}

TEST(ReportArchive, EntriesAreNamedByTheirFileNameOnly) {
    ReportSetup setup;
    auto manager = setup.Manager();
    std::wstring name;
    ASSERT_TRUE(manager->GetReportTemplateArchiveEntryName(0, name));
    EXPECT_EQ(name, L"report.css");
    EXPECT_TRUE(manager->GetReportTemplateArchiveEntryName(1, name));
    EXPECT_FALSE(manager->GetReportTemplateArchiveEntryName(2, name));
    // A failed call empties the name, so the one from index 1 is not left for the caller to
    // mistake for a result.
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(manager->GetReportTemplateArchiveEntryName(-1, name));

    // Names with directory parts (either separator) and "..": nothing is
    // written outside the target folder.
    const fs::path work = setup.root / "zip";
    fs::create_directories(work / "sub");
    WriteFile(work / "sub" / "inner.txt", "inner");
    WriteFile(work / "top.txt", "top");
    WriteFile(work / "dots.txt", "dots");
    const std::string archive = (setup.programDir() / "ReportTemplate.zip").string();
    // zip adds to an archive that already exists, so the old entries would stay and shift the
    // indexes used below.
    fs::remove(archive);
    // zipnote lists each entry as a line "@ name", and a line "@=new" after it renames the entry
    // on writing back. top.txt becomes ..\..\top.txt, and dots.txt becomes "..".
    const std::string rename =
        R"(sed -e 's|^@ top.txt$|@ top.txt\n@=..\\..\\top.txt|' -e 's|^@ dots.txt$|@ dots.txt\n@=..|')";
    const auto zipped = kvtest::RunProgram({"/bin/sh", "-c",
                                            "cd '" + work.string() + "' && zip -q '" + archive +
                                                "' sub/inner.txt top.txt dots.txt && zipnote '" + archive + "' | " +
                                                rename + " | zipnote -w '" + archive + "'"});
    // A pipeline returns the status of its last command, so this checks the zipnote that writes
    // the names back, or zip itself if that failed first.
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
    const fs::path target = setup.root / "Temp";
    fs::create_directories(target);
    const std::wstring targetDir = Utf8ToWide(target.string());
    std::wstring path;
    ASSERT_TRUE(manager->ExtractReportTemplateArchiveEntry(0, targetDir, path));
    // The entry is stored as sub/inner.txt. Its directory part is dropped, and the returned path
    // names the file directly in the target folder.
    EXPECT_EQ(path, Utf8ToWide((target / "inner.txt").string()));
    EXPECT_EQ(ReadFile(target / "inner.txt"), "inner");
    ASSERT_TRUE(manager->ExtractReportTemplateArchiveEntry(1, targetDir, path));
    // Backslashes count as separators even on a system where they are legal in file names:
    // ..\..\top.txt is written as top.txt.
    EXPECT_EQ(ReadFile(target / "top.txt"), "top");
    // The archive does have a third entry, but of the name ".." no file name is left, so it is
    // refused just like an index past the end.
    EXPECT_FALSE(manager->GetReportTemplateArchiveEntryName(2, name));
    EXPECT_FALSE(manager->ExtractReportTemplateArchiveEntry(2, targetDir, path));
    EXPECT_FALSE(fs::exists(setup.root / "top.txt"));
    EXPECT_FALSE(fs::exists(target / "sub"));
}

}  // namespace
