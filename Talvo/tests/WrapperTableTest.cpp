// One table over every wrapper of the server connection: without a
// connection each answers false and sends nothing; against the real server
// each gives its converted records or reports the server's fault (one box,
// the text kept), and the session goes on; the wrappers that would stop or
// rewrite the shared server run against the test's own server.

#include "ConsoleHarness.h"
#include "PermissionCatalogue.h"
#include "ServerListHelpers.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "TalvosFixture.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "DataTypes/CConfigTree.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";
// Stands in for an id of nodes, accounts, packages and tasks alike. Rows that delete, move, rename
// or trigger something pass it so that the request really goes to the shared server, while the
// shared data the other rows read stays as it is. Nothing in the table inserts an entry under this
// id.
constexpr uint32_t kNoSuchNode = 987654;

// Decides which of the two connected tests runs a row; each skips the rows of the other. The test
// without a connection ignores the target and runs the whole table, since there no request may go
// out anyway.
enum class Target {
    RealServer,   // safe against the shared server
    FaultServer,  // would stop or rewrite the shared server
};

// What the calls read and write.
struct Scratch {
    // One Scratch serves a whole run of the table, so a row sees what earlier rows left in it. The
    // real-server test fills group and computer before the loop and no row uses them as an output;
    // in the other tests they stay 0.
    uint32_t group = 0;
    uint32_t computer = 0;
    // Receives ids from several rows, such as GetCurrentUserAccountID and InsertComputerNode. A
    // value is meaningful only in the check of the row that wrote it, because the next such row
    // overwrites it.
    uint32_t id = 0;
    int32_t templateId = 0;
    bool flag = false;
    std::wstring text;
    // Set by each test to its own temporary directory before the loop. Rows append names with a
    // leading slash, such as "/hosts.txt", so an unset value would make them point at the file
    // system root.
    std::wstring dir;
    std::vector<uint32_t> ids;
    std::vector<std::wstring> texts;
    CUserPermissions permissions;
    // Shared by the tree-reading rows and sent by SetStaticConfig. In the fault-server run
    // SetStaticConfig comes before GetNetworkNodeChildrenSyncDime, so it sends a tree no reply has
    // filled, and the tree examined after the loop is the one from the later row.
    CConfigTree tree;
    std::vector<UserAccountRecord> accounts;
    CModuleVersionRecord version;
    std::vector<console::CSoftwarePackageInfo> packages;
    std::vector<CErrorStateRecord> errorStates;
    CGroupComputerInfoRecord groupInfo;
    CNodesSoftwareInfoRecord software;
    CAutomaticUpdateModeRecord autoUpdate;
    std::vector<CNodeUserPermissionRecord> nodePermissions;
    std::vector<CModuleVersionRecord> versions;
    std::vector<CProductStatusRecord> productStates;
    std::vector<CModuleStatusRecord> moduleStates;
    std::vector<CPendingOpRecord> pendingOps;
    // Read by GetAutomaticProductInstallationConfig and sent back by the Set row right after it,
    // so the pair writes to the group what the server has just reported for it. Swapping the two
    // rows would send the defaults instead.
    AutoProductInstallSettings autoInstall;
    std::vector<CLogFileRecord> logFiles;
    VirtualGroupFilterInfo filter;
    std::vector<CEventRecord> events;
    std::vector<ReportTemplateInfoRecord> templateInfos;
    std::vector<ReportTemplateRecord> templates;
    std::vector<ReportRecord> reports;
    ReportDataRecord reportData;
    std::vector<CTaskRecord> tasks;
    // The three import rows all pass this same list. It is never cleared between them, so the
    // count after the loop shows that each import appended its record instead of replacing the
    // earlier ones.
    std::vector<AddRemoveNodeRecord> nodes;
    console::CSoftwarePackageInfo package;
};

// One wrapper call with what is expected of it. The braces in Rows() fill the members in
// declaration order, so a row that needs silent must also give check, with nullptr when there is
// nothing to check; a new member belongs at the end.
struct Row {
    const char* name;
    Target target;
    // Gives back the wrapper's own answer. The lambdas capture nothing and reach everything
    // through the two arguments, so the same row works with any connection and any Scratch.
    std::function<bool(CServerConnection&, Scratch&)> call;
    // Checked when the call answered true.
    std::function<void(const Scratch&)> check = nullptr;
    // Set for GetGroupComputerInfo and GetCheckSoftwareFile. Such a failure must still leave a
    // text in LastError; just the box is missing.
    bool silent = false;  // a failure shows no box
};

// The order of the rows is part of the test. GetGroupComputerInfo expects one computer and
// therefore has to stand before InsertComputerNode, which puts a second one into the group.
// RenameNode gives the group the name it already has, so "Table" stays valid wherever GetNodeName
// stands. A new row that changes the group or its computer has to respect the checks that follow
// it.
std::vector<Row> Rows() {
    using C = CServerConnection;
    using S = Scratch;
    const Target R = Target::RealServer;
    const Target F = Target::FaultServer;
    return {
        {"GetUserPermissions", R, [](C& c, S& s) { return c.GetUserPermissions(s.permissions); },
         [](const S& s) { EXPECT_TRUE(s.permissions.HasPermission(L"MANAGE_USERS")); }},
        {"GetCurrentUserAccountID", R, [](C& c, S& s) { return c.GetCurrentUserAccountID(s.id); }},
        {"GetNodeInfo", R, [](C& c, S& s) { return c.GetNodeInfo(s.group, s.tree); },
         [](const S& s) { EXPECT_FALSE(s.tree.HasNoChildren()); }},
        {"GetGroupNodeChildren", R, [](C& c, S& s) { return c.GetGroupNodeChildren(s.group, s.tree); }},
        {"GetNodeName", R, [](C& c, S& s) { return c.GetNodeName(s.group, s.text); },
         [](const S& s) { EXPECT_EQ(s.text, L"Table"); }},
        {"InsertGroupNode", R, [](C& c, S& s) { return c.InsertGroupNode(s.group, L"Inner", s.id); }},
        {"DeleteNode", R, [](C& c, S&) { return c.DeleteNode(kNoSuchNode); }},
        {"RenameNode", R, [](C& c, S& s) { return c.RenameNode(s.group, L"Table"); }},
        {"GetUserAccounts", R, [](C& c, S& s) { return c.GetUserAccounts(s.accounts); },
         [](const S& s) {
             // The account is looked up by name, so the check holds in whatever order the server
             // lists the accounts and however many there are.
             const auto admin = std::find_if(s.accounts.begin(), s.accounts.end(),
                                             [](const UserAccountRecord& a) { return a.name == L"Administrator"; });
             // A fatal assertion returns from this lambda alone, not from the test. It has to come
             // before the iterator is used below; the loop over the rows then carries on.
             ASSERT_NE(admin, s.accounts.end());
             // "All" comes as the whole user-wide catalogue.
             PermissionCatalogue catalogue;
             GetUserPermissionCatalogue(catalogue);
             CUserPermissions all;
             // The expected set takes the detour through one joined string and FromString so that
             // both sides are CUserPermissions and can be compared by GetNames. A name added to
             // the catalogue is then expected of the Administrator without a change here.
             all.FromString(JoinPermissionNames(catalogue));
             EXPECT_EQ(admin->permissions.GetNames(), all.GetNames());
         }},
        {"AddUserAccount", R,
         [](C& c, S&) {
             UserAccountRecord account;
             account.name = L"table-user";
             account.permissions.FromString(L"SHOW_EVENTS");
             return c.AddUserAccount(account, L"table-secret");
         }},
        {"ModifyUserAccount", R, [](C& c, S&) { return c.ModifyUserAccount(kNoSuchNode, UserAccountRecord()); }},
        {"DeleteUserAccount", R, [](C& c, S&) { return c.DeleteUserAccount(kNoSuchNode); }},
        {"SetAccountPassword", R, [](C& c, S&) { return c.SetAccountPassword(kNoSuchNode, L"x"); }},
        {"SetCurrentUserPassword", R, [](C& c, S&) { return c.SetCurrentUserPassword(L"not the password", L"b"); }},
        {"HasNodesPermission", R, [](C& c, S& s) { return c.HasNodesPermission({s.group}, L"BROWSE_NODES"); }},
        {"GetServerVersionInfo", R, [](C& c, S& s) { return c.GetServerVersionInfo(s.version); },
         [](const S& s) { EXPECT_FALSE(s.version.version.empty()); }},
        {"GetFrontendWarnings", R, [](C& c, S& s) { return c.GetFrontendWarnings(s.texts); }},
        {"GetGuxs", R, [](C& c, S& s) { return c.GetGuxs(s.texts); }},
        {"GetVekDefaultGux", R, [](C& c, S& s) { return c.GetVekDefaultGux(s.text); }},
        {"RestartServer", F, [](C& c, S&) { return c.RestartServer(-1); }},
        {"SaveNodeDB", R, [](C& c, S&) { return c.SaveNodeDB(); }},
        {"GetAllSoftware", R, [](C& c, S& s) { return c.GetAllSoftware(s.packages); }},
        {"GetStaticConfig", R, [](C& c, S& s) { return c.GetStaticConfig(0, s.tree); }},
        {"SetStaticConfig", F, [](C& c, S& s) { return c.SetStaticConfig(0, s.tree); }},
        {"GetNodePath", R, [](C& c, S& s) { return c.GetNodePath(s.group, s.ids); },
         [](const S& s) { EXPECT_EQ(s.ids.back(), 0u); }},
        {"GetNodeErrorStateInfo", R,
         [](C& c, S& s) { return c.GetNodeErrorStateInfo(s.computer, 0xFFFFFFFF, s.errorStates); }},
        {"GetGroupComputerInfo", R, [](C& c, S& s) { return c.GetGroupComputerInfo({s.group}, s.groupInfo); },
         [](const S& s) { EXPECT_EQ(s.groupInfo.computerCount, 1); }, true},
        {"GetNodeHostName", R, [](C& c, S& s) { return c.GetNodeHostName(s.computer, s.text); },
         [](const S& s) { EXPECT_EQ(s.text, L"PC-TABLE.EXAMPLE.ORG") << "the server keeps host names upper case"; }},
        {"MoveNode", R, [](C& c, S&) { return c.MoveNode(kNoSuchNode, 0); }},
        {"GetGroupIPFilterString", R, [](C& c, S& s) { return c.GetGroupIPFilterString(s.group, s.text); }},
        {"SetGroupIPFilterString", R, [](C& c, S& s) { return c.SetGroupIPFilterString(s.group, L"10.1.2.*"); }},
        {"ChangeNetworkSettings", F, [](C& c, S&) { return c.ChangeNetworkSettings(1); }},
        {"GetComputerInfoAsync", R, [](C& c, S&) { return c.GetComputerInfoAsync(kNoSuchNode, false); }},
        {"GetNetworkNodeChildrenAsync", F, [](C& c, S&) { return c.GetNetworkNodeChildrenAsync(0); }},
        {"DeletePendingOp", R, [](C& c, S& s) { return c.DeletePendingOp(s.computer, kNoSuchNode); }},
        {"ExecuteTask", R, [](C& c, S& s) { return c.ExecuteTask(s.computer, kNoSuchNode); }},
        {"DeleteTask", R, [](C& c, S& s) { return c.DeleteTask(s.computer, kNoSuchNode, true); }},
        {"DeleteReportTemplate", R, [](C& c, S&) { return c.DeleteReportTemplate(987654); }},
        {"RenameReportTemplate", R, [](C& c, S&) { return c.RenameReportTemplate(987654, L"x"); }},
        {"EvhostDeleteAllReports", F, [](C& c, S&) { return c.EvhostDeleteAllReports(); }},
        {"UpdateAll", F, [](C& c, S&) { return c.UpdateAll(); }},
        {"UpdateSoftware", F, [](C& c, S&) { return c.UpdateSoftware(3); }},
        {"DeleteSoftware", R, [](C& c, S&) { return c.DeleteSoftware(kNoSuchNode); }},
        {"UpdateServer", F, [](C& c, S&) { return c.UpdateServer(); }},
        {"SynchronizeGuxPackages", R, [](C& c, S&) { return c.SynchronizeGuxPackages(L"no-such-mirror"); }},
        {"GetGuxIsRunning", R, [](C& c, S& s) { return c.GetGuxIsRunning(L"no-such-mirror", s.flag); }},
        {"GetVekFrontendUpdateUrl", R, [](C& c, S& s) { return c.GetVekFrontendUpdateUrl(s.text); }},
        {"RemoveProductSettings", R, [](C& c, S&) { return c.RemoveProductSettings(kNoSuchNode); }},
        {"CopyProductSettings", R, [](C& c, S&) { return c.CopyProductSettings(kNoSuchNode, kNoSuchNode + 1); }},
        {"ResetErrorState", R, [](C& c, S& s) { return c.ResetErrorState(s.computer, 0xFFFFFFFF, 0xFFFFFFFF); }},
        {"GetNodesSoftwareInfo", R, [](C& c, S& s) { return c.GetNodesSoftwareInfo({s.computer}, false, s.software); }},
        {"GetAutomaticUpdateModeNodeSettings", R,
         [](C& c, S& s) { return c.GetAutomaticUpdateModeNodeSettings(s.group, s.autoUpdate); }},
        {"SetAutomaticUpdateModeNodeSettings", R,
         [](C& c, S& s) { return c.SetAutomaticUpdateModeNodeSettings(s.group, true, false, L""); }},
        {"GetNodeUserPermissions", R,
         [](C& c, S& s) { return c.GetNodeUserPermissions(s.group, s.nodePermissions, s.flag); }},
        {"SetNodeUserPermissions", R,
         [](C& c, S& s) {
             return c.SetNodeUserPermissions(s.group, {{0xFFFFFFFF, L"BROWSE_NODES"}}, true);
         }},
        {"DeleteNodes", R, [](C& c, S&) { return c.DeleteNodes({kNoSuchNode}); }},
        {"MoveNodes", R, [](C& c, S& s) { return c.MoveNodes({kNoSuchNode}, s.group, s.id); }},
        {"DragDropNetworkNodes", R, [](C& c, S& s) { return c.DragDropNetworkNodes(s.group, {kNoSuchNode}, s.ids); }},
        {"InsertComputerNode", R,
         [](C& c, S& s) { return c.InsertComputerNode(s.group, L"pc-second", L"pc-second.example.org", s.id); },
         [](const S& s) { EXPECT_NE(s.id, 0u); }},
        {"RenameNodeHostName", R, [](C& c, S& s) { return c.RenameNodeHostName(s.computer, L"pc-table.example.org"); }},
        {"FindNodeByPattern", R, [](C& c, S& s) { return c.FindNodeByPattern(0, L"pc-table", 0, 0, s.ids); }},
        {"GetNetworkNodeChildrenSyncDime", F,
         [](C& c, S& s) {
             // The code from the reply has to be received somewhere, but the row judges just the
             // return value and the tree.
             uint32_t code = 0;
             return c.GetNetworkNodeChildrenSyncDime(0, code, s.tree);
         }},
        {"GetNodeProductErrors", R, [](C& c, S& s) { return c.GetNodeProductErrors(s.computer, s.ids); }},
        {"GetNodeProductsVersionInfo", R,
         [](C& c, S& s) { return c.GetNodeProductsVersionInfo(s.computer, 0xFFFFFFFF, s.versions); }},
        {"GetNodeStatusInfo", R, [](C& c, S& s) { return c.GetNodeStatusInfo(s.computer, s.productStates); }},
        {"GetNodeProductStatusInfo", R,
         [](C& c, S& s) { return c.GetNodeProductStatusInfo(s.computer, 3, s.moduleStates); }},
        {"GetAllPendingOps", R, [](C& c, S& s) { return c.GetAllPendingOps(s.group, s.pendingOps); }},
        {"TriggerPull", R, [](C& c, S&) { return c.TriggerPull(kNoSuchNode); }},
        {"GetAutomaticProductInstallationConfig", R,
         [](C& c, S& s) { return c.GetAutomaticProductInstallationConfig(s.group, s.autoInstall); }},
        {"SetAutomaticProductInstallationConfig", R,
         [](C& c, S& s) { return c.SetAutomaticProductInstallationConfig(s.group, s.autoInstall); }},
        {"GetLogFilesList", R, [](C& c, S& s) { return c.GetLogFilesList(0, s.logFiles); }},
        {"GetComputerNodeLogFile", R, [](C& c, S& s) { return c.GetComputerNodeLogFile(s.computer, s.text); }},
        {"GetFileFromAgent", R,
         [](C& c, S& s) { return c.GetFileFromAgent(s.computer, 3, L"agent.log", s.dir + L"/agent.log"); }},
        {"AddVirtualGroup", R,
         [](C& c, S& s) {
             // A local filter is used so that scratch.filter is left alone for the GetVirtualGroup
             // and ModifyVirtualGroup rows. Kind 3 is the one that goes out as
             // eFilterWildcardSearch, which fits the pattern in searchCriteria.
             VirtualGroupFilterInfo filter;
             filter.filterName = L"Table filter";
             filter.filterKind = 3;
             filter.searchCriteria = L"pc-*";
             return c.AddVirtualGroup(s.group, filter);
         }},
        {"GetVirtualGroup", R, [](C& c, S& s) { return c.GetVirtualGroup(kNoSuchNode, s.filter); }},
        {"ModifyVirtualGroup", R, [](C& c, S& s) { return c.ModifyVirtualGroup(kNoSuchNode, s.filter); }},
        {"GetEvhostNoFilter", R, [](C& c, S& s) { return c.GetEvhostNoFilter(s.events); }},
        {"GetEvhostFilterEntity", R, [](C& c, S& s) { return c.GetEvhostFilterEntity(s.computer, s.events); }},
        {"GetEvhostFilterLevel", R, [](C& c, S& s) { return c.GetEvhostFilterLevel(1, s.events); }},
        {"GetEvhostFilterProductID", R, [](C& c, S& s) { return c.GetEvhostFilterProductID(3, s.events); }},
        {"GetEvhostFilterString", R, [](C& c, S& s) { return c.GetEvhostFilterString(L"virus", s.events); }},
        {"EvhostDeleteReports", R, [](C& c, S&) { return c.EvhostDeleteReports({kNoSuchNode}); }},
        {"GetReportTemplateInfo", R,
         [](C& c, S& s) { return c.GetReportTemplateInfo(s.group, 0xFFFFFFFF, false, s.templateInfos); }},
        {"GetReportTemplates", R, [](C& c, S& s) { return c.GetReportTemplates(s.templates); }},
        {"AddReportTemplate", R,
         [](C& c, S& s) {
             ReportTemplateRecord record;
             record.templateName = L"Table report";
             // The record holds the group id signed while the node ids of the table are unsigned,
             // so the conversion is spelled out.
             record.serverGroupId = static_cast<int32_t>(s.group);
             record.softwarePackageId = 3;
             record.infoId = 1;
             return c.AddReportTemplate(record, s.templateId);
         }},
        {"ModifyTemplate", R, [](C& c, S&) { return c.ModifyTemplate(987654, ReportTemplateRecord()); }},
        {"GetReports", R, [](C& c, S& s) { return c.GetReports(987654, s.reports); }},
        {"GetReportData", R, [](C& c, S& s) { return c.GetReportData(987654, 1, s.reportData); }},
        {"DeleteReports", R, [](C& c, S&) { return c.DeleteReports(987654, {1}); }},
        {"GetReportAsHtml", R,
         [](C& c, S& s) { return c.GetReportAsHtml(987654, 1, s.dir + L"/report.html", {}, s.texts); }},
        {"GetTasks", R, [](C& c, S& s) { return c.GetTasks(2, s.tasks); }},
        {"GetCommandTasks", R, [](C& c, S& s) { return c.GetCommandTasks(s.computer, s.tasks); }},
        {"ModifyTask", R, [](C& c, S& s) { return c.ModifyTask(s.computer, kNoSuchNode, CTaskRecord()); }},
        {"AddImportTask", F, [](C& c, S&) { return c.AddImportTask(CImportSettingsRecord(), CTaskRecord()); }},
        {"ImportNetworkNeighbourhood", F, [](C& c, S& s) { return c.ImportNetworkNeighbourhood(s.nodes, 0); }},
        {"ImportADS", F, [](C& c, S& s) { return c.ImportADS(0, s.nodes); }},
        {"ImportHostList", F, [](C& c, S& s) { return c.ImportHostList(s.dir + L"/hosts.txt", s.nodes); }},
        {"AddRemoveComputers", R, [](C& c, S&) { return c.AddRemoveComputers({}, false); }},
        {"GetCheckSoftwareFile", R,
         [](C& c, S& s) {
             // Required by the signature and not looked at here; what the flag says for an empty
             // and for a new file is covered by FilesTheServerSendsStayWhereTheyBelong.
             bool changed = false;
             return c.GetCheckSoftwareFile(kNoSuchNode, 0, L"", s.dir + L"/GuiPlugin.dll", &changed);
         },
         nullptr, true},
        {"AddSoftwarePackage", F,
         [](C& c, S& s) {
             bool replaced = false;
             return c.AddSoftwarePackage(s.dir + L"/package.zip", s.package, replaced);
         }},
    };
}

// The test framework builds a new fixture for each test, so every test has its own directory and
// loads the catalogue again before its body runs. Files written by one test can't be found by
// another.
struct WrapperTableTest : ::testing::Test {
    void SetUp() override { LoadTestCatalogue(); }
    CTestTempDir dir;
};

TEST_F(WrapperTableTest, WithoutAConnectionEveryWrapperAnswersFalseAndSendsNothing) {
    ServerConnectionSettings settings;
    settings.syncPort = 1;  // nothing listens; a sent request would show a box
    CServerConnection connection(settings);
    std::wstring error;
    // Setup may go either way here, since there is nothing to reach. What is required is that a
    // failure comes with a text; a false answer and an empty error would stop the test.
    ASSERT_TRUE(connection.Setup(error) || !error.empty());
    TestServices services;
    // The console keeps a pointer to this local object. No fatal assertion may stand between here
    // and the reset at the end, because an early return would leave the pointer aimed at a
    // destroyed object; the checks in between are therefore all EXPECT.
    SetConsoleServices(&services);
    Scratch scratch;
    scratch.dir = dir.WPath("");
    // The host list exists and is readable, so ImportHostList can't answer false merely because
    // its file is missing; that case has its own check in a later test.
    kvtest::WriteTextFile((dir / "hosts.txt").string(), "pc-1\n");
    // Both targets are run here. The rows aimed at the fault server can do no harm to the shared
    // one, because this connection was never established.
    for (const Row& row : Rows()) EXPECT_FALSE(row.call(connection, scratch)) << row.name;
    EXPECT_TRUE(services.boxes.empty()) << "a wrapper without connection reported a failure";
    EXPECT_EQ(connection.ReattachCount(), 0) << "a wrapper without connection sent a request";
    SetConsoleServices(nullptr);
}

TEST_F(WrapperTableTest, AgainstTheRealServerEachGivesItsRecordsOrReportsTheFault) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    // Written before the console is created, so that the login below finds the settings that lead
    // to the shared server.
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    // The connection belongs to the console's root node. The reference is valid for as long as
    // console lives, which is the rest of the test.
    CServerConnection& connection = *console.root().GetServerConnection();
    Scratch scratch;
    scratch.dir = dir.WPath("");
    // The group hangs directly below node 0 and holds what the table inserts. Its name is the one
    // the GetNodeName row expects, and its id is the one most rows work on.
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Table", scratch.group));
    // The host name goes in lower case on purpose: the GetNodeHostName row expects it back in
    // upper case, which shows that the answer came from the server and is no echo of the input.
    ASSERT_TRUE(connection.InsertComputerNode(scratch.group, L"pc-table", L"pc-table.example.org", scratch.computer))
        << WideToUtf8(connection.LastError());
    ASSERT_TRUE(console.services.boxes.empty());
    for (const Row& row : Rows()) {
        if (row.target != Target::RealServer) continue;
        // The boxes are never cleared in this loop, so each row is measured by the difference.
        // With 2 boxes before, a success must leave 2, an ordinary failure 3 and a silent failure
        // 2.
        const size_t boxes = console.services.boxes.size();
        // Either answer is accepted, as many rows name things the server does not have. The test
        // fixes what must go with the answer: a success leaves no error text and no box, a failure
        // leaves a text and, unless silent, exactly one box.
        const bool ok = row.call(connection, scratch);
        if (ok) {
            EXPECT_TRUE(connection.LastError().empty()) << row.name;
            EXPECT_EQ(console.services.boxes.size(), boxes) << row.name << " succeeded but showed a box";
            if (row.check) row.check(scratch);
        } else {
            EXPECT_FALSE(connection.LastError().empty()) << row.name << " failed without a reported reason";
            EXPECT_EQ(console.services.boxes.size(), boxes + (row.silent ? 0 : 1)) << row.name;
        }
        // The session goes on after any answer.
        uint32_t account = 99;
        // The probe starts from 99 so that the 0 expected below proves the value was written by
        // the call. It is fatal because a broken session would make every following row fail for a
        // reason that is not its own.
        ASSERT_TRUE(connection.GetCurrentUserAccountID(account))
            << "after " << row.name << ": " << WideToUtf8(connection.LastError());
        EXPECT_EQ(account, 0u);
    }
    // Takes the group off the shared server again. The id is still the one InsertGroupNode gave,
    // as no row writes to scratch.group.
    EXPECT_TRUE(connection.DeleteNode(scratch.group));
}

// The test's own server with a console's data directory pointing at it and
// the answers a login needs.
struct FaultServerConsole {
    // The order matters: the server is a member and already exists when the body runs, so its port
    // can be written into the console's files. A test has to construct this object before its
    // TestConsole, because Connect depends on the files, the environment variable and the scripted
    // login.
    explicit FaultServerConsole(const CTestTempDir& dir) {
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        registry = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (dir / "registry.ini").string());
        ScriptLogin(server);
    }
    FaultServer server;
    // Held by pointer because the path is known only inside the constructor. It is declared after
    // server and is therefore destroyed before it.
    std::unique_ptr<CScopedEnv> registry;
};

TEST_F(WrapperTableTest, TheWrappersThatWouldStopTheServerReachTheTestsServer) {
    // Has to stay the first object of the test and thereby the last one destroyed: console and its
    // connection, created further down, are gone before the server they talk to.
    FaultServerConsole fault(dir);
    FaultServer& server = fault.server;
    // Both files must be there, because ImportHostList and AddSoftwarePackage read them from
    // scratch.dir. The content of the package is no archive at all, which is enough here since the
    // scripted server answers without unpacking it.
    kvtest::WriteTextFile((dir / "hosts.txt").string(), "pc-1\npc-2\n");
    kvtest::WriteTextFile((dir / "package.zip").string(), "PK not really");
    // The same record answers all three imports, so a single expected value can be compared with
    // every entry at the end.
    const std::string nodes = "<ret><action>0</action><nodePath>/Berlin</nodePath><displayName>pc-1</displayName>"
                              "<computerHostName>pc-1.example.org</computerHostName><nodeID>0</nodeID></ret>";
    // Replies for the operations whose content is converted or needed. The tree reply carries its
    // XML as Base64 inside mcData; the inner entry named "1" is the child looked up after the
    // loop.
    const std::map<std::string, std::string> answers = {
        {"GetNetworkNodeChildrenAsync",
         "<GetNetworkNodeChildrenAsyncResponse><ulErrorCode>0</ulErrorCode></GetNetworkNodeChildrenAsyncResponse>"},
        {"GetNetworkNodeChildrenSyncDime",
         "<CBinaryRet><mcData>" +
             FaultServer::Base64("<?xml version=\"1.0\"?><Config><Config Name=\"1\">Net</Config></Config>") +
             "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>"},
        {"ImportNetworkNeighbourhood",
         "<ImportNetworkNeighbourhoodResponse>" + nodes + "</ImportNetworkNeighbourhoodResponse>"},
        {"ImportADS", "<ImportADSResponse>" + nodes + "</ImportADSResponse>"},
        {"ImportHostList", "<ImportHostListResponse>" + nodes + "</ImportHostListResponse>"},
        {"GetAllSoftware", "<CSoapDynamicByteArray><ulError>0</ulError></CSoapDynamicByteArray>"},
        {"AddSoftwarePackage",
         "<CSoapSoftware><mulId>17</mulId><mcName>Mail guard</mcName><mbWithInstaller>true</mbWithInstaller>"
         "</CSoapSoftware>"},
    };
    for (const auto& [operation, body] : answers) server.On(operation, body);
    // These operations return nothing the test reads, so an empty element is enough for a true
    // answer. The list also holds operations without a row of their own, such as
    // PrepareImportHostList and PrepareAddSoftwarePackage.
    for (const char* operation : {"RestartServer", "SetStaticConfig", "ChangeNetworkSettings", "EvhostDeleteAllReports",
                                  "Evhost-DeleteAllReports", "UpdateAll", "UpdateSoftware", "UpdateServer",
                                  "AddImportTask", "PrepareImportHostList", "PrepareAddSoftwarePackage"})
        server.On(operation, "<empty/>");

    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    // Drops whatever the login showed, so that a box found after the loop can only come from the
    // wrappers.
    console.services.boxes.clear();
    CServerConnection& connection = *console.root().GetServerConnection();
    Scratch scratch;
    scratch.dir = dir.WPath("");
    for (const Row& row : Rows()) {
        if (row.target != Target::FaultServer) continue;
        // The server's list keeps growing over the whole test, so each row is compared with the
        // length just before it. Growth is enough; the number of requests a wrapper makes is left
        // open.
        const size_t before = server.Received().size();
        EXPECT_TRUE(row.call(connection, scratch)) << row.name << ": " << WideToUtf8(connection.LastError());
        EXPECT_GT(server.Received().size(), before) << row.name << " sent nothing";
    }
    // The message is evaluated only when the check fails, which means there is at least one box;
    // front() is never called on an empty list.
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
    // The imports' records, in the server's order, each converted.
    ASSERT_EQ(scratch.nodes.size(), 3u);
    const AddRemoveNodeRecord expected{0, L"/Berlin", L"pc-1", L"pc-1.example.org", 0};
    for (const AddRemoveNodeRecord& record : scratch.nodes) EXPECT_EQ(record, expected);
    EXPECT_EQ(scratch.package.id, 17u);
    EXPECT_EQ(scratch.package.name, L"Mail guard");
    // Fatal checks are not needed for what follows; this one simply shows that the Base64 content
    // was decoded and parsed into the tree.
    ASSERT_NE(scratch.tree.GetChild(L"1"), nullptr);
}

}  // namespace

namespace {

// Wraps bytes as a file in a reply. Attachment("cAddFile", "PNG", "R") gives
// <R><cAddFile>UE5H</cAddFile></R>. Empty bytes leave the element present but empty, which the
// software file check below takes as "nothing new".
std::string Attachment(const char* element, const std::string& bytes, const char* response) {
    return std::string("<") + response + "><" + element + ">" + FaultServer::Base64(bytes) + "</" + element + "></" +
           response + ">";
}

TEST_F(WrapperTableTest, FilesTheServerSendsStayWhereTheyBelong) {
    FaultServerConsole fault(dir);
    FaultServer& server = fault.server;
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    console.services.boxes.clear();
    CServerConnection& connection = *console.root().GetServerConnection();

    // A software file: an empty answer keeps the file, a new one replaces
    // it through the ".tmp" file.
    const std::filesystem::path plugin = dir / "GuiPlugin.dll";
    kvtest::WriteTextFile(plugin.string(), "old");
    server.On("GetCheckSoftwareFile", Attachment("cFile", "", "GetCheckSoftwareFileResponse"));
    bool changed = false;
    ASSERT_TRUE(connection.GetCheckSoftwareFile(17, 0, L"abc", dir.WPath("GuiPlugin.dll"), &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(kvtest::ReadTextFile(plugin.string()), "old");
    // Scripting the operation again replaces its previous answer, so the same call now meets a
    // different reply. The flag was false until here, which makes the true below the result of
    // this call.
    server.On("GetCheckSoftwareFile", Attachment("cFile", "new plug-in", "GetCheckSoftwareFileResponse"));
    ASSERT_TRUE(connection.GetCheckSoftwareFile(17, 0, L"abc", dir.WPath("GuiPlugin.dll"), &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(kvtest::ReadTextFile(plugin.string()), "new plug-in");
    EXPECT_FALSE(std::filesystem::exists(dir / "GuiPlugin.dll.tmp"));
    // The last of the three answers: a fault makes the call return false, in agreement with the
    // silent flag of its row in the table.
    server.On("GetCheckSoftwareFile", FaultServer::Fault("Server", "no plug-in", 7466));
    EXPECT_FALSE(connection.GetCheckSoftwareFile(17, 0, L"abc", dir.WPath("GuiPlugin.dll"), &changed));
    EXPECT_TRUE(console.services.boxes.empty()) << "the file check fails without a box";

    // A report with its additional files, which go into the data directory
    // under their relative names; a name that would leave it is passed over
    // and the fetch goes on.
    std::vector<std::string> names = {"chart.png",    "../escape.png", "img/x.png",
                                      "/tmp/abs.png", "C:drive.png",   "img\\..\\..\\up.png"};
    server.On("GetReportAsHtml", Attachment("cHtmlReport", "<html>report</html>", "GetReportAsHtmlResponse"));
    // Answers by position in names, which is captured by reference and has to live as long as
    // reports are fetched.
    server.On("GetAdditionalHtmlFileName", [&](const std::string& request) {
        const size_t at = request.find("<iFileIndex>");
        // The tag is 12 characters long and stoul stops at the next "<", so
        // "<iFileIndex>2</iFileIndex>" gives 2 and the name "img/x.png". A request without the tag
        // is treated like an index behind the last name and gets an empty name.
        const size_t index = at == std::string::npos ? names.size() : std::stoul(request.substr(at + 12));
        const std::string name = index < names.size() ? names[index] : std::string();
        return "<GetAdditionalHtmlFileNameResponse><cFileName>" + name +
               "</cFileName></GetAdditionalHtmlFileNameResponse>";
    });
    server.On("GetAdditionalHtmlFile", Attachment("cAddFile", "PNG", "GetAdditionalHtmlFileResponse"));
    std::vector<std::wstring> extra;
    EXPECT_TRUE(connection.GetReportAsHtml(4, 1, dir.WPath("report.html"), {2, 0, 1}, extra));
    EXPECT_EQ(kvtest::ReadTextFile((dir / "report.html").string()), "<html>report</html>");
    // The two accepted names have the positions 0 and 2, so the second entry proves that refusing
    // "../escape.png" at position 1 did not end the fetch. The result holds full paths below data,
    // in the order of the names.
    EXPECT_EQ(extra, (std::vector<std::wstring>{dir.WPath("data/chart.png"), dir.WPath("data/img/x.png")}));
    EXPECT_EQ(kvtest::ReadTextFile((dir / "data/chart.png").string()), "PNG");
    EXPECT_EQ(kvtest::ReadTextFile((dir / "data/img/x.png").string()), "PNG");
    EXPECT_FALSE(std::filesystem::exists(dir / "escape.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "up.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data/C:drive.png"));
    EXPECT_TRUE(console.services.boxes.empty());

    // A host list that cannot be read or is empty sends nothing.
    const size_t sent = server.Received().size();
    std::vector<AddRemoveNodeRecord> nodes;
    kvtest::WriteTextFile((dir / "empty.txt").string(), "");
    EXPECT_FALSE(connection.ImportHostList(dir.WPath("missing.txt"), nodes));
    EXPECT_FALSE(connection.ImportHostList(dir.WPath("empty.txt"), nodes));
    EXPECT_FALSE(connection.ImportHostList(dir.WPath(""), nodes)) << "a directory is no host list";
    EXPECT_EQ(server.Received().size(), sent);
}

}  // namespace

namespace {

TEST_F(WrapperTableTest, RepliesAreConvertedFieldByFieldWithTheirSignsAndTexts) {
    FaultServerConsole fault(dir);
    FaultServer& server = fault.server;
    // The operation is called noFilter, unlike its wrapper. Each event comes as an ev element
    // followed by the ent element of its sender, and both end up in one CEventRecord. Only p1 and
    // p8 are sent, and product-ids appears twice to form a list.
    server.On("noFilter",
              "<EventInfoArrayResponse><return><array><ev><event-id>7</event-id><product-id>17</product-id>"
              "<product-name>Mail guard</product-name><actor-name>Jürgen</actor-name><event-attribute>2"
              "</event-attribute><event-level>4</event-level><event-type>3</event-type><event-subtype>9"
              "</event-subtype><issue-time>-5</issue-time><msg>Virus gefunden: äöü</msg><msg-index>12</msg-index>"
              "<p1>one</p1><p8>eight</p8></ev><ent><id>1001</id><type>1</type><name>pc-1</name><version>9</version>"
              "<display-name>PC 1</display-name><guid>{G}</guid><product-ids>3</product-ids><product-ids>17"
              "</product-ids><host>pc-1.example.org</host><ip>10.0.0.1</ip><port>7030</port><os-id>5</os-id>"
              "<os-name>Debian</os-name><connect-time>99</connect-time></ent></array></return>"
              "</EventInfoArrayResponse>");
    server.On("GetTasks",
              "<ExtTaskArrayResponse><return><array><name>Nightly</name><id>4</id><command><name>scan</name>"
              "<parameters><name>path</name><value>/home</value></parameters></command><periodicity>2</periodicity>"
              "<state>1</state><start>-3600</start><lastRun>10</lastRun><username>u</username><entity-id>1001"
              "</entity-id><userdefinedInterval>6</userdefinedInterval><weekDays>5</weekDays><doCatchUp>false"
              "</doCatchUp><clienttimezoneoffset>60</clienttimezoneoffset><NodeName>pc-1</NodeName><NodeID>1001"
              "</NodeID><inheritedTask>true</inheritedTask></array></return></ExtTaskArrayResponse>");
    server.On("GetReportTemplates",
              "<CSoapReportTemplateDatasResponse><return><array><SoftwarePackageID>3</SoftwarePackageID>"
              "<TemplateID>8</TemplateID><TemplateName>Wöchentlich</TemplateName><ServerGroupID>0</ServerGroupID>"
              "<ServerGroupName>Root</ServerGroupName><InfoID>1007</InfoID><Timeframe>604800</Timeframe>"
              "<StartTime>-1</StartTime><ScheduleType>2</ScheduleType><HasReports>true</HasReports></array>"
              "</return></CSoapReportTemplateDatasResponse>");
    server.On("GetUserAccounts",
              "<CSoapUserAccountListResponse><return><list><muiAccountID>0</muiAccountID><mcName>Administrator"
              "</mcName></list><list><muiAccountID>4</muiAccountID><mcName>Jürgen</mcName></list></return>"
              "</CSoapUserAccountListResponse>");
    server.On("GetCommandTasks", [](const std::string& request) {
        // One task per node, named after the node.
        const size_t at = request.find("<ulNodeID>") + 10;
        const std::string id = request.substr(at, request.find('<', at) - at);
        return "<ExtTaskArrayResponse><return><array><name>task-" + id + "</name><NodeID>" + id +
               "</NodeID></array></return></ExtTaskArrayResponse>";
    });
    // A negative start and the largest signed 32-bit end show that both times are read as signed
    // values.
    server.On("GetReports", "<CSoapServerReportDatasResponse><return><array><m-ReportStart>-2</m-ReportStart>"
                            "<m-ReportEnd>2147483647</m-ReportEnd><m-ReportDataID>3</m-ReportDataID></array>"
                            "</return></CSoapServerReportDatasResponse>");
    // Keeps the request of the last ModifyVirtualGroup call for the check at the end. The handler
    // writes to it by reference, so it must outlive that call.
    std::string sentFilter;
    server.On("ModifyVirtualGroup", [&](const std::string& request) {
        sentFilter = request;
        return std::string("<empty/>");
    });
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    console.services.boxes.clear();
    CServerConnection& connection = *console.root().GetServerConnection();

    std::vector<CEventRecord> events(1);  // appended after what is there
    ASSERT_TRUE(connection.GetEvhostNoFilter(events)) << WideToUtf8(connection.LastError());
    ASSERT_EQ(events.size(), 2u);
    const CEventRecord& event = events[1];
    EXPECT_EQ(event.eventId, 7u);
    EXPECT_EQ(event.actorName, L"J\u00fcrgen");
    EXPECT_EQ(event.message, L"Virus gefunden: \u00e4\u00f6\u00fc");
    EXPECT_EQ(event.issueTime, -5);
    EXPECT_EQ(event.level, 4u);
    EXPECT_EQ(event.attribute, 2u);
    EXPECT_EQ(event.messageIndex, 12u);
    // The parameters count from 1 in the reply and from 0 in the record: p1 is p[0] and p8 is
    // p[7].
    EXPECT_EQ(event.p[0], L"one");
    EXPECT_EQ(event.p[7], L"eight");
    EXPECT_EQ(event.entity.displayName, L"PC 1");
    EXPECT_EQ(event.entity.productIds, (std::vector<uint32_t>{3, 17}));
    EXPECT_EQ(event.entity.port, 7030u);
    EXPECT_EQ(event.entity.osName, L"Debian");

    std::vector<CTaskRecord> tasks;
    ASSERT_TRUE(connection.GetTasks(2, tasks));
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].name, L"Nightly");
    EXPECT_EQ(tasks[0].commandName, L"scan");
    EXPECT_EQ(tasks[0].commandParameters, (std::vector<std::pair<std::wstring, std::wstring>>{{L"path", L"/home"}}));
    EXPECT_EQ(tasks[0].start, -3600);
    EXPECT_EQ(tasks[0].weekDays, 5u);
    EXPECT_FALSE(tasks[0].catchUp);
    EXPECT_EQ(tasks[0].clientTimeZoneOffset, 60);
    EXPECT_EQ(tasks[0].nodeId, 1001u);
    EXPECT_TRUE(tasks[0].inherited);
    // The defaults differ from the values in the reply, so the checks above could not pass on
    // untouched fields: 5 against 127, which is all seven day bits, and false against true for
    // catching up.
    const CTaskRecord fresh;
    EXPECT_EQ(fresh.id, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.weekDays, 127u);
    EXPECT_TRUE(fresh.catchUp);

    std::vector<ReportTemplateRecord> templates;
    ASSERT_TRUE(connection.GetReportTemplates(templates));
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0].templateName, L"W\u00f6chentlich");
    EXPECT_EQ(templates[0].startTime, -1) << "widened with its sign";
    EXPECT_EQ(templates[0].timeframe, 604800u);
    EXPECT_TRUE(templates[0].hasReports);
    std::vector<ReportRecord> reports;
    ASSERT_TRUE(connection.GetReports(8, reports));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].reportStart, -2);
    EXPECT_EQ(reports[0].reportEnd, 2147483647);

    // The lists of the dialogs, in the server's order.
    std::vector<std::wstring> names = {L"kept"};
    ASSERT_TRUE(FetchReportTemplates(connection, names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"W\u00f6chentlich"}));
    names.clear();
    ASSERT_TRUE(FetchUserAccounts(connection, names));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Administrator", L"J\u00fcrgen"}));
    tasks.clear();
    // One request goes out for each node, in the order given, and the handler names each task
    // after its node. That makes it visible which request an entry came from.
    ASSERT_TRUE(FetchCommandTasks(connection, {1001, 1002}, tasks));
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].name, L"task-1001");
    EXPECT_EQ(tasks[1].nodeId, 1002u);
    server.On("GetCommandTasks", FaultServer::Fault("Server", "refused", 7371));
    EXPECT_FALSE(FetchCommandTasks(connection, {1001, 1002}, tasks));
    EXPECT_EQ(tasks.size(), 2u) << "a failed fetch adds nothing";
    // Two nodes were asked for but there is a single box: a second refused GetCommandTasks would
    // have shown another one, so the fetch ends at the first failure.
    ASSERT_EQ(console.services.boxes.size(), 1u);
    console.services.boxes.clear();

    // A filter goes out field by field; a fresh one is kind 5 with -1s.
    const VirtualGroupFilterInfo none;
    EXPECT_EQ(none.filterKind, 5);
    EXPECT_EQ(none.productId, -1);
    EXPECT_EQ(none.moduleErrorFilter, -1);
    // Only three fields are set; the others go out with their defaults, which the expected parts
    // below include as well.
    VirtualGroupFilterInfo filter;
    filter.filterKind = 3;
    filter.searchCriteria = L"pc-\u00e4*";
    filter.filterName = L"Alle";
    ASSERT_TRUE(connection.ModifyVirtualGroup(4711, filter));
    // In the record's order, the texts in UTF-8.
    size_t at = 0;
    // Each search starts where the previous part was found, so a field sent too early is reported
    // as missing. The product id of -1 goes out as unsigned 32 bits, 4294967295, while the module
    // error filter keeps its sign and goes out as -1. The a-umlaut has to appear as the two bytes
    // C3 A4.
    for (const char* part : {"<meFilterType>eFilterWildcardSearch</meFilterType>", "<mulProductID>4294967295<",
                             "<mbFilterInstalledProduct>false<", "<meModuleErrorFilterType>-1<",
                             "<mcSearchCriteria>pc-\xc3\xa4*</mcSearchCriteria>", "<mulLastNotificationPeriod>0<",
                             "<mcFilterName>Alle</mcFilterName>"}) {
        const size_t found = sentFilter.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " (in order) in " << sentFilter;
        at = found;
    }
    EXPECT_TRUE(console.services.boxes.empty());
}

}  // namespace
