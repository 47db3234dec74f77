// The console against a server of the test that gives what the real one
// cannot: the older login forms, the console's refusal codes and chosen
// asynchronous changes.

#include "CGroupInformationDlg.h"
#include "CRootGroupNode.h"
#include "CSoftwareRepositoryNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "CNodeContextMenuManager.h"
#include "mmc/CHeadlessMenu.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The console shows the group under the NodeInfoTagName value, which the tests look for as "Fault
// Root". SetUp sends this text base64 encoded.
const std::string kRootTree = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                              "<Config Name=\"NodeInfoTagName\">Fault Root</Config></Config></Config>";

// A byte list as the wire carries it: one element per byte.
std::string Bytes(const std::string& text) {
    // The loop variable is unsigned so that bytes above 127 come out as 128 to 255; a signed char
    // would print a negative number. "no" becomes two elements, 110 and 111.
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

// Scripts a login that works through InitServer3, since InitServer4 has no answer here.
// GetAsyncReplyDime is left open as well: a test whose login succeeds scripts it before it
// connects. On replaces an earlier answer, so a test can change any of these at any time.
struct FaultServerTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        server.On("InitServer3", "<InitServer3Response><ulSessionID>77</ulSessionID></InitServer3Response>");
        server.On("GetUserPermissions", "<GetUserPermissionsResponse><cPermissions>All</cPermissions>"
                                        "</GetUserPermissionsResponse>");
        server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(kRootTree) +
                                     "</cSoapArray></GetNodeInfoResponse>");
        server.On("InitAsyncServer", "<empty/>");
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
    }
    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
};

// Follows one session from the fallback at the login through a change on the asynchronous channel
// to the cached server options.
TEST_F(FaultServerTest, AServerWithoutTheNewestLoginIsLoggedIntoWithTheOlderForm) {
    // Atomic because the answer function runs on a thread of the server. It is declared before the
    // console and so outlives the console's calls.
    std::atomic<int> replies{0};
    // 4294967295 is -1 as a signed 32-bit number. DataType 2 is the kind that the view change
    // reports below.
    const std::string changes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"Tree0\">"
                                "<Config Name=\"4294967295\">Unknown<Config Name=\"DataType\">2</Config>"
                                "<Config Name=\"NodeHasChildren\">True</Config></Config></Config></Config>";
    server.On("GetAsyncReplyDime", [&](const std::string&) {
        // The first request gets the change with the terminate flag off, so the channel asks
        // again. Every later request gets the flag set and no data, which ends the exchange.
        if (replies++ == 0)
            return "<CBinaryRet><mcData>" + FaultServer::Base64(changes) +
                   "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
        return std::string("<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    });
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    EXPECT_TRUE(console.services.boxes.empty());
    const std::vector<std::string> received = server.Received();
    ASSERT_GE(received.size(), 2u);
    // Requests are recorded on arrival whether or not they have an answer, so the refused
    // InitServer4 stands in the list ahead of the form that worked.
    EXPECT_EQ(received[0], "InitServer4");
    EXPECT_EQ(received[1], "InitServer3");
    EXPECT_EQ(console.root().GetServerConnection()->GetSessionId(), 77u);
    EXPECT_EQ(console.ChildNames().back(), L"Fault Root");

    // A change of kind 2 for id -1 that no node holds refreshes the root's
    // views (and the root group's).
    EXPECT_TRUE(console.services.PumpUntil([&] { return console.host.View(0).LastViewChange().count > 0; }));
    EXPECT_EQ(console.host.View(0).LastViewChange().data, 2);

    // The cached server options follow the configuration read and sent.
    const std::string config = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"server.general\">"
                               "<Config Name=\"enable_pull_sync\">1</Config>"
                               "<Config Name=\"gux_automatic_package_sync\">1</Config>"
                               "<Config Name=\"manual_nodedb_save_enable\">TRUE</Config></Config></Config>";
    // The three options test how values are read: "1" switches on pullSync but not
    // automaticPackageSync, and "TRUE" in capitals switches on manualNodeDbSave.
    server.On("GetStaticConfig", "<CCompleteConfigData><mpcInheritableData><mcCompleteData>" + Bytes(config) +
                                     "</mcCompleteData><ulErrorCode>0"
                                     "</ulErrorCode></mpcInheritableData></CCompleteConfigData>");
    server.On("SetStaticConfig", "<empty/>");
    CServerConnection& connection = *console.root().GetServerConnection();
    CConfigTree tree;
    ASSERT_TRUE(connection.GetStaticConfig(0, tree)) << WideToUtf8(connection.LastError());
    EXPECT_TRUE(connection.GetServerOptions().pullSync);
    EXPECT_FALSE(connection.GetServerOptions().automaticPackageSync) << "\"1\" counts only for two of the options";
    EXPECT_TRUE(connection.GetServerOptions().manualNodeDbSave);
    // The scripted reply to SetStaticConfig is empty, so the new value of the cached option can
    // only come from the tree that was sent.
    tree.GetChild(L"server.general")->SetChild(L"enable_pull_sync", L"false");
    ASSERT_TRUE(connection.SetStaticConfig(0, tree));
    EXPECT_FALSE(connection.GetServerOptions().pullSync);
    EXPECT_TRUE(connection.GetServerOptions().manualNodeDbSave);
    // A reply that does not parse: false, reported once, the tree unchanged.
    server.On("GetStaticConfig", "<CCompleteConfigData><mpcInheritableData><mcCompleteData>" + Bytes("not xml") +
                                     "</mcCompleteData><ulErrorCode>0"
                                     "</ulErrorCode></mpcInheritableData></CCompleteConfigData>");
    // Counted from the present number, so the check holds for this one failed read whatever was
    // shown before.
    const size_t boxes = console.services.boxes.size();
    EXPECT_FALSE(connection.GetStaticConfig(0, tree));
    EXPECT_EQ(console.services.boxes.size(), boxes + 1);
    // The value "false" was set in this tree above and not by the server. Finding it again shows
    // that the failed read did not clear or replace the tree.
    EXPECT_EQ(tree.GetChild(L"server.general")->GetChild(L"enable_pull_sync")->GetString(), L"false");
}

// The fault closes the connection but not the session. The next call therefore opens a new
// connection, joins session 77 with ReInitServer2 and only then sends its own request.
TEST_F(FaultServerTest, AfterTheServerClosedTheConnectionTheNextCallReattachesTheSession) {
    server.On("GetAsyncReplyDime", "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    // From here on a scripted fault also switches off keep-alive, so its connection ends once the
    // fault is sent.
    server.SetCloseAfterFault(true);
    server.On("GetAllSoftware", FaultServer::Fault("Server", "The software repository is not available yet.", -1));
    // Written by the server's thread before it answers and read only after the call that caused it
    // has returned.
    std::string reattached;
    server.On("ReInitServer2", [&](const std::string& request) {
        reattached = request;
        return std::string("<empty/>");
    });
    server.On("GetCurrentUserAccountID",
              "<GetCurrentUserAccountIDResponse><iAccountID>12</iAccountID></GetCurrentUserAccountIDResponse>");
    std::vector<console::CSoftwarePackageInfo> data;
    EXPECT_FALSE(connection.GetAllSoftware(data));
    // The one box is for the fault itself. The loss of the connection adds none, neither now nor
    // at the next call, which succeeds.
    EXPECT_EQ(console.services.boxes.size(), 1u);
    uint32_t id = 0;
    ASSERT_TRUE(connection.GetCurrentUserAccountID(id)) << WideToUtf8(connection.LastError());
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(connection.ReattachCount(), 1);
    // 77 is the session id that InitServer3 gave out, so the new connection joins the old session
    // and does not start another.
    EXPECT_NE(reattached.find(">77<"), std::string::npos) << reattached;
    // The requests of the synchronous connection (the asynchronous channel
    // talks to the same server meanwhile).
    std::vector<std::string> received = server.Received();
    // Without this a poll of the asynchronous channel could stand between ReInitServer2 and the
    // call after it, and the check of neighbours would fail by chance.
    received.erase(
        std::remove_if(received.begin(), received.end(),
                       [](const std::string& op) { return op == "InitAsyncServer" || op == "GetAsyncReplyDime"; }),
        received.end());
    const auto at = std::find(received.begin(), received.end(), "ReInitServer2");
    ASSERT_NE(at, received.end());
    // Guards the access to the next element: ReInitServer2 could be the last request in the list.
    ASSERT_NE(at + 1, received.end());
    EXPECT_EQ(*(at + 1), "GetCurrentUserAccountID");
    // The log-off at the end goes over the connection that joined the session.
    console.root().Logoff();
    // This reads the unfiltered list, so it also requires that no poll of the asynchronous channel
    // arrives after the log-off.
    EXPECT_EQ(server.Received().back(), "DeInitServer");
}

// A server fault ends the login at once, unlike the client fault of an operation that is not
// served, which leads to the next older form.
TEST_F(FaultServerTest, RefusalsEndTheLoginWithOneBoxAndNoOlderForm) {
    struct Case {
        std::string fault;
        uint32_t message;  // 0: the server's text alone
    };
    // Codes 30020 and 30021 have a catalogue message of their own. The third fault has code 5 and
    // brings its number 1008 only inside the text.
    const Case cases[] = {
        {FaultServer::Fault("Server", "\"Licence\";[30020]", 30020), 7905},
        {FaultServer::Fault("Server", "\"Console\";[30021]", 30021), 7906},
        {FaultServer::Fault("Server", "\"No session was found.\";[1008]", 5), 0},
    };
    for (const Case& c : cases) {
        server.On("InitServer4", c.fault);
        // All cases share one server, whose list keeps growing, so each case compares with the
        // length before its own login.
        const size_t before = server.Received().size();
        TestConsole console;
        EXPECT_NE(console.Connect(L"someone", L"pw"), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u) << c.message;
        if (c.message != 0) {
            // rfind with start 0 yields 0 only when the box text begins with the message. The
            // message is formatted with an empty argument, so whatever the console appends does
            // not matter.
            EXPECT_EQ(console.services.boxes[0].text.rfind(FormatText(c.message, {L""}), 0), 0u)
                << WideToUtf8(console.services.boxes[0].text);
        }
        const std::vector<std::string> received = server.Received();
        // Exactly one more request: InitServer4 was sent and InitServer3, which would have been
        // answered, was not tried.
        ASSERT_EQ(received.size(), before + 1) << "an older login form followed a refusal";
        EXPECT_EQ(received.back(), "InitServer4");
    }
}

}  // namespace

namespace {

// Adds nothing to the base; the type only gives the tests below a suite name of their own.
struct FaultServerVerbsTest : FaultServerTest {};

// Builds the menu from scripted settings, runs two of its commands and reads what they send, then
// goes through answers that carry error codes.
TEST_F(FaultServerVerbsTest, MirrorEntriesFollowTheSettingsAndCodesOfTheServer) {
    server.On("GetAsyncReplyDime", "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    // Each request overwrites the one before, so the checks see the last settings sent.
    std::string sent;
    server.On("SetAutomaticUpdateModeNodeSettings", [&](const std::string& request) {
        sent = request;
        return std::string("<empty/>");
    });
    // The order of the names matters, because the command ids count along this list. The selected
    // server is the second name, which keeps position and selection apart.
    server.On("GetAutomaticUpdateModeNodeSettings",
              "<AutomaticUpdateModeSettings><m-selectedServer>north</m-selectedServer>"
              "<m-serverNames>south</m-serverNames><m-serverNames>north</m-serverNames>"
              "<m-inherit>false</m-inherit><m-testModeActivated>true</m-testModeActivated>"
              "<m-useTestMode>false</m-useTestMode></AutomaticUpdateModeSettings>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, 12, 4, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {12}), S_OK);
    // The mirror entries, then the group's copy-files command.
    ASSERT_EQ(menu.Entries().size(), 6u) << WideToUtf8(console.root().GetServerConnection()->LastError());
    struct Row {
        long id;
        const wchar_t* name;  // null: a catalogue text
        bool checked;
        bool enabled;
    };
    // Mirror commands are 34000 plus the position in the server's list: south at 0 gives 34000,
    // north at 1 gives 34001. North is checked as the selected server.
    const Row rows[] = {{32989, nullptr, false, true},  {32992, nullptr, false, true}, {32990, nullptr, false, true},
                        {34000, L"south", false, true}, {34001, L"north", true, true}, {60999, nullptr, false, true}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& entry = menu.Entries()[i];
        EXPECT_EQ(entry.commandId, rows[i].id);
        // Only the mirror names come from the script; for the other rows the id and the flags are
        // enough.
        if (rows[i].name) {
            EXPECT_EQ(entry.name, rows[i].name);
        }
        EXPECT_EQ((entry.flags & MF_CHECKED) != 0, rows[i].checked) << rows[i].id;
        EXPECT_EQ((entry.flags & MF_GRAYED) == 0, rows[i].enabled) << rows[i].id;
    }

    // A mirror chosen by number goes to the server by name, with the flags
    // as read.
    bool handled = false;
    // 34000 is position 0 and so "south". The number means nothing to the server, hence the search
    // for the name in the request.
    ASSERT_EQ(manager.RunAutomaticUpdateCommand(34000, handled), S_OK);
    EXPECT_NE(sent.find(">south<"), std::string::npos) << sent;
    EXPECT_NE(sent.find("<inherit>false</inherit>"), std::string::npos) << sent;
    // The command turns the test mode over: the settings read say false, so true is sent. The name
    // is north again because the scripted settings still select it, whatever was sent before.
    ASSERT_EQ(manager.RunAutomaticUpdateCommand(32992, handled), S_OK);
    EXPECT_NE(sent.find("<useTestMode>true</useTestMode>"), std::string::npos) << sent;
    EXPECT_NE(sent.find(">north<"), std::string::npos) << sent;
    EXPECT_TRUE(console.services.boxes.empty());

    // Code 1: reported, but the settings stay as they were and the answer
    // is true without a failure state.
    server.On("GetAutomaticUpdateModeNodeSettings", FaultServer::Fault("Server", "no settings", 1));
    CAutomaticUpdateModeRecord settings;
    // A mark that the scripted settings do not contain, so any overwriting of the record would
    // show.
    settings.selectedServer = L"kept";
    CServerConnection& connection = *console.root().GetServerConnection();
    EXPECT_TRUE(connection.GetAutomaticUpdateModeNodeSettings(12, settings));
    EXPECT_EQ(settings.selectedServer, L"kept");
    EXPECT_EQ(console.services.boxes.size(), 1u);
    EXPECT_TRUE(connection.LastError().empty());
    server.On("GetAutomaticUpdateModeNodeSettings", FaultServer::Fault("Server", "refused", 7371));
    // The same call with code 7371 is a real failure: false and a second box. Only code 1 is
    // treated as an answer without settings.
    EXPECT_FALSE(connection.GetAutomaticUpdateModeNodeSettings(12, settings));
    EXPECT_EQ(console.services.boxes.size(), 2u);

    // A software answer with an error code is a failure with empty lists.
    server.On("GetNodesSoftwareInfo", "<CSoftwareInfoResponse><return><mpcSoftwareNodesUnion>3"
                                      "</mpcSoftwareNodesUnion><mbComputerOnline>true</mbComputerOnline>"
                                      "<ulError>5</ulError></return></CSoftwareInfoResponse>");
    // The reply does carry a union id, 3, next to its error code 5. The empty list shows that the
    // code is looked at before the contents are handed on.
    CNodesSoftwareInfoRecord info;
    EXPECT_FALSE(connection.GetNodesSoftwareInfo({12}, false, info));
    EXPECT_TRUE(info.unionIds.empty());
    EXPECT_EQ(console.services.boxes.size(), 3u);
    // The manager's own check meets the same error code, and it must not keep the software
    // information of a failed answer.
    EXPECT_FALSE(manager.CheckNode({12}, 0, -1));
    EXPECT_FALSE(manager.GetSoftwareInfo().has_value());
}

}  // namespace

namespace {

// Files and version are the same for every entry. The static flag decides whether the product
// lists of the console show the package; id and name go in unescaped.
std::string SoftwareEntry(int id, const std::string& name, bool isStatic) {
    return "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(id) + "</Config><Config Name=\"Name\">" +
           name + "</Config><Config Name=\"WithInstaller\">1</Config><Config Name=\"Static\">" +
           (isStatic ? "1" : "0") +
           "</Config><Config Name=\"Version\">1.0</Config><Config Name=\"Files\">"
           "<Config Name=\"File0\">a.bin</Config><Config Name=\"File1\">b.bin</Config></Config></Config>";
}

// Wraps the entries in a document and sends it as a byte list. Error code 0 marks the reply as a
// success, so only the contents can make it fail.
std::string SoftwareList(const std::string& entries) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + entries + "</Config>";
    return "<CSoapDynamicByteArray>" + Bytes(xml) + "<ulError>0</ulError></CSoapDynamicByteArray>";
}

// The viewer turns ids into names through the repository node, which reads the list on first use
// and is then updated package by package.
TEST_F(FaultServerVerbsTest, InstalledProductsAreNamedFromTheRepositoryListKeptCurrentByItsChanges) {
    server.On("GetAsyncReplyDime", "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    server.On("GetAllSoftware", SoftwareList(SoftwareEntry(3, "Agent", true) + SoftwareEntry(17, "Mail guard", false)));
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CSoftwareRepositoryNode* repository = console.root().GetSoftwareRepositoryNode();
    ASSERT_NE(repository, nullptr);
    // Connecting must not load the list, otherwise the count of reads below would also include one
    // from the login.
    EXPECT_FALSE(repository->IsLoaded()) << "the list is read when first needed";

    CComputerInfoResultViewer viewer(console.snapIn);
    CConfigTree data;
    // One id of each sort: 3 is a static package, 17 a normal one and 99 is not in the list.
    data.AddChild(L"SoftwareIDs", L"3,17,99");
    viewer.Update(data);
    const std::wstring unknown = FormatText(MSG_UNKNOWN_PRODUCT, {L"99"});
    EXPECT_EQ(viewer.GetText(6), L"Mail guard, " + unknown) << "the static package is left out";
    // The same text again, so that the count of reads below shows whether the second lookup went
    // back to the server.
    EXPECT_EQ(viewer.GetText(6), L"Mail guard, " + unknown);
    // Counts over the whole life of the server, so a read during the login would be found too.
    const auto reads = [&] {
        const auto received = server.Received();
        return std::count(received.begin(), received.end(), "GetAllSoftware");
    };
    EXPECT_EQ(reads(), 1) << "the list is read once";
    const console::CSoftwarePackageInfo* mail = repository->FindPackage(17);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->files, (std::vector<std::wstring>{L"a.bin", L"b.bin"}));
    EXPECT_EQ(mail->version, L"1.0");

    // Added, changed and removed packages follow the server's changes.
    server.On("GetAllSoftware",
              SoftwareList(SoftwareEntry(3, "Agent", true) + SoftwareEntry(17, "Mail guard 2", false) +
                           SoftwareEntry(99, "Web filter", false)));
    // The new list already says "Mail guard 2", but the change names only id 99. Package 17
    // therefore keeps its old name until a change for 17 arrives.
    console.root().OnSoftwareChange(8, 99);
    EXPECT_EQ(viewer.GetText(6), L"Mail guard, Web filter");
    // Kind 19 marks package 17 as changed, and now the new name is taken from the list.
    console.root().OnSoftwareChange(19, 17);
    EXPECT_EQ(viewer.GetText(6), L"Mail guard 2, Web filter");
    // The scripted list still contains 17, so the removal must follow the kind and the id of the
    // change and not the list.
    console.root().OnSoftwareChange(9, 17);
    EXPECT_EQ(viewer.GetText(6), FormatText(MSG_UNKNOWN_PRODUCT, {L"17"}) + L", Web filter");
    // Packages 3 and 99 remain; the static one is kept in the list even though the viewer leaves
    // it out.
    EXPECT_EQ(repository->GetPackages().size(), 2u);
    EXPECT_TRUE(console.services.boxes.empty());

    // A list that does not parse is reported once and changes nothing.
    server.On("GetAllSoftware",
              "<CSoapDynamicByteArray>" + Bytes("<Config><unclosed>") + "<ulError>0</ulError></CSoapDynamicByteArray>");
    std::vector<console::CSoftwarePackageInfo> read;
    EXPECT_FALSE(console.root().GetServerConnection()->GetAllSoftware(read));
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(console.services.boxes.size(), 1u);
}

}  // namespace

namespace {

// Qt allows one application object in a process, so an existing one is used again. Otherwise one
// is made with the offscreen platform, unless the environment already names another; the variable
// must be set before the constructor runs.
QApplication& WindowApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    // QApplication keeps a reference to argc and uses argv for its whole life, so both are static.
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never deleted on purpose of lifetime: widgets and later tests can rely on it until the
    // process ends.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until the condition holds (bounded).
bool ProcessUntil(const std::function<bool()>& condition) {
    // The bound is 2000 rounds of at most 5 ms each, so about 10 seconds at the longest and less
    // when no events are pending. The condition is called again after the loop, so it must bear
    // repeated calls.
    for (int i = 0; i < 2000 && !condition(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// The products are ready-made elements from ProductCount joined together; an empty string means
// that no package has a count.
std::string GroupInfo(int computers, int online, const std::string& products) {
    return "<CGroupComputerInfo><miComputerCount>" + std::to_string(computers) +
           "</miComputerCount>"
           "<miComputerOnlineCount>" +
           std::to_string(online) + "</miComputerOnlineCount>" + products + "</CGroupComputerInfo>";
}

// One element per package. A package without one is shown with the count 0 by the window.
std::string ProductCount(int id, int count) {
    return "<mcGroupProductsInfo><mulProductID>" + std::to_string(id) + "</mulProductID><miInstallationCount>" +
           std::to_string(count) + "</miInstallationCount></mcGroupProductsInfo>";
}

// Follows one window through its life: opened by the manager, refreshed with new counts, refreshed
// with a failure and closed by its button.
TEST_F(FaultServerVerbsTest, TheGroupInformationWindowShowsCountsPerPackageAndFollowsRefreshes) {
    // A widget cannot be created without an application object, so this comes before anything that
    // may open a window.
    WindowApp();
    // Registers the window with the manager for the whole process; the last line of the test takes
    // it back.
    CGroupInformationDlg::Install();
    server.On("GetAsyncReplyDime", "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    server.On("GetAllSoftware", SoftwareList(SoftwareEntry(3, "Agent", true) + SoftwareEntry(17, "Mail guard", false) +
                                             SoftwareEntry(21, "Web filter", false)));
    // Package 17 is installed 4 times and the static package 3 five times. Package 21 has no
    // element, so its row must show 0.
    server.On("GetGroupComputerInfo", GroupInfo(5, 2, ProductCount(17, 4) + ProductCount(3, 5)));
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CGroupInformationManager& manager = *console.root().GetGroupInformationManager();
    ASSERT_TRUE(manager.Show(0));
    auto* window = dynamic_cast<CGroupInformationDlg*>(manager.FindWindow(0));
    ASSERT_NE(window, nullptr);
    // The window becomes visible through the event loop, so its title and contents are read only
    // after that.
    ASSERT_TRUE(ProcessUntil([&] { return window->isVisible(); }));
    EXPECT_NE(window->windowTitle().indexOf("Fault Root"), -1) << window->windowTitle().toStdString();
    // The labels are found by object name, which is their control number. The lookup does not
    // check for null, so it may only be used with names the window has.
    const auto label = [&](const char* id) { return window->findChild<QLabel*>(id)->text().toStdWString(); };
    EXPECT_EQ(label("412"), L"5");
    EXPECT_EQ(label("413"), L"2");
    auto* list = window->findChild<QTreeWidget*>("414");
    ASSERT_NE(list, nullptr);
    // The agent's package is left out; each package went in at the top.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Package 17 is inserted first and 21 then goes in above it, which is why the list shows them
    // in reverse order.
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Web filter");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "0");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Mail guard");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "4");
    // Whole pixels do not divide evenly into quarters, so a difference of 3 is allowed.
    EXPECT_NEAR(list->columnWidth(0), 3 * list->columnWidth(1), 3) << "three quarters and a quarter";
    // The picture is written only when the variable names a directory; a normal run leaves no
    // file.
    if (const char* dir = std::getenv("TALVO_SCREENSHOT_DIR"))
        window->grab().save(QString::fromUtf8(dir) + "/group-information.png");

    // A second Show brings the open window forward; a refresh shows the new
    // counts, a failed one the counts as unknown.
    ASSERT_TRUE(manager.Show(0));
    EXPECT_EQ(manager.OpenCount(), 1u);
    // The new answer has a count for 21 only, so the row of 17 must fall from 4 to 0 and not keep
    // its old number.
    server.On("GetGroupComputerInfo", GroupInfo(6, 6, ProductCount(21, 1)));
    manager.RefreshAll();
    EXPECT_EQ(label("412"), L"6");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "1");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "0");
    server.On("GetGroupComputerInfo", FaultServer::Fault("Server", "gone", 7371));
    manager.RefreshAll();
    // The old counts must not stay on show after a failed refresh, since they would pass for
    // current ones.
    EXPECT_EQ(label("412"), FormatText(MSG_NOT_KNOWN));
    EXPECT_EQ(label("413"), FormatText(MSG_NOT_KNOWN));
    EXPECT_TRUE(console.services.boxes.empty()) << "the counts request is silent";

    // OK closes the window and hands it back to the manager.
    window->findChild<QPushButton*>("1")->click();
    // Closing is finished by the event loop, so the count is awaited. The window pointer must not
    // be used after this.
    EXPECT_TRUE(ProcessUntil([&] { return manager.OpenCount() == 0; }));
    // The factory is shared by the whole process; without the reset later tests would open this
    // window too.
    CGroupInformationManager::SetWindowFactory(nullptr);
}

}  // namespace

namespace {

// Lets a test replace the settings file that SetUp wrote. A test that needs other settings calls
// WriteSettings before it builds the console that is to read them.
struct FaultServerInputTest : FaultServerTest {
    // Talvo.ini of the fixture with these ports (empty: the server's) and
    // further lines of its [Server] section, then other sections.
    void WriteSettings(const std::string& extra, std::string syncPort = "", std::string asyncPort = "") {
        // The parameters are taken by value so that an empty one can be filled in here with the
        // server's real port.
        if (syncPort.empty()) syncPort = std::to_string(server.Port());
        if (asyncPort.empty()) asyncPort = std::to_string(server.Port());
        kvtest::WriteTextFile((dir / "data/Talvo.ini").string(),
                              "[Server]\nServerName=127.0.0.1\nUseSSL=False\nSyncPort=" + syncPort +
                                  "\nAsyncPort=" + asyncPort + "\n" + extra);
    }
    // Server and port as the connection error boxes must name them.
    std::string Where() const { return "127.0.0.1:" + std::to_string(server.Port()); }
    // Ends the channel at its first request, so that no change or error of it mixes with the boxes
    // a test counts.
    void QuietAsyncChannel() {
        server.On("GetAsyncReplyDime",
                  "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    }
};

// The faults as they come over the wire: the box, its caption and the text.
TEST_F(FaultServerInputTest, FaultsOfTheServerAreReportedByTheirCodeAndText) {
    QuietAsyncChannel();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    struct Case {
        std::string fault;
        bool box;
        uint32_t caption;
        std::wstring text;
    };
    // In 0x40000021 and 0x20000021 the low part 0x21 is the 33 of the text. The first flag bit
    // changes the caption to 7019, the second suppresses the box. Quotes and the bracketed number
    // are cut from the text shown. The last fault has no text, so a catalogue text stands in.
    const Case cases[] = {
        {FaultServer::Fault("Server", "\"No session was found.\";[1008]", 5), true, 7017, L"No session was found."},
        {FaultServer::Fault("Server", "\"Server trouble\";[33]", 0x40000021), true, 7019, L"Server trouble"},
        {FaultServer::Fault("Server", "\"quiet\";[33]", 0x20000021), false, 0, L"quiet"},
        {FaultServer::Fault("Server", "The job executor is not available yet.", -1), true, 7017,
         L"The job executor is not available yet."},
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail><errorcode>9</errorcode></detail>"
         "</SOAP-ENV:Fault>",
         true, 7017, FormatText(7083)},
    };
    for (const Case& c : cases) {
        server.On("GetCurrentUserAccountID", c.fault);
        // The boxes are cleared for each case, so the count belongs to this fault alone.
        console.services.boxes.clear();
        // A value the server never sends here: it must still be there after the failed call.
        uint32_t id = 99;
        EXPECT_FALSE(connection.GetCurrentUserAccountID(id)) << c.fault;
        EXPECT_EQ(id, 99u);
        ASSERT_EQ(console.services.boxes.size(), c.box ? 1u : 0u) << c.fault;
        if (c.box) {
            EXPECT_EQ(console.services.boxes[0].caption, FormatText(c.caption)) << c.fault;
            EXPECT_EQ(console.services.boxes[0].text, c.text) << c.fault;
        }
        // The error text is kept even when the flag suppresses the box, so the caller can still
        // find out what happened.
        EXPECT_EQ(connection.LastError(), c.text) << c.fault;
    }
    // After all of them the session goes on.
    server.On("GetCurrentUserAccountID",
              "<GetCurrentUserAccountIDResponse><iAccountID>12</iAccountID></GetCurrentUserAccountIDResponse>");
    uint32_t id = 0;
    EXPECT_TRUE(connection.GetCurrentUserAccountID(id));
    EXPECT_EQ(id, 12u);
}

// Settings or names the console cannot use stop the login before anything
// is sent, with a box naming what is wrong.
TEST_F(FaultServerInputTest, UnusableSettingsAndNamesSendNothing) {
    struct Case {
        std::string syncPort, asyncPort;
        std::wstring serverName, login;
        std::wstring named;
    };
    // 65536 is one above the highest port number, 65535. The last two cases hide a control
    // character in the server name and in the login. An empty port stands for the server's own, so
    // the login would otherwise work.
    const Case cases[] = {
        {"not-a-port", "", L"127.0.0.1", L"someone", L"SyncPort"},
        {"", "65536", L"127.0.0.1", L"someone", L"AsyncPort"},
        {"-5", "", L"127.0.0.1", L"someone", L"SyncPort"},
        {"", "", L"127.0.0.1\r", L"someone", FormatText(7903)},
        {"", "", L"127.0.0.1", L"some\none", FormatText(7903)},
    };
    for (const Case& c : cases) {
        WriteSettings("", c.syncPort, c.asyncPort);
        // The server is reachable in these cases, so an unchanged count proves that the check came
        // before the first request.
        const size_t before = server.Received().size();
        TestConsole console;
        console.services.serverName = c.serverName;
        EXPECT_NE(console.Connect(c.login, L"pw"), S_OK) << WideToUtf8(c.named);
        ASSERT_EQ(console.services.boxes.size(), 1u) << WideToUtf8(c.named);
        EXPECT_NE(console.services.boxes[0].text.find(c.named), std::wstring::npos)
            << WideToUtf8(console.services.boxes[0].text);
        EXPECT_EQ(server.Received().size(), before) << "a request was sent for " << WideToUtf8(c.named);
        // The failed login must leave no connection object behind.
        EXPECT_EQ(console.root().GetServerConnection(), nullptr);
    }
}

// A server that is too slow at the login or goes away in a call: false
// with one box naming server and port; the console can go on.
TEST_F(FaultServerInputTest, ASlowOrVanishingServerGivesOneBoxNamingIt) {
    QuietAsyncChannel();
    WriteSettings("[Frontend]\nServerConnectTimeout=1\n");
    {
        // The login waits until the test lets it go, long after the bound
        // (the state is shared: the server's thread may outlive this block).
        struct Gate {
            std::mutex mutex;
            std::condition_variable released;
            bool release = false;
        };
        // The answer function holds its own reference to the gate, so the gate lives as long as
        // the later of the block and the function.
        auto gate = std::make_shared<Gate>();
        server.On("InitServer4", [gate](const std::string&) {
            std::unique_lock<std::mutex> lock(gate->mutex);
            gate->released.wait(lock, [&] { return gate->release; });
            return std::string("<InitServer4Response><ulSessionID>78</ulSessionID></InitServer4Response>");
        });
        TestConsole console;
        // The gate is still closed here, so Connect can only have returned through its own time
        // limit.
        EXPECT_NE(console.Connect(L"someone", L"pw"), S_OK);
        {
            // The gate opens before the first ASSERT, because a failed ASSERT leaves the test at
            // once and the server's thread would wait for ever. The server's own release does not
            // know this gate.
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->release = true;
        }
        gate->released.notify_all();
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(Utf8ToWide(Where())), std::wstring::npos)
            << WideToUtf8(console.services.boxes[0].text);
        EXPECT_EQ(console.root().GetServerConnection(), nullptr);
    }
    {
        // The socket is shut down without a reply, so the console sees a lost connection and not a
        // fault with a code.
        server.On("InitServer4", FaultServer::kCloseWithoutAnswer);
        TestConsole console;
        EXPECT_NE(console.Connect(L"someone", L"pw"), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(Utf8ToWide(Where())), std::wstring::npos)
            << WideToUtf8(console.services.boxes[0].text);
    }
    // Logged in, a call the server drops half way.
    server.On("InitServer4", "<InitServer4Response><ulSessionID>79</ulSessionID></InitServer4Response>");
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    // The console sends the request once more on a new connection joined to
    // the session; that one is dropped as well.
    server.On("ReInitServer2", "<empty/>");
    // Every request of this name is dropped, so the repeated one cannot succeed either.
    server.On("GetCurrentUserAccountID", FaultServer::kCloseWithoutAnswer);
    uint32_t id = 0;
    EXPECT_FALSE(connection.GetCurrentUserAccountID(id));
    // Two connections were lost, but the user is told once for the call.
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_NE(console.services.boxes[0].text.find(Utf8ToWide(Where())), std::wstring::npos)
        << WideToUtf8(console.services.boxes[0].text);
    server.On("GetCurrentUserAccountID",
              "<GetCurrentUserAccountIDResponse><iAccountID>12</iAccountID></GetCurrentUserAccountIDResponse>");
    // The same connection object works again as soon as the server answers, with no new login by
    // the test.
    EXPECT_TRUE(connection.GetCurrentUserAccountID(id)) << WideToUtf8(connection.LastError());
    EXPECT_EQ(id, 12u);
}

// Replies of the asynchronous channel that cannot be used are dropped and
// the channel goes on to the next one; a node-information reply that does
// not parse leaves the caller's tree as it was.
TEST_F(FaultServerInputTest, BadRepliesAreDroppedAndTheChannelGoesOn) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // In order: no XML, a document with an entity declaration, an unknown kind 99, and an id 4711
    // that no node holds. The second has the same id and kind as the good reply, so accepting it
    // would show as an extra refresh.
    const std::vector<std::string> bad = {
        "not xml at all",
        head + "<!DOCTYPE Config [<!ENTITY e \"x\">]><Config><Config Name=\"Tree0\"><Config Name=\"4294967295\">"
               "Unknown<Config Name=\"DataType\">2</Config><Config Name=\"NodeHasChildren\">&e;</Config>"
               "</Config></Config></Config>",
        head + "<Config><Config Name=\"Tree0\"><Config Name=\"4294967295\">Unknown<Config Name=\"DataType\">99"
               "</Config></Config></Config></Config>",
        head + "<Config><Config Name=\"Tree0\"><Config Name=\"4711\">Unknown<Config Name=\"DataType\">3"
               "</Config></Config></Config></Config>",
    };
    const std::string good = head + "<Config><Config Name=\"Tree0\"><Config Name=\"4294967295\">Unknown"
                                    "<Config Name=\"DataType\">2</Config><Config Name=\"NodeHasChildren\">True"
                                    "</Config></Config></Config></Config>";
    std::atomic<size_t> replies{0};
    server.On("GetAsyncReplyDime", [&](const std::string&) {
        // Positions 0 to 3 are the bad replies, 4 is the good one, and from 5 on the channel is
        // told to end. The terminate flag stays off until then so that the console asks again.
        const size_t at = replies++;
        if (at <= bad.size())
            return "<CBinaryRet><mcData>" + FaultServer::Base64(at < bad.size() ? bad[at] : good) +
                   "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
        return std::string("<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    });
    TestConsole console;
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    // Only the last, good reply refreshes the root's views.
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.host.View(0).LastViewChange().count > 0; }));
    // More than four requests: the channel came back after every bad reply.
    EXPECT_GT(replies.load(), bad.size());
    EXPECT_EQ(console.host.View(0).LastViewChange().count, 2);  // the root's and the root group's
    EXPECT_EQ(console.host.View(0).LastViewChange().data, 2);

    CServerConnection& connection = *console.root().GetServerConnection();
    CConfigTree tree;
    // Fills the tree from the good answer first, so that the failed read below has contents it
    // could damage.
    ASSERT_TRUE(connection.GetNodeInfo(0, tree));
    server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64("<Config><unclosed") +
                                 "</cSoapArray></GetNodeInfoResponse>");
    console.services.boxes.clear();
    EXPECT_FALSE(connection.GetNodeInfo(0, tree));
    EXPECT_EQ(console.services.boxes.size(), 1u);
    // Walks the kept tree with the normal reader, which shows that it is still whole and not
    // merely non-empty.
    CNodeInfoTree reader(&tree);
    ASSERT_TRUE(reader.First());
    EXPECT_EQ(reader.GetName(), L"Fault Root");
}

// No log line carries the login password or the proxy password, and a
// login in the clear to a server that is not this computer is warned of.
TEST_F(FaultServerInputTest, TheLogHoldsNoPasswordAndWarnsOfClearTextToAnotherHost) {
    QuietAsyncChannel();
    // The proxy lines come before [Frontend] and so belong to the [Server] section. The debug
    // level makes the log as talkative as it gets in this test.
    WriteSettings(
        "ProxyPass=proxy-secret-3\nProxyLogin=proxyuser\n[Frontend]\nLogLevel=debug\nServerConnectTimeout=1\n");
    CKvLogger logger;
    logger.initlog(dir.WPath("console.log"), CKvLoggerConfiguration(KvLogDebug));
    // The logger is a local object, so the instance is reset further down before the object goes
    // away.
    CKvLogger::setInstance(&logger);
    {
        TestConsole console;
        ASSERT_EQ(console.Connect(L"someone", L"login-secret-1"), S_OK);
        // A second password set during the session is a separate way into the log, so it has a
        // text of its own.
        console.root().SetSessionPassword(L"session-secret-2");
        console.root().Logoff();
    }
    {
        // The refused login takes the error path, which logs other lines than a successful one.
        server.On("InitServer4", FaultServer::Fault("Server", "\"No session was found.\";[1008]", 5));
        TestConsole console;
        EXPECT_NE(console.Connect(L"someone", L"login-secret-4"), S_OK);
    }
    // Read before the attempt with the other host: both write to the same file, and the warning
    // must be absent from this first part.
    const std::string loopbackLog = kvtest::ReadTextFile((dir / "console.log").string());
    const std::wstring warning = FormatText(MSG_CLEAR_TEXT_CONNECTION, {L"clear-text-check.invalid"});
    {
        // A name that does not resolve: the warning comes before the attempt.
        TestConsole console;
        // The top-level name .invalid is reserved and never resolves, so the test reaches no other
        // computer.
        console.services.serverName = L"clear-text-check.invalid";
        EXPECT_NE(console.Connect(L"someone", L"login-secret-5"), S_OK);
    }
    CKvLogger::setInstance(nullptr);
    const std::string log = kvtest::ReadTextFile((dir / "console.log").string());
    // The searches below all expect to find nothing and would pass on an empty log.
    ASSERT_FALSE(log.empty());
    for (const char* secret :
         {"login-secret-1", "session-secret-2", "proxy-secret-3", "login-secret-4", "login-secret-5"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
    EXPECT_EQ(loopbackLog.find("not encrypted"), std::string::npos) << loopbackLog;
    EXPECT_NE(log.find(WideToUtf8(warning)), std::string::npos) << log;
}

}  // namespace

namespace {

// A node of the test under one id, recording the changes that reach it.
class ChangeProbe : public CIDNode {
public:
    // The probe does not register itself. The test adds it to the client manager and must remove
    // it before the probe is destroyed.
    explicit ChangeProbe(uint32_t id) : CIDNode(id, false) {}
    // Each override notes its own word, so the list shows which route a change took and in what
    // order.
    bool OnBrowseResult(const CAsyncChangeRecord&) override { return Took("browse"); }
    bool OnNodeStatusUpdate(const CAsyncChangeRecord&) override { return Took("status"); }
    bool OnNodeInfoUpdate(const CAsyncChangeRecord&) override { return Took("info"); }
    bool OnNodeErrors(const CConfigTree&) override { return Took("errors"); }
    bool Took(const std::string& what) {
        // Guards the list, since a change may be recorded while another thread asks for the count.
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(what);
        return true;
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    std::mutex mutex;
    std::vector<std::string> calls;
};

// Changes the real server cannot be made to send, one reply of each and a
// burst in one reply, through the channel to the nodes of their id.
TEST_F(FaultServerTest, ChangesOfEachKindAndABurstReachTheirNodes) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"Tree0\">";
    // One entry of a change document: the id of the node it is for and the kind, which decides the
    // call the node gets.
    auto item = [](uint32_t id, int kind) {
        return "<Config Name=\"" + std::to_string(id) + "\">Computer<Config Name=\"DataType\">" + std::to_string(kind) +
               "</Config></Config>";
    };
    std::vector<std::string> replies;
    // For the nodes under id 5 these kinds mean browse, status, info, errors and info again, in
    // this order.
    for (int kind : {1, 3, 4, 20, 28}) replies.push_back(head + item(5, kind) + "</Config></Config>");
    std::string burst = head;
    constexpr uint32_t kBurst = 500;
    // Ids 1000 to 1499 in a single reply, all of kind 3 and so status changes.
    for (uint32_t id = 1000; id < 1000 + kBurst; ++id) burst += item(id, 3);
    replies.push_back(burst + "</Config></Config>");
    std::atomic<size_t> sent{0};
    server.On("GetAsyncReplyDime", [&](const std::string&) {
        // Positions 0 to 5 are the five single changes and the burst; the seventh request ends the
        // channel.
        const size_t at = sent++;
        if (at < replies.size())
            return "<CBinaryRet><mcData>" + FaultServer::Base64(replies[at]) +
                   "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
        return std::string("<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
    });
    // The nodes are there before the channel opens.
    ChangeProbe primary(5), shown(5), last(1000 + kBurst - 1);
    TestConsole console;
    CClientManager& clients = console.root().GetClientManager();
    clients.AddPrimary(5, &primary);
    clients.Add(5, &shown, false);
    clients.Add(1000 + kBurst - 1, &last, false);
    std::vector<std::unique_ptr<ChangeProbe>> many;
    // Stops before 1499, which last already covers, so 499 probes are made. They are held by
    // pointer because the manager keeps their addresses and a mutex cannot be moved.
    for (uint32_t id = 1000; id < 1000 + kBurst - 1; ++id) {
        many.push_back(std::make_unique<ChangeProbe>(id));
        clients.Add(id, many.back().get(), false);
    }
    ASSERT_EQ(console.Connect(L"someone", L"pw"), S_OK);
    // Waiting for the last entry is enough only because changes are delivered in order; the checks
    // below rely on that.
    ASSERT_TRUE(console.services.PumpUntil([&] { return last.Count() > 0; }));
    // A browse result goes to the primary node only, the others to the
    // nodes shown under the id.
    EXPECT_EQ(primary.calls, std::vector<std::string>{"browse"});
    EXPECT_EQ(shown.calls, (std::vector<std::string>{"status", "info", "errors", "info"}));
    // Exactly one call each: no entry of the burst was lost, doubled or given to a neighbour.
    for (const auto& node : many) EXPECT_EQ(node->calls, std::vector<std::string>{"status"}) << node->GetNodeId();
    for (CIDNode* node : std::vector<CIDNode*>{&primary, &shown, &last}) clients.Remove(node);
    // The probes in many are destroyed before the console, so the manager must let go of them
    // first.
    for (const auto& node : many) clients.Remove(node.get());
    EXPECT_TRUE(console.services.boxes.empty());
}

}  // namespace
