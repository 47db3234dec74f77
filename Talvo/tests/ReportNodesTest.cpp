// The reports root, its template nodes and their generated reports, against
// a server of the test that answers with chosen templates, reports and
// pages: the column texts, the changes of kinds 10 to 14, rename, delete,
// the change wizard, the table and HTML views, print and save as.

#include "CComputerGroupBase.h"
#include "CGroupNode.h"
#include "CReportDataNode.h"
#include "CReportTemplateSheet.h"
#include "DialogTestSupport.h"
#include "ReportDialogRunners.h"
#include "CReportNode.h"
#include "CReportNodeResultViewer.h"
#include "CReportTemplateNode.h"
#include "CReportTemplateResultViewer.h"
#include "CReportsRootNode.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ReportDialogs.h"
#include "ReportMessageIds.h"
#include "SnapInUtilities.h"

#include "corlibw/TimeUtils.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Replaces the two characters that cannot stand as they are in the text of an element. It is not
// meant for attribute values, as quotes pass through unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// One template as the test server holds it. Tests edit the list of these first and then raise the
// change notice, as the console reads the template back from the server. A start of -1 stands for
// no start time, and the default package matches the one in TypeXml.
struct Template {
    int id;
    std::string name;
    int infoId;
    uint32_t timeframe;
    int64_t start;
    int schedule;
    bool hasReports;
    int package = 3;
};

std::string TemplateXml(const Template& t) {
    return "<array><SoftwarePackageID>" + std::to_string(t.package) + "</SoftwarePackageID><TemplateID>" +
           std::to_string(t.id) + "</TemplateID><TemplateName>" + Escape(t.name) +
           "</TemplateName><ServerGroupID>0</ServerGroupID><ServerGroupName>Root</ServerGroupName><InfoID>" +
           std::to_string(t.infoId) + "</InfoID><Timeframe>" + std::to_string(t.timeframe) + "</Timeframe><StartTime>" +
           std::to_string(t.start) + "</StartTime><ScheduleType>" + std::to_string(t.schedule) +
           "</ScheduleType><HasReports>" + (t.hasReports ? "true" : "false") + "</HasReports></array>";
}

// The name goes in unescaped and twice, also as part of the description, so it must be free of
// markup characters.
std::string TypeXml(int infoId, const std::string& name, bool timeframe) {
    return "<array><m-InfoID>" + std::to_string(infoId) + "</m-InfoID><m-InfoName>" + name +
           "</m-InfoName><m-InfoDescription>About " + name + "</m-InfoDescription><m-hasTimeframe>" +
           (timeframe ? "true" : "false") + "</m-hasTimeframe><m-SoftwarePackageID>3</m-SoftwarePackageID></array>";
}

// The bytes travel as Base64 text inside the named element, so a page may contain its own markup
// without upsetting the response around it.
std::string Attachment(const char* element, const std::string& bytes, const char* response) {
    return std::string("<") + response + "><" + element + ">" + FaultServer::Base64(bytes) + "</" + element + "></" +
           response + ">";
}

// The numbers of the elements of that name in a request, in order.
std::vector<int> Values(const std::string& request, const std::string& element) {
    std::vector<int> values;
    const std::string open = "<" + element + ">";
    // The number needs no end mark: stoi stops at the first character that is not a digit, here
    // the closing tag. It throws on an element without a number or with one beyond the range of
    // int. An element that does not occur gives an empty list.
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1))
        values.push_back(std::stoi(request.substr(at + open.size())));
    return values;
}

// The server's answers are built from the members below when a request comes in, not when the
// handler is set. A test can therefore change templates, types or permissions at any point, and
// the next request sees the new state.
struct ReportNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // The registry file leads the console to the data directory, and Talvo.ini there leads it
        // to the test server. Both must be written before a console connects.
        kvtest::WriteTextFile((dir / "registry.ini").string(),
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console]\nGUIDataPath=" +
                                  (dir / "data").string() + "\n");
        std::filesystem::create_directories(dir / "data");
        // The synchronous and the asynchronous port are the same, so one server receives both
        // kinds of request.
        kvtest::WriteTextFile(
            (dir / "data/Talvo.ini").string(),
            "[Server]\nServerName=127.0.0.1\nUseSSL=False\nSyncPort=" + std::to_string(server.Port()) +
                "\nAsyncPort=" + std::to_string(server.Port()) + "\n");
        server.On("InitServer4", "<InitServer4Response><ulSessionID>5</ulSessionID></InitServer4Response>");
        server.On("GetUserPermissions", [this](const std::string&) {
            return "<GetUserPermissionsResponse><cPermissions>" + permissions +
                   "</cPermissions></GetUserPermissionsResponse>";
        });
        server.On("GetNodeInfo", FaultServer::Fault("Server", "no tree here", 1));
        server.On("InitAsyncServer", "<empty/>");
        // The asynchronous reply brings no change and asks for an end. The tests hand changes to
        // OnReportChange themselves, which fixes the moment at which each one arrives.
        server.On("GetAsyncReplyDime",
                  "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
        server.On("GetReportTemplates", [this](const std::string&) {
            std::string body = "<CSoapReportTemplateDatasResponse><return>";
            for (const Template& t : templates) body += TemplateXml(t);
            return body + "</return></CSoapReportTemplateDatasResponse>";
        });
        server.On("GetReportTemplateInfo", [this](const std::string& request) {
            // Stored without an operation name in front, so Sent() does not find these; tests look
            // at the first or last entry of the list instead.
            requests.push_back(request);
            return "<CSoapServerReportTemplateInfosResponse><return>" + types +
                   "</return></CSoapServerReportTemplateInfosResponse>";
        });
        // The same two reports for any template: number 4 with neither begin nor end, and number 5
        // from 1000 to 605800, which is 604800 seconds or seven days.
        server.On("GetReports", "<CSoapServerReportDatasResponse><return>"
                                "<array><m-ReportStart>-1</m-ReportStart><m-ReportEnd>-1</m-ReportEnd>"
                                "<m-ReportDataID>4</m-ReportDataID></array>"
                                "<array><m-ReportStart>1000</m-ReportStart><m-ReportEnd>605800</m-ReportEnd>"
                                "<m-ReportDataID>5</m-ReportDataID></array></return>"
                                "</CSoapServerReportDatasResponse>");
        for (const char* operation :
             {"RenameReportTemplate", "DeleteReportTemplate", "ModifyTemplate", "DeleteReports"})
            server.On(operation, [this, operation](const std::string& request) {
                // The name and a blank go in front of the request, the form that Sent() looks for.
                // The operation is captured by value because the loop variable is gone when the
                // request arrives.
                requests.push_back(std::string(operation) + " " + request);
                return std::string("<empty/>");
            });
        server.On("AddReportTemplate", [this](const std::string& request) {
            requests.push_back("AddReportTemplate " + request);
            return std::string("<AddReportTemplateResponse><iNewTemplateID>31</iNewTemplateID>"
                               "</AddReportTemplateResponse>");
        });
    }
    void TearDown() override { SetReportDialogs({}); }

    // A logged-in console with the reports root expanded.
    struct Console {
        // Assertions that end a test cannot be used in a constructor, so the outcome is kept in
        // the members and each test checks them. The boxes are cleared last, so a test counts only
        // those raised by its own steps.
        explicit Console(ReportNodesTest& /*test*/) {
            connected = console.Connect(L"someone", L"pw") == S_OK;
            reports = console.root().GetReportsRootNode();
            if (reports) console.host.Expand(reports->GetScopeItem());
            console.services.boxes.clear();
        }
        CHeadlessHost& host() { return console.host; }
        CHeadlessView& view() { return console.host.View(0); }
        TestConsole console;
        bool connected = false;
        // Points into the tree of the console above and is valid only as long as that console
        // lives; null when the root has no reports node.
        CReportsRootNode* reports = nullptr;
    };

    // The sent operations whose text starts with the name.
    std::vector<std::string> Sent(const std::string& operation) const {
        // The blank after the name is part of the match, so one operation cannot match another
        // whose name merely begins the same way.
        std::vector<std::string> found;
        for (const std::string& request : requests)
            if (request.rfind(operation + " ", 0) == 0) found.push_back(request);
        return found;
    }

    // The order of these members matters. The directory comes first because the registry path is
    // built from it, and as members go in reverse order, the environment is restored before the
    // server stops and the directory is removed.
    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::string permissions = "All";
    // The two differ where the node has a case to decide. Template 8 has a type the server offers,
    // one whole day as time frame, no start and existing reports. Template 9 has an info id
    // without a type, the time frame 0xFFFFFFFF, a start time and no reports.
    std::vector<Template> templates = {{8, "Weekly malware", 1007, 90000, -1, 0, true},
                                       {9, "Unknown kind", 4242, 0xFFFFFFFF, normalizeTime(86400 * 365), 2, false}};
    // Two types share info id 1007, so the tests can tell that the later one gives the name. The
    // third is a type without a time frame.
    std::string types =
        TypeXml(1007, "Old malware", true) + TypeXml(1007, "Malware", true) + TypeXml(1000, "Status", false);
    std::vector<std::string> requests;
};

TEST(ReportTemplateColumns, EachColumnShowsItsFieldAndTheFallbacks) {
    LoadTestCatalogue();
    struct Case {
        uint32_t timeframe;
        int64_t start;
        int32_t schedule;
        int column;
        std::wstring text;
    };
    // The record holds the normalised time while the column shows, and sorts by, 3600 itself, so
    // the viewer has to turn the value back.
    const int64_t start = normalizeTime(3600);
    // The time frame is shown in whole days, rounded down: 90000 / 86400 gives 1 and 86399 gives
    // 0. 0xFFFFFFFF has a text of its own instead of a day count. Schedules 0 to 3 take the texts
    // 7233 to 7236; values on either side of that range, here -1 and 4, show nothing, and neither
    // does column 6.
    const std::vector<Case> cases = {
        {90000, -1, 0, 3, FormatText(7229, {L"1"})},
        {86399, -1, 0, 3, FormatText(7229, {L"0"})},
        {0xFFFFFFFF, -1, 0, 3, FormatText(7230)},
        {0, -1, 0, 4, FormatText(7253)},
        {0, start, 1, 4, SnapIn::FormatDateTime(3600)},
        {0, -1, 0, 5, FormatText(7233)},
        {0, -1, 1, 5, FormatText(7234)},
        {0, -1, 2, 5, FormatText(7235)},
        {0, -1, 3, 5, FormatText(7236)},
        {0, -1, 4, 5, L""},
        {0, -1, -1, 5, L""},
        {0, -1, 0, 6, L""},
    };
    for (const Case& c : cases) {
        ReportTemplateRecord record;
        record.templateName = L"Weekly";
        record.timeframe = c.timeframe;
        record.startTime = c.start;
        record.scheduleType = c.schedule;
        CReportTemplateResultViewer viewer(record, L"Malware");
        EXPECT_EQ(viewer.GetText(c.column), c.text) << c.column << " " << c.timeframe << " " << c.schedule;
    }
    ReportTemplateRecord record;
    record.templateName = L"Weekly";
    record.serverGroupName = L"Berlin";
    record.timeframe = 604800;
    record.startTime = start;
    record.scheduleType = 2;
    CReportTemplateResultViewer viewer(record, L"Malware");
    EXPECT_EQ(viewer.GetText(0), L"Weekly");
    EXPECT_EQ(viewer.GetText(1), L"Malware");
    EXPECT_EQ(viewer.GetText(2), L"Berlin");
    int64_t number = 0;
    // The number of a column is its raw value, seconds for the time frame, so rows can be ordered
    // by size and not by the day text. Column 0 has no number, and the call says so by answering
    // false.
    ASSERT_TRUE(viewer.GetNumber(3, number));
    EXPECT_EQ(number, 604800);
    ASSERT_TRUE(viewer.GetNumber(4, number));
    EXPECT_EQ(number, 3600);
    EXPECT_FALSE(viewer.GetNumber(0, number));
    const ResultColumnTable columns = CReportTemplateResultViewer::LocalizedColumns();
    // The table has seven entries while the root's view shows six columns, so widths and titles
    // are compared for the first six.
    ASSERT_EQ(columns.size(), 7u);
    const int widths[] = {149, 145, 99, 123, 162, 164};
    const uint32_t titles[] = {7225, 7226, 7227, 7228, 7231, 7232};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(columns[i].width, widths[i]) << i;
        EXPECT_EQ(columns[i].title, FormatText(titles[i])) << i;
    }
}

// An empty text is taken as the sign that the catalogue lacks an id. Two parameters are passed for
// the listed ids; the two checked after the loop are read without any.
TEST(ReportMessages, EveryTextOfTheReportsIsInTheCatalogue) {
    LoadTestCatalogue();
    // Texts with parameters are checked with them.
    for (uint32_t id : kReportMessageIds) EXPECT_FALSE(FormatText(id, {L"1", L"2"}).empty()) << "no text for " << id;
    EXPECT_FALSE(FormatText(7215).empty());
    EXPECT_FALSE(FormatText(7224).empty());
}

TEST(ReportColumns, BeginAndEndEachTestTheirOwnTime) {
    LoadTestCatalogue();
    struct Case {
        int64_t begin, end;
        std::wstring beginText, endText;
    };
    // The mixed cases matter most: a begin of -1 beside a real end, and the reverse. A viewer that
    // looked at one of the times to decide for both columns would fail one of them.
    const std::vector<Case> cases = {
        {-1, 7200, FormatText(7252), SnapIn::FormatDateTime(7200)},
        {3600, 7200, SnapIn::FormatDateTime(3600), SnapIn::FormatDateTime(7200)},
        // A report without end shows 7252 there, whatever the begin.
        {3600, -1, SnapIn::FormatDateTime(3600), FormatText(7252)},
    };
    for (const Case& c : cases) {
        CReportNodeResultViewer viewer(ReportRecord{c.begin, c.end, 1});
        EXPECT_EQ(viewer.GetText(0), c.beginText) << c.begin;
        EXPECT_EQ(viewer.GetText(1), c.endText) << c.end;
        EXPECT_EQ(viewer.GetText(2), L"");
    }
    // The begin is 2^32 + 5, so cutting it to 32 bits leaves 5.
    CReportNodeResultViewer viewer(ReportRecord{0x100000005LL, 7, 1});
    int64_t number = 0;
    ASSERT_TRUE(viewer.GetNumber(0, number));
    EXPECT_EQ(number, 5) << "the low 32 bits";
}

TEST_F(ReportNodesTest, TheRootListsTheTemplatesWithTheirTypeNames) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.reports, nullptr);
    // The order of the children is the order of the server's answer, which lets the checks below
    // address them by position.
    const std::vector<HSCOPEITEM> children = live.host().Children(live.reports->GetScopeItem());
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(live.host().DisplayName(children[0]), L"Weekly malware");
    EXPECT_EQ(live.host().DisplayName(children[1]), L"Unknown kind");
    ASSERT_EQ(live.reports->Templates().size(), 2u);
    CReportTemplateNode& known = *live.reports->Templates()[0];
    CReportTemplateNode& unknown = *live.reports->Templates()[1];
    // The last type of that info id names it; none names the other.
    EXPECT_EQ(known.Viewer().GetText(1), L"Malware");
    EXPECT_EQ(unknown.Viewer().GetText(1), L"");
    // The mark that a node can be opened comes from the template's HasReports value, before any
    // report has been read.
    EXPECT_EQ(live.host().Item(children[0])->cChildren, 1);
    EXPECT_EQ(live.host().Item(children[1])->cChildren, 0);
    EXPECT_EQ(known.GetMenuID(), 375);
    // The types of all nodes, from the installed software only.
    ASSERT_FALSE(requests.empty());
    // The last recorded request is the one for the types. Its node id 0 asks for no particular
    // node, in contrast to the group command further down, which sends its own id.
    EXPECT_EQ(Values(requests.back(), "ulNodeID"), std::vector<int>{0});
    EXPECT_NE(requests.back().find("<bFromAllPlugins>false</bFromAllPlugins>"), std::string::npos);

    // The root's view shows the template columns.
    ASSERT_EQ(live.view().SelectScope(live.reports->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().Columns().size(), 6u);
    EXPECT_EQ(live.view().Columns()[0].title, FormatText(7225));
    EXPECT_EQ(live.view().Columns()[5].width, 164);
}

TEST_F(ReportNodesTest, TemplateChangesAddRemoveAndRefreshTheirNodes) {
    {
        // Before the first expand a new template adds nothing: the expand
        // reads them all.
        TestConsole console;
        // The fixture's Console helper would expand the root at once, so this part connects by
        // hand and leaves it closed. The block ends this console before the next one starts.
        ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
        CReportsRootNode* reports = console.root().GetReportsRootNode();
        ASSERT_NE(reports, nullptr);
        // For kinds 10 to 12 the second argument is the template and the third is 0. For kinds 13
        // and 14 the second is the report and the third its template.
        console.root().OnReportChange(10, 8, 0);
        EXPECT_TRUE(reports->Templates().empty());
        EXPECT_TRUE(console.host.Children(reports->GetScopeItem()).empty());
    }
    Console live(*this);
    ASSERT_TRUE(live.connected);
    const HSCOPEITEM root = live.reports->GetScopeItem();
    // The server's list has to hold the template before the notice is raised, since the notice
    // carries an id alone and the name shown below comes from the server.
    templates.push_back({12, "Daily status", 1000, 0xFFFFFFFF, -1, 0, false});
    live.console.root().OnReportChange(10, 12, 0);
    ASSERT_EQ(live.host().Children(root).size(), 3u);
    EXPECT_EQ(live.host().DisplayName(live.host().Children(root)[2]), L"Daily status");
    // A repeated notice adds no second node.
    live.console.root().OnReportChange(10, 12, 0);
    EXPECT_EQ(live.host().Children(root).size(), 3u);

    // Changed: the record is fresh, the scope name stays until a refresh,
    // and the views select the node again.
    templates[0].name = "Renamed elsewhere";
    templates[0].timeframe = 604800;
    live.console.root().OnReportChange(12, 8, 0);
    // The viewer already shows the new name and 604800 / 86400 = 7 days, while the tree still has
    // the old name. The two are updated at different times, and it takes the refresh at the end to
    // bring them together.
    CReportTemplateNode* changed = live.reports->FindTemplate(8);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Viewer().GetText(0), L"Renamed elsewhere");
    EXPECT_EQ(changed->Viewer().GetText(3), FormatText(7229, {L"7"}));
    EXPECT_EQ(live.host().DisplayName(changed->GetScopeItem()), L"Weekly malware");
    EXPECT_EQ(live.view().LastViewChange().data, 2);

    // Removed: the node leaves the list and the tree; an unknown id is
    // passed over.
    live.console.root().OnReportChange(11, 9, 0);
    live.console.root().OnReportChange(11, 777, 0);
    EXPECT_EQ(live.reports->FindTemplate(9), nullptr);
    // Three nodes less template 9 leave two; the notice for 777 changes nothing.
    EXPECT_EQ(live.host().Children(root).size(), 2u);

    // A refresh reads the templates anew.
    templates.erase(templates.begin() + 1);
    // Entry 1, template 9, is taken from the server's list first, because a refresh reads that
    // list and would otherwise bring the removed node back.
    ASSERT_EQ(live.reports->OnRefresh(&live.view()), S_OK);
    ASSERT_EQ(live.host().Children(root).size(), 2u);
    EXPECT_EQ(live.host().DisplayName(live.host().Children(root)[0]), L"Renamed elsewhere");
}

// The effect of a report notice depends on whether the template has been expanded. A closed node
// just gets the mark that it can be opened and reads its reports later; an open one adds or
// removes the child at once.
TEST_F(ReportNodesTest, ReportChangesReachTheirTemplate) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportTemplateNode* node = live.reports->FindTemplate(9);
    ASSERT_NE(node, nullptr);
    // Not expanded yet: the node only shows that it can be opened.
    live.console.root().OnReportChange(13, 5, 9);
    EXPECT_TRUE(node->Reports().empty());
    EXPECT_EQ(live.host().Item(node->GetScopeItem())->cChildren, 1);

    CReportTemplateNode* expanded = live.reports->FindTemplate(8);
    ASSERT_EQ(live.host().Expand(expanded->GetScopeItem()), S_OK);
    ASSERT_EQ(expanded->Reports().size(), 2u);
    const std::vector<HSCOPEITEM> children = live.host().Children(expanded->GetScopeItem());
    ASSERT_EQ(children.size(), 2u);
    // The first report has no begin, so its name in the tree is the text 7252 and not a date.
    EXPECT_EQ(live.host().DisplayName(children[0]), FormatText(7252));
    live.console.root().OnReportChange(14, 4, 8);
    EXPECT_EQ(expanded->Reports().size(), 1u);
    EXPECT_EQ(live.host().Children(expanded->GetScopeItem()).size(), 1u);
    // Report 4 can come back because the server's answer still lists it; the notice alone carries
    // no begin or end.
    live.console.root().OnReportChange(13, 4, 8);
    EXPECT_EQ(expanded->Reports().size(), 2u);
    // Changes for templates that are not shown are passed over.
    live.console.root().OnReportChange(13, 1, 555);
    live.console.root().OnReportChange(14, 99, 8);
    EXPECT_EQ(expanded->Reports().size(), 2u);
}

TEST_F(ReportNodesTest, RenameAndDeleteOfATemplate) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportTemplateNode* node = live.reports->FindTemplate(8);
    ASSERT_NE(node, nullptr);
    // An empty name keeps the old one and sends nothing.
    EXPECT_EQ(node->OnRename(&live.view(), L""), S_FALSE);
    EXPECT_TRUE(Sent("RenameReportTemplate").empty());
    EXPECT_EQ(node->OnRename(&live.view(), L"Fresh name"), S_OK);
    ASSERT_EQ(Sent("RenameReportTemplate").size(), 1u);
    EXPECT_NE(Sent("RenameReportTemplate")[0].find("Fresh name"), std::string::npos);
    EXPECT_EQ(node->GetDisplayName(), L"Fresh name");
    EXPECT_EQ(node->Viewer().GetText(0), L"Fresh name");
    // Setting the operation again replaces the recording handler, so from here each rename is
    // answered with a fault. The node must then keep the last accepted name.
    server.On("RenameReportTemplate", FaultServer::Fault("Server", "refused", 1));
    EXPECT_EQ(node->OnRename(&live.view(), L"Refused"), S_FALSE);
    EXPECT_EQ(node->GetDisplayName(), L"Fresh name");
    live.console.services.boxes.clear();

    // Delete asks first; No sends nothing; the node stays until the
    // server's notice.
    live.console.services.answer = IDNO;
    // The answer is S_OK for No as well as for Yes, so the return value does not tell whether a
    // delete was sent. The test looks at the requests instead.
    EXPECT_EQ(node->OnDelete(&live.view()), S_OK);
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7246));
    EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(7018));
    EXPECT_TRUE(Sent("DeleteReportTemplate").empty());
    live.console.services.answer = IDYES;
    EXPECT_EQ(node->OnDelete(&live.view()), S_OK);
    ASSERT_EQ(Sent("DeleteReportTemplate").size(), 1u);
    EXPECT_EQ(Values(Sent("DeleteReportTemplate")[0], "iReportTemplateID"), std::vector<int>{8});
    // The request alone does not remove the node. It goes when the notice of kind 11 arrives,
    // which this test does not raise.
    EXPECT_EQ(live.reports->FindTemplate(8), node);
}

TEST_F(ReportNodesTest, VerbsAndMenuFollowTheModifyRight) {
    // Set before the console logs in, as the console asks for the rights over the connection. This
    // one right allows viewing but not changing.
    permissions = "SHOW_REPORTS";
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.reports, nullptr);
    CReportTemplateNode* node = live.reports->FindTemplate(8);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(live.view().SelectScope(node->GetScopeItem()), S_OK);
    EXPECT_FALSE(live.view().VerbStates(MMC_VERB_RENAME) & ENABLED);
    // Properties stays enabled without the right to modify, while rename is not.
    EXPECT_TRUE(live.view().VerbStates(MMC_VERB_PROPERTIES) & ENABLED);
    long flags = 0;
    node->UpdateMenuState(32868, L"", flags);
    EXPECT_EQ(flags, 0x1000);
    ASSERT_EQ(live.host().Expand(node->GetScopeItem()), S_OK);
    CReportNode& report = *node->Reports()[0];
    ASSERT_EQ(live.view().SelectScope(report.GetScopeItem()), S_OK);
    EXPECT_FALSE(live.view().VerbStates(MMC_VERB_DELETE) & ENABLED);
    // For a report the delete verb is both disabled and hidden, so the two states are checked
    // separately.
    EXPECT_TRUE(live.view().VerbStates(MMC_VERB_DELETE) & HIDDEN);
}

TEST_F(ReportNodesTest, TheChangeWizardOpensOnlyForAnOfferedType) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    std::vector<std::wstring> offeredNames;
    int opened = 0;
    ReportDialogs dialogs;
    dialogs.changeTemplate = [&](const std::vector<ReportTemplateInfoRecord>& offered,
                                 const std::vector<std::wstring>& names, const std::wstring& title,
                                 ReportTemplateRecord& record) {
        // Stands in for the wizard: it notes what it was offered, edits the record in place and
        // answers true to have it sent. The three offered types include both with info id 1007.
        ++opened;
        offeredNames = names;
        EXPECT_EQ(title, FormatText(7215));
        EXPECT_EQ(offered.size(), 3u);
        record.templateName = L"Changed";
        record.timeframe = 1209600;
        return true;
    };
    SetReportDialogs(dialogs);

    // A type the server no longer offers: 7256 with the package, no wizard.
    CReportTemplateNode* unknown = live.reports->FindTemplate(9);
    ASSERT_NE(unknown, nullptr);
    // S_FALSE comes back in the refused, the finished and the cancelled case alike. What happened
    // is seen from the count of openings, the boxes and the requests.
    EXPECT_EQ(unknown->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7256, {L"3"}));
    EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(7017));
    live.console.services.boxes.clear();

    // An offered type: the types of the template's group from every
    // plug-in, the other templates' names, and the record sent back.
    CReportTemplateNode* known = live.reports->FindTemplate(8);
    // Emptied so that entry 0 is the request for the types made by this wizard and not one from
    // the login or the expand.
    requests.clear();
    EXPECT_EQ(known->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_EQ(opened, 1);
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("<bFromAllPlugins>true</bFromAllPlugins>"), std::string::npos);
    // The template's own name is left out of the names to avoid, otherwise finishing without a new
    // name would collide with itself.
    EXPECT_EQ(offeredNames, std::vector<std::wstring>{L"Unknown kind"});
    ASSERT_EQ(Sent("ModifyTemplate").size(), 1u);
    EXPECT_NE(Sent("ModifyTemplate")[0].find("Changed"), std::string::npos);
    // 1209600 seconds are 14 days. The node's record has the new name straight after the send,
    // without waiting for a notice of kind 12.
    EXPECT_EQ(Values(Sent("ModifyTemplate")[0], "Timeframe"), std::vector<int>{1209600});
    EXPECT_EQ(known->Record().templateName, L"Changed");

    // Cancelled: nothing sent.
    dialogs.changeTemplate = [&](const auto&, const auto&, const auto&, auto&) { return false; };
    SetReportDialogs(dialogs);
    EXPECT_EQ(known->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    // Still the one request from the finished run before, so the cancelled wizard added none.
    EXPECT_EQ(Sent("ModifyTemplate").size(), 1u);
    EXPECT_TRUE(live.console.services.boxes.empty());
}

struct ReportViewTest : ReportNodesTest {
    void SetUp() override {
        // The base set-up has to run first; the report operations are then added to the same
        // server.
        ReportNodesTest::SetUp();
        server.On("GetReportData", [this](const std::string&) {
            std::string body = "<CSoapReportData>";
            for (const std::string& header : headers) body += "<m-ColumnHeaders>" + header + "</m-ColumnHeaders>";
            // The rows as the server writes them: one flat run of cells.
            for (const auto& row : rows)
                for (const std::string& cell : row) body += "<m-DataRows>" + cell + "</m-DataRows>";
            return body + "</CSoapReportData>";
        });
        server.On("GetReportAsHtml", [this](const std::string& request) {
            htmlRequests.push_back(request);
            return Attachment("cHtmlReport", "<html><img src=\"img/chart.png\">report</html>",
                              "GetReportAsHtmlResponse");
        });
        server.On("GetAdditionalHtmlFileName", [this](const std::string& request) {
            // The files are asked for by index, one at a time. An index beyond the list is
            // answered with an empty name, so the node can learn where the list ends.
            const std::vector<int> index = Values(request, "iFileIndex");
            const size_t at = index.empty() ? 0 : static_cast<size_t>(index[0]);
            const std::string name = at < additional.size() ? additional[at] : std::string();
            return "<GetAdditionalHtmlFileNameResponse><cFileName>" + name +
                   "</cFileName></GetAdditionalHtmlFileNameResponse>";
        });
        server.On("GetAdditionalHtmlFile", [](const std::string& request) {
            // The content carries the index it was asked for, so a test can tell which entry a
            // written file came from: "file 4" is the fifth name.
            const std::vector<int> index = Values(request, "iFileIndex");
            return Attachment("cAddFile", "file " + std::to_string(index.empty() ? -1 : index[0]),
                              "GetAdditionalHtmlFileResponse");
        });
    }

    // Opens template 8 and answers its report of id 5 with the view showing
    // it.
    CReportNode* OpenReport(Console& live) {
        // Answers null when the root, the template, the expand or the report fails, so callers
        // check the pointer before use. Callers select the report in the view themselves.
        CReportTemplateNode* node = live.reports ? live.reports->FindTemplate(8) : nullptr;
        if (!node || live.host().Expand(node->GetScopeItem()) != S_OK) return nullptr;
        for (const auto& report : node->Reports())
            if (report->GetReportDataId() == 5) return report.get();
        return nullptr;
    }

    // The computers are out of order on purpose: sorting by the first column must give an order
    // that differs from the server's.
    std::vector<std::string> headers = {"Computer", "Malware", "Found"};
    std::vector<std::vector<std::string>> rows = {
        {"pc-2", "Eicar", "3"}, {"pc-1", "Worm", "2"}, {"pc-3", "Trojan", "1"}};
    // The first and last name stay below the data directory. The three between would leave it, by
    // a parent step, by an absolute path and by a drive letter.
    std::vector<std::string> additional = {"img/chart.png", "../escape.png", "/etc/evil.png", "C:drive.png",
                                           "style.css"};
    std::vector<std::string> htmlRequests;
};

TEST_F(ReportViewTest, TheTableViewShowsOneColumnPerHeaderAndOneItemPerRow) {
    headers.push_back(std::string(300, 'h'));
    // Ten cells for four columns: the cut falls after the fourth and the eighth, and the last row
    // has just two cells.
    rows = {{"pc-2", "Eicar", "3", "a"}, {"pc-1", "Worm", "2", "b"}, {"pc-3", "Trojan"}};
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportNode* report = OpenReport(live);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->GetMenuID(), 374);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    const auto& columns = live.view().Columns();
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0].title, L"Computer");
    // A title of 300 characters is cut to 259 in the view, while the short titles come through
    // whole.
    EXPECT_EQ(columns[3].title, std::wstring(259, L'h'));
    for (const auto& column : columns) EXPECT_EQ(column.width, 130);
    ASSERT_EQ(live.view().Results().size(), 3u);
    // The flat run of cells is cut into rows of one cell per column; the
    // cells missing from the last row are empty.
    EXPECT_EQ(live.view().ResultText(0, 0), L"pc-2");
    EXPECT_EQ(live.view().ResultText(0, 3), L"a");
    EXPECT_EQ(live.view().ResultText(1, 0), L"pc-1");
    EXPECT_EQ(live.view().ResultText(2, 1), L"Trojan");
    EXPECT_EQ(live.view().ResultText(2, 2), L"");
    ASSERT_EQ(report->DataItems().size(), 3u);
    EXPECT_EQ(report->DataItems()[2]->GetRowIndex(), 2);

    // A report without rows shows its columns and an empty list.
    rows.clear();
    // The root is selected in between so that choosing the report again is a new selection, which
    // asks the server for the now empty rows.
    ASSERT_EQ(live.view().SelectScope(live.reports->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    EXPECT_EQ(live.view().Columns().size(), 4u);
    EXPECT_TRUE(live.view().Results().empty());
}

TEST_F(ReportViewTest, TheHtmlViewTakesTheListOrderAndStaysInTheDataDirectory) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportNode* report = OpenReport(live);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    // Print and save as wait for the HTML view.
    for (long command : {32865L, 32977L}) {
        long flags = 0;
        report->UpdateMenuState(command, L"", flags);
        // The mask is compared as a whole, so the command has to be greyed and disabled at once;
        // one of the two flags would not do.
        EXPECT_EQ(flags & (MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED) << command;
    }
    long tableFlags = 0;
    report->UpdateMenuState(32861, L"", tableFlags);
    EXPECT_TRUE(tableFlags & MF_CHECKED);

    // Sorted by the first column: pc-1, pc-2, pc-3 = rows 1, 0, 2.
    ASSERT_EQ(live.view().Sort(0, 0, 0), S_OK);
    ASSERT_EQ(live.view().ResultText(0, 0), L"pc-1");
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32862), S_OK);
    EXPECT_EQ(report->GetViewMode(), CReportNode::kHtmlView);
    // Position i holds the server's index of the row shown there: pc-1 was row 1, pc-2 row 0 and
    // pc-3 row 2, hence 1, 0, 2.
    EXPECT_EQ(report->RowOrder(), (std::vector<int32_t>{1, 0, 2}));
    ASSERT_FALSE(htmlRequests.empty());
    EXPECT_EQ(Values(htmlRequests.back(), "pcReportOrder"), (std::vector<int>{1, 0, 2}));

    const std::filesystem::path data = dir / "data";
    EXPECT_EQ(live.view().ViewType(), (data / "HtmlReport.html").wstring());
    EXPECT_NE(kvtest::ReadTextFile((data / "HtmlReport.html").string()).find("report"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((data / "HtmlReport.html").c_str(), &info), 0);
    // The page may be read and written by its owner alone, as it holds the data of a report.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Names that would leave the data directory are passed over.
    EXPECT_EQ(report->AdditionalFiles(),
              (std::vector<std::wstring>{(data / "img/chart.png").wstring(), (data / "style.css").wstring()}));
    // "file 0" and "file 4" show that the index sent is the one in the server's list; skipped
    // names do not shift the ones after them.
    EXPECT_EQ(kvtest::ReadTextFile((data / "img/chart.png").string()), "file 0");
    EXPECT_EQ(kvtest::ReadTextFile((data / "style.css").string()), "file 4");
    // These look at the places where the refused names could have ended up: beside the data
    // directory, in an etc folder below it, and under the drive name taken as a plain file name.
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(data / "etc"));
    EXPECT_FALSE(std::filesystem::exists(data / "C:drive.png"));
    EXPECT_TRUE(live.console.services.boxes.empty());

    long flags = 0;
    report->UpdateMenuState(32865, L"", flags);
    // The same command that was disabled in the table view is available now that the page is
    // shown.
    EXPECT_EQ(flags & MF_DISABLED, 0);

    // Back to the table: the rows are fetched again.
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32861), S_OK);
    EXPECT_EQ(report->GetViewMode(), CReportNode::kTableView);
    EXPECT_EQ(live.view().Results().size(), 3u);
}

TEST_F(ReportViewTest, PrintFromTheHtmlViewSendsAnEmptyOrderAndReportsAFailure) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    std::vector<std::wstring> printed;
    ReportDialogs dialogs;
    bool printerThere = false;
    dialogs.print = [&](const std::wstring& path, std::wstring& reason) {
        // The result is read from a local variable at each call, so the test can turn the printer
        // on for the second print without installing the dialogs again.
        printed.push_back(path);
        reason = L"no printer is set up";
        return printerThere;
    };
    SetReportDialogs(dialogs);
    CReportNode* report = OpenReport(live);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32862), S_OK);
    // Emptied after the HTML view was opened, so the one request counted below is the print's own:
    // printing fetches the page anew, this time without any row order.
    htmlRequests.clear();
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32865), S_OK);
    ASSERT_EQ(htmlRequests.size(), 1u);
    EXPECT_TRUE(Values(htmlRequests[0], "pcReportOrder").empty());
    const std::wstring path = (dir / "data/HtmlReport.html").wstring();
    EXPECT_EQ(printed, std::vector<std::wstring>{path});
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    // The box is filled with the path of the page; the reason the print handler gave is not part
    // of the expected text.
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7322, {path}));
    EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(7017));

    live.console.services.boxes.clear();
    printerThere = true;
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32865), S_OK);
    EXPECT_TRUE(live.console.services.boxes.empty());
    EXPECT_EQ(printed.size(), 2u);
}

TEST_F(ReportViewTest, SaveAsCopiesThePageAndItsFilesBesideTheChosenFile) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    const std::filesystem::path target = dir / "saved" / "week.html";
    // Only the folder of the page is made here. The img folder for the chart has to be created by
    // the save itself.
    std::filesystem::create_directories(target.parent_path());
    std::optional<std::wstring> answer = target.wstring();
    std::vector<std::wstring> asked;
    ReportDialogs dialogs;
    dialogs.saveFile = [&](const std::wstring& extension, const std::wstring& name, const std::wstring& filter) {
        // The three texts are kept in the order of the parameters, so a swap of extension,
        // suggested name and filter would show in the comparison below.
        asked = {extension, name, filter};
        return answer;
    };
    SetReportDialogs(dialogs);
    CReportNode* report = OpenReport(live);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32862), S_OK);
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32977), S_OK);
    EXPECT_EQ(asked, (std::vector<std::wstring>{FormatText(7787), FormatText(7786), FormatText(7788)}));
    EXPECT_NE(kvtest::ReadTextFile(target.string()).find("report"), std::string::npos);
    EXPECT_EQ(kvtest::ReadTextFile((target.parent_path() / "img/chart.png").string()), "file 0");
    EXPECT_EQ(kvtest::ReadTextFile((target.parent_path() / "style.css").string()), "file 4");
    EXPECT_TRUE(live.console.services.boxes.empty());

    // A folder that cannot be written: the reason in a box.
    answer = (dir / "missing" / "week.html").wstring();
    // The command still answers S_OK when the copy fails, so the failure is recognised by the box,
    // whose text contains the path.
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32977), S_OK);
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_NE(live.console.services.boxes[0].text.find(L"missing"), std::wstring::npos);

    // Cancelled: nothing copied, nothing shown.
    live.console.services.boxes.clear();
    answer.reset();
    // The page from the first save is removed, because its presence would otherwise look like a
    // copy made by the cancelled one.
    std::filesystem::remove(target);
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32977), S_OK);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(live.console.services.boxes.empty());
}

TEST_F(ReportViewTest, AReportRemovedWhileItsSaveDialogRunsGoesAfterTheDialog) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportTemplateNode* node = live.reports->FindTemplate(8);
    CReportNode* report = OpenReport(live);
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(live.view().SelectScope(report->GetScopeItem()), S_OK);
    ASSERT_EQ(live.view().RunScopeCommand(report->GetScopeItem(), 32862), S_OK);
    // Kept in a local variable so that the tree can be asked about the item after the report has
    // left it.
    const HSCOPEITEM item = report->GetScopeItem();
    ReportDialogs dialogs;
    bool asked = false;
    dialogs.saveFile = [&](const auto&, const auto&, const auto&) -> std::optional<std::wstring> {
        asked = true;
        // The server removes the report meanwhile: it leaves the tree, the
        // node itself lives on until the dialog is over.
        live.console.root().OnReportChange(14, 5, 8);
        // Inside the dialog the item is already out of the tree and the report out of the list,
        // yet the command still running uses the node. The busy state is what holds back its
        // destruction.
        EXPECT_EQ(live.host().Item(item), nullptr);
        EXPECT_EQ(node->Reports().size(), 1u);
        EXPECT_TRUE(node->IsBusy());
        return std::nullopt;
    };
    SetReportDialogs(dialogs);
    bool handled = false;
    // Called on the node directly. The command is still on the stack when the notice arrives, so
    // destroying the node at that moment would pull the object away from under its own method.
    EXPECT_EQ(report->ProcessCommand(32977, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(node->IsBusy());
    // The next change lets it go.
    live.console.root().OnReportChange(14, 777, 8);
    // The notice for the unknown report 777 removes nothing further; the one report left is number
    // 4. The pointer to the removed report must not be used after this.
    EXPECT_EQ(node->Reports().size(), 1u);
}

TEST_F(ReportViewTest, DeletingReportsAsksAndSendsTheSelectedIds) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportTemplateNode* node = live.reports->FindTemplate(8);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(live.host().Expand(node->GetScopeItem()), S_OK);
    ASSERT_EQ(node->Reports().size(), 2u);
    CReportNode& first = *node->Reports()[0];
    CReportNode& second = *node->Reports()[1];
    live.console.services.answer = IDNO;
    // Here No answers S_FALSE, unlike the delete of a template, which answers S_OK.
    EXPECT_EQ(first.OnDeleteMulti(&live.view(), {&first, &second}), S_FALSE);
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7248));
    EXPECT_TRUE(Sent("DeleteReports").empty());
    live.console.services.answer = IDYES;
    // The template's node is mixed into the selection and must be passed over: the request carries
    // the report ids 4 and 5, in the order of the selection.
    EXPECT_EQ(first.OnDeleteMulti(&live.view(), {&first, node, &second}), S_OK);
    ASSERT_EQ(Sent("DeleteReports").size(), 1u);
    EXPECT_EQ(Values(Sent("DeleteReports")[0], "pcReportIds"), (std::vector<int>{4, 5}));
    EXPECT_EQ(Values(Sent("DeleteReports")[0], "iReportTemplateID"), std::vector<int>{8});
    // The nodes stay until the removal notices come.
    EXPECT_EQ(node->Reports().size(), 2u);
    server.On("DeleteReports", FaultServer::Fault("Server", "refused", 1));
    // With a fault from the server the delete of a single report answers S_FALSE even though the
    // question was answered with Yes.
    EXPECT_EQ(second.OnDelete(&live.view()), S_FALSE);
}

TEST_F(ReportNodesTest, ANodesReportCommandSendsTheWizardsTemplateForTheNode) {
    DialogTestApp();
    Console live(*this);
    ASSERT_TRUE(live.connected);
    InstallReportDialogs();
    // Node 42 is made by hand, as the server answers the request for the tree with a fault. The id
    // has to turn up again in the request for the types and in the new template.
    console::CGroupNode group(live.console.snapIn, 42, L"Berlin", 1);
    bool opened = false;
    WhenModal<CReportTemplateSheet>(
        [](CReportTemplateSheet& sheet) {
            EXPECT_EQ(sheet.windowTitle(), QString::fromStdWString(FormatText(7215)));
            // The second entry of the offered types, Malware with info id 1007, which is the
            // InfoID expected in the request. The time frame and schedule are left untouched.
            Control<QListWidget>(sheet.SelectionPage(), "332")->setCurrentRow(1);
            sheet.WizardButton(CReportTemplateSheet::kNextButton)->click();
            Control<QLineEdit>(sheet.ConfigPage(), "280")->setText(QStringLiteral("Berlin weekly"));
            sheet.WizardButton(CReportTemplateSheet::kFinishButton)->click();
        },
        &opened);
    requests.clear();
    bool handled = false;
    ASSERT_EQ(group.ProcessCommand(console::CGroupNode::kReportCommand, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(opened);
    // Any box is reported with its text, so a failure names its cause before the plain check for
    // an empty list at the end.
    for (const auto& box : live.console.services.boxes) ADD_FAILURE() << WideToUtf8(box.text);
    // The types of the node's installed software.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(Values(requests[0], "ulNodeID"), std::vector<int>{42});
    ASSERT_EQ(Sent("AddReportTemplate").size(), 1u);
    const std::string sent = Sent("AddReportTemplate")[0];
    EXPECT_NE(sent.find("Berlin weekly"), std::string::npos);
    EXPECT_EQ(Values(sent, "ServerGroupID"), std::vector<int>{42});
    EXPECT_EQ(Values(sent, "InfoID"), std::vector<int>{1007});
    // Seven days, schedule 0 and no start time are what the wizard delivers when those controls
    // are not touched.
    EXPECT_EQ(Values(sent, "Timeframe"), std::vector<int>{604800});
    EXPECT_EQ(Values(sent, "ScheduleType"), std::vector<int>{0});
    EXPECT_EQ(Values(sent, "StartTime"), std::vector<int>{-1});
    EXPECT_TRUE(live.console.services.boxes.empty());
    // These dialogs are reached through a static call and outlive the test, so the entry is
    // cleared here; the fixture's TearDown resets just the report dialogs.
    CComputerGroupBase::GetDialogs().reportTemplate = nullptr;
}

// The wizard ends with a change accepted, but its template is gone by then. The node has to notice
// this after the dialog and send nothing, and it must stay alive until its own method has
// returned.
TEST_F(ReportNodesTest, ATemplateRemovedWhileItsWizardRunsGoesAfterwardsAndSendsNothing) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CReportTemplateNode* node = live.reports->FindTemplate(8);
    ASSERT_NE(node, nullptr);
    ReportDialogs dialogs;
    dialogs.changeTemplate = [&](const auto&, const auto&, const auto&, ReportTemplateRecord& record) {
        // The server removes the template meanwhile.
        live.console.root().OnReportChange(11, 8, 0);
        // The root no longer finds the template although the method of that very node is still
        // running; leaving the list and being destroyed are two separate steps.
        EXPECT_EQ(live.reports->FindTemplate(8), nullptr);
        record.templateName = L"Too late";
        return true;
    };
    SetReportDialogs(dialogs);
    EXPECT_EQ(node->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_TRUE(Sent("ModifyTemplate").empty());
    // Of the two templates only number 9 is left in the tree.
    EXPECT_EQ(live.host().Children(live.reports->GetScopeItem()).size(), 1u);
    // The next change lets the finished node go.
    live.console.root().OnReportChange(11, 777, 0);
}

// The console is never connected, and the nodes are made by hand, outside any tree. Each action
// has to return without a request, a box or a crash.
TEST_F(ReportNodesTest, WithoutAConnectionTheNodesDoNothing) {
    TestConsole console;
    ReportTemplateRecord record;
    record.templateId = 3;
    record.templateName = L"Offline";
    CReportTemplateNode node(console.snapIn, record, L"");
    EXPECT_EQ(node.OnRename(&console.host.View(0), L"x"), S_FALSE);
    // Deleting a template answers S_OK even here, while deleting the report below answers S_FALSE.
    EXPECT_EQ(node.OnDelete(&console.host.View(0)), S_OK);
    EXPECT_EQ(node.CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    CReportNode report(console.snapIn, ReportRecord{1, 2, 3}, 3, CReportNode::kHtmlView);
    // Starts with a text so that the check below shows the call clearing it: without a page, a
    // report in HTML mode answers an empty view type.
    std::wstring viewType = L"x";
    long options = -1;
    EXPECT_EQ(report.GetResultViewType(viewType, &options), S_OK);
    EXPECT_TRUE(viewType.empty());
    EXPECT_EQ(report.OnDelete(&console.host.View(0)), S_FALSE);
    EXPECT_TRUE(console.services.boxes.empty());
    EXPECT_TRUE(server.Received().empty());
}

}  // namespace
