// The console operations on report templates, reports and the server backup
// through the server's SOAP port, over the real reporting library and the
// real event manager: reading needs SHOW_REPORTS, changing MODIFY_REPORTS,
// the backup "All"; generation on demand, the report's data, its page, the
// layout's files and the change notifications of the asynchronous channel.

#include "ConsoleTestSupport.h"

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include "corlibw/StringConv.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;
using consoletest::ServerOptions;

// A template as a console would send it. TemplateID is -1 because the server assigns the id and
// returns it from the add call. The default timeframe is a week in seconds: 7 * 86400 = 604800.
// With schedule type 0 the report is generated right away, which most of these tests wait for.
CSoapReportTemplateData Template(const std::string& name, int infoId, int scheduleType, int timeframe = 604800) {
    CSoapReportTemplateData t{};
    t.SoftwarePackageID = 3;
    t.TemplateID = -1;
    t.TemplateName = name;
    t.ServerGroupID = 0;
    t.InfoID = infoId;
    t.Timeframe = static_cast<unsigned int>(timeframe);
    t.StartTime = 0;
    t.ScheduleType = scheduleType;
    t.HasReports = false;
    return t;
}

// Takes the template by value because the call wants a pointer to a modifiable one. The id means
// something only when the result is SOAP_OK.
int AddTemplate(ConsoleClient& c, CSoapReportTemplateData t, int& id) {
    return soap_call_AddReportTemplate(c.soap(), c.endpoint(), "", &t, id);
}

// Returns a copy, so the list does not depend on the client's SOAP memory. A failed call and a
// template without reports both give an empty list; a test that cares about the difference makes
// the call itself.
std::vector<CSoapServerReportData> Reports(ConsoleClient& c, int templateId) {
    CSoapServerReportDatasResponse r{};
    std::vector<CSoapServerReportData> reports;
    if (soap_call_GetReports(c.soap(), c.endpoint(), "", templateId, r) == SOAP_OK && r.return_.array)
        reports = *r.return_.array;
    return reports;
}

// Waits until the template has that many reports.
std::vector<CSoapServerReportData> WaitForReports(ConsoleClient& c, int templateId, size_t count) {
    // Polls because generation runs in the background after the add call has returned. At most 250
    // rounds with 20 ms pauses, about 5 seconds plus the calls. On a timeout it returns what it
    // has, so the caller must check the size.
    std::vector<CSoapServerReportData> reports;
    for (int i = 0; i < 250 && reports.size() < count; ++i) {
        reports = Reports(c, templateId);
        if (reports.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return reports;
}

// The attachment of the last answer.
std::string Attachment(const xsd__base64Binary& binary) {
    // Built from pointer and length because the content may hold zero bytes, as UTF-16 text does.
    // A missing attachment becomes an empty string.
    return binary.__ptr ? std::string(reinterpret_cast<const char*>(binary.__ptr), binary.__size) : std::string();
}

// ---- rights -------------------------------------------------------------------------------

struct Row {
    // One operation with the right it needs. The call runs on whichever client it is given and
    // returns the SOAP result, so the same row serves for the refusal and for the success.
    const char* name;
    const wchar_t* right;
    std::function<int(ConsoleClient&)> call;
};

// Starts a server with three accounts of rising rights and one template, "kept", that already has
// a report. The tests address these as template 1 and report 0, so nothing may be added ahead of
// them.
class ReportRights : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        // The passwords follow the pattern name plus "-pw", from which the rights test builds its
        // logins.
        server.AddAccount(L"nobody", L"nobody-pw", L"BROWSE_NODES");
        server.AddAccount(L"viewer", L"viewer-pw", L"SHOW_REPORTS");
        server.AddAccount(L"editor", L"editor-pw", L"SHOW_REPORTS,MODIFY_REPORTS");
        ConsoleClient admin(server.SyncPort());
        ASSERT_EQ(admin.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK);
        int id = 0;
        // No event manager is configured: the report is a failed one, at once.
        ASSERT_EQ(AddTemplate(admin, Template("kept", 1000, 0), id), SOAP_OK) << admin.FaultText();
        // Waits for the background generation to finish. Otherwise the report's files could appear
        // between two snapshots and look like the effect of a refused call.
        ASSERT_EQ(WaitForReports(admin, id, 1).size(), 1u);
    }

    // The names and contents of the report files.
    static std::string Snapshot() {
        // The names are part of the result, so an added, removed or renamed file shows as well as
        // a changed one. Requires the directory to exist, which the template stored in SetUp
        // ensures.
        const auto dir = ConsoleTestServer::DataDir() / "Reports";
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            all += entry.path().filename().string() + "\n" + shelltest::ReadFile(entry.path());
        return all;
    }

    static ServerOptions Options() {
        ServerOptions options;
        // The asynchronous channel answers an idle fetch after a second.
        options.config.push_back({L"server.communication", L"keep_alive", L"1"});
        return options;
    }
    // Built before SetUp runs, which is why the options come from a static function.
    ConsoleTestServer server{Options()};
};

// Goes through the table twice: first with an account that lacks the right, where nothing may
// change, then with the editor, where each call must succeed. The second pass changes data, so the
// order of the rows counts: deleting template 1 has to come last, because the rows before it still
// use it.
TEST_F(ReportRights, EveryOperationNeedsItsRightAndARefusalChangesNothing) {
    const std::vector<Row> rows = {
        {"GetReportTemplateInfo", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             CSoapServerReportTemplateInfosResponse r{};
             return soap_call_GetReportTemplateInfo(c.soap(), c.endpoint(), "", 0, 3, true, r);
         }},
        {"GetReportTemplates", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             CSoapReportTemplateDatasResponse r{};
             return soap_call_GetReportTemplates(c.soap(), c.endpoint(), "", r);
         }},
        {"GetReports", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             CSoapServerReportDatasResponse r{};
             return soap_call_GetReports(c.soap(), c.endpoint(), "", 1, r);
         }},
        {"GetReportData", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             CSoapReportData r;
             return soap_call_GetReportData(c.soap(), c.endpoint(), "", 1, 0, r);
         }},
        {"GetReportAsHtml", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             GetReportAsHtmlResponse r{};
             return soap_call_GetReportAsHtml(c.soap(), c.endpoint(), "", 1, 0, nullptr, r);
         }},
        {"GetAdditionalHtmlFileName", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             std::string name;
             return soap_call_GetAdditionalHtmlFileName(c.soap(), c.endpoint(), "", 0, name);
         }},
        {"GetAdditionalHtmlFile", L"SHOW_REPORTS",
         [](ConsoleClient& c) {
             GetAdditionalHtmlFileResponse r{};
             return soap_call_GetAdditionalHtmlFile(c.soap(), c.endpoint(), "", 0, r);
         }},
        {"AddReportTemplate", L"MODIFY_REPORTS",
         [](ConsoleClient& c) {
             int id = 0;
             return AddTemplate(c, Template("weekly", 1000, 2), id);
         }},
        {"ModifyTemplate", L"MODIFY_REPORTS",
         [](ConsoleClient& c) {
             CSoapReportTemplateData t = Template("monthly", 1001, 3);
             struct empty out;
             return soap_call_ModifyTemplate(c.soap(), c.endpoint(), "", 1, &t, &out);
         }},
        {"RenameReportTemplate", L"MODIFY_REPORTS",
         [](ConsoleClient& c) {
             char name[] = "renamed";
             struct empty out;
             return soap_call_RenameReportTemplate(c.soap(), c.endpoint(), "", 1, name, &out);
         }},
        {"DeleteReports", L"MODIFY_REPORTS",
         [](ConsoleClient& c) {
             // Report 0 is the one that SetUp waited for.
             std::vector<int> ids = {0};
             struct empty out;
             return soap_call_DeleteReports(c.soap(), c.endpoint(), "", 1, &ids, &out);
         }},
        {"DeleteReportTemplate", L"MODIFY_REPORTS",
         [](ConsoleClient& c) {
             struct empty out;
             return soap_call_DeleteReportTemplate(c.soap(), c.endpoint(), "", 1, &out);
         }},
    };
    const std::string before = Snapshot();
    for (const Row& row : rows) {
        // The account is the one just short of the right. For a changing operation that is the
        // viewer, who may read: a server that checked only SHOW_REPORTS there would let the call
        // through and fail the test.
        const std::string user = std::wstring(row.right) == L"SHOW_REPORTS" ? "nobody" : "viewer";
        SCOPED_TRACE(std::string(row.name) + " as " + user);
        // A new connection for each row, so that a fault does not affect the next call.
        ConsoleClient client(server.SyncPort());
        ASSERT_EQ(client.Login(user, user + "-pw"), SOAP_OK) << client.FaultText();
        EXPECT_NE(row.call(client), SOAP_OK);
        // The number identifies the refusal for a missing right, so a call that fails for another
        // reason does not pass.
        EXPECT_NE(client.FaultText().find("[7371]"), std::string::npos) << client.FaultText();
    }
    // Compared after all refusals and before the editor's pass, which does change the files.
    EXPECT_EQ(Snapshot(), before);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " as editor");
        ConsoleClient client(server.SyncPort());
        ASSERT_EQ(client.Login("editor", "editor-pw"), SOAP_OK) << client.FaultText();
        EXPECT_EQ(row.call(client), SOAP_OK) << client.FaultText();
    }
    // Shows that the snapshot notices such changes, which gives the equality above its weight.
    EXPECT_NE(Snapshot(), before);
}

// The account holds both report rights and is still refused the backup, so those do not stand in
// for "All". The second half uses a connection without a login.
TEST_F(ReportRights, TheBackupNeedsAllAndASessionlessConnectionIsRefused) {
    // A new tree grants "All" on the root to everybody.
    server.SetNodeRights(0, server.AddAccount(L"plain", L"plain-pw", L"SHOW_REPORTS,MODIFY_REPORTS"), L"BROWSE_NODES");
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login("plain", "plain-pw"), SOAP_OK);
    BackupServerResponse r{};
    EXPECT_NE(soap_call_BackupServer(client.soap(), client.endpoint(), "", r), SOAP_OK);
    EXPECT_NE(client.FaultText().find("[7371]"), std::string::npos) << client.FaultText();
    // Never logs in; the fault code must be 5, not the missing-right message.
    ConsoleClient anonymous(server.SyncPort());
    CSoapReportTemplateDatasResponse templates{};
    EXPECT_NE(soap_call_GetReportTemplates(anonymous.soap(), anonymous.endpoint(), "", templates), SOAP_OK);
    EXPECT_EQ(anonymous.FaultCode(), 5) << anonymous.FaultText();
}

// The editor has the rights, so the refusals here come from the input. After a refused call the
// client logs in again before the next one. The snapshot at the end covers the whole sequence,
// including the calls that succeed without doing anything.
TEST_F(ReportRights, BadInputIsRefusedWithNothingStored) {
    ConsoleClient c(server.SyncPort());
    ASSERT_EQ(c.Login("editor", "editor-pw"), SOAP_OK);
    const std::string before = Snapshot();
    // A template paired with a part of the fault text it must cause: schedule type 4 is named by
    // its field, an unknown server group by a message number.
    const struct {
        CSoapReportTemplateData t;
        const char* fault;
    } cases[] = {{Template("bad schedule", 1000, 4), "ScheduleType"},
                 {[] {
                      auto t = Template("no node", 1000, 0);
                      t.ServerGroupID = 999999;
                      return t;
                  }(),
                  "[7080]"}};
    for (const auto& bad : cases) {
        int id = 0;
        EXPECT_NE(AddTemplate(c, bad.t, id), SOAP_OK);
        EXPECT_NE(c.FaultText().find(bad.fault), std::string::npos) << c.FaultText();
        c.Relogin();
    }
    EXPECT_EQ(Snapshot(), before);
    // Template 1 has only report 0, so report 5 does not exist.
    CSoapReportData data;
    EXPECT_NE(soap_call_GetReportData(c.soap(), c.endpoint(), "", 1, 5, data), SOAP_OK);
    EXPECT_NE(c.FaultText().find("[7249]"), std::string::npos) << c.FaultText();
    c.Relogin();
    CSoapServerReportDatasResponse reports{};
    EXPECT_NE(soap_call_GetReports(c.soap(), c.endpoint(), "", 77, reports), SOAP_OK);
    EXPECT_NE(c.FaultText().find("[7244]"), std::string::npos) << c.FaultText();
    c.Relogin();
    // The template already has this name, and even its own name counts as taken. An array, because
    // the call takes a modifiable string.
    char same[] = "kept";
    struct empty out;
    EXPECT_NE(soap_call_RenameReportTemplate(c.soap(), c.endpoint(), "", 1, same, &out), SOAP_OK);
    EXPECT_NE(c.FaultText().find("[7245]"), std::string::npos) << c.FaultText();
    c.Relogin();
    // A missing id list is accepted and deletes nothing, as the final snapshot confirms.
    EXPECT_EQ(soap_call_DeleteReports(c.soap(), c.endpoint(), "", 1, nullptr, &out), SOAP_OK);
    // Filled beforehand, so the empty string below must have come from the answer. An index
    // without a file is no fault; it gives an empty name.
    std::string name = "x";
    EXPECT_EQ(soap_call_GetAdditionalHtmlFileName(c.soap(), c.endpoint(), "", 2, name), SOAP_OK);
    EXPECT_EQ(name, "");
    EXPECT_EQ(Snapshot(), before);
}

// The server directory is shared with the other tests, so the library must be back in place at the
// end. The checks are EXPECTs, so a failed one still reaches the second rename, and the block ends
// the server before that.
TEST(ReportManagerStart, WithoutItsOwnReportingLibraryTheServerDoesNotStart) {
    const auto library = ConsoleTestServer::ServerDir() / "libReporting.so";
    const auto moved = ConsoleTestServer::ServerDir() / "libReporting.so.moved";
    std::filesystem::rename(library, moved);
    {
        ConsoleTestServer server;
        EXPECT_FALSE(server.ok());
        EXPECT_TRUE(server.LogHasMessage(7660)) << server.Log();
    }
    std::filesystem::rename(moved, library);
}

// ---- over the event manager ---------------------------------------------------------------

class ReportsOverEvhost : public ::testing::Test {
protected:
    // One event manager process serves the whole suite, while each test gets its own server. It
    // must run before the first fixture object is built, because the server's options ask it for
    // its endpoint.
    static void SetUpTestSuite() {
        evhost = new CEvhostTestProcess();
        evhost->Start();
    }
    static void TearDownTestSuite() {
        delete evhost;
        evhost = nullptr;
    }
    static ServerOptions Options() {
        ServerOptions options;
        options.config.push_back({L"soap", L"evhost_uri", Utf8ToWide(evhost->Endpoint())});
        return options;
    }
    // Leaves one computer with two events in the event manager. The source is registered under the
    // computer's node id before its events are sent, which links them to the tree.
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_EQ(admin.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK);
        computer = server.Manager().GetNodeContainer()->AddComputerNode(0, L"pc1", L"PC1", kNoNodeId, L"", false);
        std::vector<uint32_t> ids;
        server.Manager().GetNodeContainer()->CollectComputerIds(0, ids, false);
        // With exactly one computer in the tree, the reports can hold only its events.
        ASSERT_EQ(ids, std::vector<uint32_t>{computer});
        auto client = evhost->Client();
        RegisterSource(*client, MakeSource(computer, "pc1"));
        // The events lie 100 and 50 seconds back, well inside the week that a report covers.
        const int now = static_cast<int>(std::time(nullptr));
        RepEntEvent first = MakeEvent("found", 1, 20, now - 100, 1019);
        first.p1 = "Virus.A";
        // The comma forces quoting in the CSV file, and the second event's "<b>" forces escaping
        // in the HTML page.
        first.p3 = "a,b";
        RepEntEvent second = MakeEvent("found", 1, 20, now - 50, 1019);
        second.p1 = "<b>";
        SendReport(*client, computer, {first, second});
    }

    static CEvhostTestProcess* evhost;
    // Must be declared before admin, whose initializer asks the server for its port.
    ConsoleTestServer server{Options()};
    ConsoleClient admin{server.SyncPort()};
    uint32_t computer = 0;
};

CEvhostTestProcess* ReportsOverEvhost::evhost = nullptr;

// Follows one report from the request through the stored files to the page. The template's name
// contains angle brackets on purpose, since it ends up in the page too.
TEST_F(ReportsOverEvhost, AReportOnDemandIsGeneratedStoredAndRendered) {
    CSoapServerReportTemplateInfosResponse infos{};
    ASSERT_EQ(soap_call_GetReportTemplateInfo(admin.soap(), admin.endpoint(), "", 0, 3, true, infos), SOAP_OK);
    ASSERT_TRUE(infos.return_.array);
    EXPECT_EQ(infos.return_.array->size(), 11u);

    int id = 0;
    ASSERT_EQ(AddTemplate(admin, Template("Malware <week>", 1007, 0), id), SOAP_OK) << admin.FaultText();
    const auto reports = WaitForReports(admin, id, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].m_ReportDataID, 0);
    // End minus start is the template's timeframe, here the default week.
    EXPECT_EQ(reports[0].m_ReportEnd - reports[0].m_ReportStart, 604800);

    CSoapReportTemplateDatasResponse templates{};
    ASSERT_EQ(soap_call_GetReportTemplates(admin.soap(), admin.endpoint(), "", templates), SOAP_OK);
    ASSERT_TRUE(templates.return_.array);
    // The template was sent with false here, so the server sets this from the reports it holds.
    EXPECT_TRUE(templates.return_.array->at(0).HasReports);

    CSoapReportData data;
    ASSERT_EQ(soap_call_GetReportData(admin.soap(), admin.endpoint(), "", id, 0, data), SOAP_OK);
    EXPECT_EQ(data.m_ColumnHeaders,
              (std::vector<std::string>{"Anzeige Name", "Computer Name", "Product Name", "Modul Name", "Malware Name",
                                        "Malware Kategorie", "Datei Name", "Sicherheitsaktion", "Fund Zeitpunkt"}));

    // The files: the data file's one line and the CSV file beside it.
    const auto reportsDir = ConsoleTestServer::DataDir() / "Reports";
    // The file is UTF-16 little endian and starts with a two-byte mark, which is cut off before
    // the conversion and checked on its own.
    const std::string index = shelltest::ReadFile(reportsDir / ("Reports_" + std::to_string(id) + ".dat"));
    const std::wstring line = Utf16LEToWide(index.substr(2));
    EXPECT_EQ(index.substr(0, 2), "\xFF\xFE");
    const std::wstring prefix =
        L"0|" + std::to_wstring(reports[0].m_ReportStart) + L"|" + std::to_wstring(reports[0].m_ReportEnd) + L"|01__";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << WideToUtf8(line);
    // The CSV file's name is the last field, without the line's final character. With a line of 50
    // characters and the last bar at 29, it starts at 30 and is 50 - 29 - 2 = 19 long, so it ends
    // at 48.
    const std::wstring csvName = line.substr(line.rfind(L'|') + 1, line.size() - line.rfind(L'|') - 2);
    const std::string csv = shelltest::ReadFile(reportsDir / WideToUtf8(csvName));
    // A value with a comma must be in quotes, or the row would gain a column.
    EXPECT_NE(Utf16LEToWide(csv.substr(2)).find(L",\"a,b\","), std::wstring::npos)
        << WideToUtf8(Utf16LEToWide(csv.substr(2)));

    GetReportAsHtmlResponse page{};
    std::vector<int> order = {1, 0};
    ASSERT_EQ(soap_call_GetReportAsHtml(admin.soap(), admin.endpoint(), "", id, 0, &order, page), SOAP_OK)
        << admin.FaultText();
    const std::string html = Attachment(page.cHtmlReport);
    // Ensures that there is something after the two-byte mark before the text is cut apart.
    ASSERT_GT(html.size(), 2u);
    EXPECT_EQ(html.substr(0, 2), "\xFF\xFE");
    const std::wstring text = Utf16LEToWide(html.substr(2));
    // Each character is written as its number: 60 is "<", 98 is "b" and 62 is ">". In the next
    // check 65 and 110 are "An", the start of the heading "Anzeige Name".
    EXPECT_NE(text.find(L"<TD>&#60;&#98;&#62;</TD>"), std::wstring::npos);
    EXPECT_NE(text.find(L"<TH>&#65;&#110;"), std::wstring::npos);
    // The brackets in the template's name must not reach the page as markup.
    EXPECT_EQ(text.find(L"<week>"), std::wstring::npos);
    EXPECT_EQ(text.find(L'@'), std::wstring::npos);
    // The page left the session's folder once it was sent.
    size_t pages = 0;
    // Searches the whole data directory, so the session folder's name need not be known. Each file
    // whose name starts with "Htm" adds 1.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ConsoleTestServer::DataDir()))
        pages += entry.path().filename().string().rfind("Htm", 0) == 0;
    EXPECT_EQ(pages, 0u);

    std::string name;
    ASSERT_EQ(soap_call_GetAdditionalHtmlFileName(admin.soap(), admin.endpoint(), "", 0, name), SOAP_OK);
    EXPECT_EQ(name, "report.css");
    GetAdditionalHtmlFileResponse file{};
    ASSERT_EQ(soap_call_GetAdditionalHtmlFile(admin.soap(), admin.endpoint(), "", 0, file), SOAP_OK);
    EXPECT_NE(Attachment(file.cAddFile).find("table.report"), std::string::npos);
}

// A failed report is stored like a good one and must survive a restart unchanged, even though the
// event manager is reachable again by then.
TEST_F(ReportsOverEvhost, WithTheEventManagerStoppedTheReportFailsAndKeepsFailingAfterARestart) {
    evhost->Stop();
    int id = 0;
    // Adding succeeds with the event manager down; only the generation behind it fails.
    ASSERT_EQ(AddTemplate(admin, Template("down", 1007, 0), id), SOAP_OK) << admin.FaultText();
    ASSERT_EQ(WaitForReports(admin, id, 1).size(), 1u);
    // Started again before the second server reads its endpoint, and because the other tests of
    // the suite share the process.
    evhost->Start();
    // The first server must be down before the second opens the same data directory.
    server.Stop();
    ConsoleTestServer again{[] {
        ServerOptions options = Options();
        // Keeps the stored templates and reports, without which there would be nothing to find
        // after the restart.
        options.keepDataDir = true;
        return options;
    }()};
    ASSERT_TRUE(again.ok()) << again.error();
    ConsoleClient c(again.SyncPort());
    ASSERT_EQ(c.Login(consoletest::kAdminName, again.AdminPassword()), SOAP_OK);
    const auto reports = Reports(c, id);
    ASSERT_EQ(reports.size(), 1u);
    // A start of -1 marks a report whose generation failed.
    EXPECT_EQ(reports[0].m_ReportStart, -1);
    const auto reportsDir = ConsoleTestServer::DataDir() / "Reports";
    // Counts the files of failed reports by a part of their name. Called before and after the
    // deletion, to show that deleting a report also removes its file.
    auto csvCount = [&] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(reportsDir))
            n += entry.path().filename().string().find("__Error_to_") != std::string::npos;
        return n;
    };
    EXPECT_EQ(csvCount(), 1u);
    std::vector<int> ids = {0};
    struct empty out;
    ASSERT_EQ(soap_call_DeleteReports(c.soap(), c.endpoint(), "", id, &ids, &out), SOAP_OK);
    EXPECT_EQ(csvCount(), 0u);
}

}  // namespace

namespace {

// Every change code that the asynchronous channel delivers within a few
// fetches, in order.
std::vector<int> ChangeCodes(ConsoleClient& async, size_t wanted) {
    // Stops once enough codes have arrived, after 10 fetches or at the first failed call. An idle
    // fetch returns after about a second with this fixture's keep_alive, so a missing notification
    // costs some 10 seconds. One answer can carry several changes, so the result may hold more
    // than was wanted.
    std::vector<int> codes;
    for (int i = 0; i < 10 && codes.size() < wanted; ++i) {
        CBinaryRet result{};
        if (soap_call_GetAsyncReplyDime(async.soap(), async.endpoint(), "", result) != SOAP_OK) break;
        // Copied before Clean, which releases the memory that the answer's pointer refers to.
        const std::string data = Attachment(result.mcData);
        async.Clean();
        const std::string marker = "<Config Name=\"DataType\">";
        // The number follows the marker directly, and strtol stops at the first character that is
        // not a digit: "12<" gives 12.
        for (size_t at = data.find(marker); at != std::string::npos; at = data.find(marker, at + 1))
            codes.push_back(static_cast<int>(std::strtol(data.c_str() + at + marker.size(), nullptr, 10)));
    }
    return codes;
}

// Makes each kind of change once and expects its code in the same order: 10 for the added
// template, 12 for the modified one, 13 for the new report, 14 for the deleted report and 11 for
// the deleted template.
TEST_F(ReportRights, ConsolesHearOfTemplateAndReportChanges) {
    ConsoleClient sync(server.SyncPort());
    ASSERT_EQ(sync.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK);
    // The asynchronous channel has its own port and does not log in; it joins the session of the
    // first client through that session's id.
    ConsoleClient async(server.AsyncPort());
    struct empty out {};
    ASSERT_EQ(soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", sync.SessionId(), &out), SOAP_OK);
    async.Clean();
    ChangeCodes(async, 1);  // what the start of the session posted

    int id = 0;
    // Schedule type 1 generates nothing at once. The change to type 0 below triggers the report,
    // which puts code 12 before 13.
    ASSERT_EQ(AddTemplate(sync, Template("daily", 1000, 1), id), SOAP_OK);
    CSoapReportTemplateData once = Template("once", 1000, 0);
    ASSERT_EQ(soap_call_ModifyTemplate(sync.soap(), sync.endpoint(), "", id, &once, &out), SOAP_OK);
    // The report must exist before it is deleted, or code 13 would be missing or come too late.
    ASSERT_EQ(WaitForReports(sync, id, 1).size(), 1u);
    std::vector<int> ids = {0};
    ASSERT_EQ(soap_call_DeleteReports(sync.soap(), sync.endpoint(), "", id, &ids, &out), SOAP_OK);
    ASSERT_EQ(soap_call_DeleteReportTemplate(sync.soap(), sync.endpoint(), "", id, &out), SOAP_OK);
    std::vector<int> codes = ChangeCodes(async, 5);
    // Other parts of the server may post changes too, so only codes 10 to 14 are compared.
    codes.erase(std::remove_if(codes.begin(), codes.end(), [](int c) { return c < 10 || c > 14; }), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{10, 12, 13, 14, 11}));
}

}  // namespace
