// A computer and its product nodes against a server of the test that
// answers what a computer with an agent and two products would give: the
// computer expands into one product node per installed product (named from
// the repository, unknown ones by number), its product list follows the
// console-wide view, the menus follow the state, the rights and the
// multi-selection, the server's changes update state, errors and children,
// and the product views list the modules' versions and status.

#include "CComputerNode.h"
#include "CInsertNewComputerDialog.h"
#include "CProductInfoView.h"
#include "CProductNode.h"
#include "CProductStatusView.h"
#include "SnapInUtilities.h"
#include "CRootGroupNode.h"
#include "CSoftwareRepositoryNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "DialogTestSupport.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "GroupDialogRunners.h"
#include "MultiSelection.h"
#include "ProductMessageIds.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

using console::CComputerNode;
using console::CProductNode;

// The fixture's answers write this number out as a literal: the computer's entry in the children
// tree is named "12", and the pending operations and error records carry 12 as their node.
// Changing the constant alone would leave the change records of the tests pointing at a computer
// the server never sent.
constexpr uint32_t kComputer = 12;
// Two bits count as disabled. Tests for a disabled command compare flags & kDisabled with NE 0, so
// either bit is enough; tests for an enabled one compare with EQ 0, so both must be clear.
constexpr long kDisabled = MF_GRAYED | MF_DISABLED;

// Writes text as a byte array in XML, one element per byte with its decimal value: "<?" becomes 60
// and then 63. Reading through unsigned char keeps bytes above 127 from turning into negative
// numbers.
std::string Bytes(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

// Only the number and the name vary between packages. The name goes into the XML unescaped, so it
// must not contain characters such as < or &.
std::string SoftwareEntry(int id, const std::string& name) {
    return "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(id) + "</Config><Config Name=\"Name\">" +
           name +
           "</Config><Config Name=\"WithInstaller\">1</Config><Config Name=\"Static\">0</Config>"
           "<Config Name=\"Version\">1.0</Config></Config>";
}

// The repository's tree travels as a complete XML document inside a byte array, unlike the group
// and computer trees of SetUp, which go out as Base64. An empty entries string still gives a
// well-formed list without packages.
std::string SoftwareList(const std::string& entries) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + entries + "</Config>";
    return "<CSoapDynamicByteArray>" + Bytes(xml) + "<ulError>0</ulError></CSoapDynamicByteArray>";
}

// Repeats one element per number instead of joining them: {3, 17} under the name x gives
// <x>3</x><x>17</x>. An empty list gives an empty string, so the answer then lacks the element
// altogether.
std::string IdList(const char* name, const std::vector<uint32_t>& ids) {
    std::string out;
    for (uint32_t id : ids) out += std::string("<") + name + ">" + std::to_string(id) + "</" + name + ">";
    return out;
}

// The value is inserted as it stands, without escaping, so callers pass numbers and plain words
// only.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

// The computer is fixed to node 12, and the product's name is built from its number. An operation
// of product 17 therefore appears as P17, not as Mail guard, which lets a test see that the text
// came from the operation and not from the repository.
std::string PendingOp(int id, int product, const std::string& action, uint32_t created) {
    return "<array>" + Element("mulPendingOpID", std::to_string(id)) +
           Element("mulProductID", std::to_string(product)) + "<mcComputerName>PC-ONE</mcComputerName>" +
           Element("mcAction", action) + "<mcProductName>P" + std::to_string(product) +
           "</mcProductName><mcRemarks>r</mcRemarks>"
           "<mcComputerDisplayName>pc-one</mcComputerDisplayName><mulNodeID>12</mulNodeID>" +
           Element("mulCreationTime", std::to_string(created)) + "</array>";
}

// What the test's server answers; the tests change it as they go.
struct Script {
    // Guards the fields below, which the server's handlers read while the tests change them. It is
    // not recursive and the handlers take it too, so a test must release it before it calls
    // something that asks the server; hence the small blocks around each change of the script.
    std::mutex mutex;
    // The software query's answer carries this list as union and as intersection alike. It does
    // not feed the computer's first product nodes: those come from the SoftwareIDs of the children
    // tree, so a test that changes the products may have to change both. Product 3 is the agent,
    // and 99 has no package.
    std::vector<uint32_t> installed{3, 17, 99};
    // What may be installed on the computer's system. 21 is here but not in the installed list,
    // which makes it the one product that can be pasted; 99 is installed without being offered.
    std::vector<uint32_t> osMatching{3, 17, 21};
    bool online = true;
    // Turns the answer of the software query into a fault; the lists and the online flag are then
    // not sent at all.
    bool softwareFails = false;
    // The rights on the queried nodes, which is a separate answer from the user's own permissions;
    // those stay at All in every test.
    std::string permissions = "All";
    // Products 99 and 21 are left out, so a node for either is named by its number until a test
    // adds the package.
    std::string packages = SoftwareEntry(3, "Agent") + SoftwareEntry(17, "Mail guard");
    // One operation each for 17 and 3 and none for 99, so that a busy computer has products on
    // both sides. The creation time 0 stands for an operation without a date and is shown as a
    // text.
    std::string pending = PendingOp(1, 17, "install", 0) + PendingOp(2, 3, "configure", 1700000000);
    std::vector<std::string> requests;  // the bodies of the calls that change data
};

// Gives each test its own server, script and console. SetUp registers the answers and then makes
// the console; a test opens the computer with OpenComputer, changes the script between steps, and
// looks at the tree, the view, the message boxes and the recorded requests. The handlers read the
// script when a request comes in, so a change counts from the next request on.
struct ProductNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // The view mode is static and outlives a test. It is set back here and again in TearDown,
        // so a test neither inherits a mode nor leaves one behind.
        CProductNode::SetViewMode(0);
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        // The tree's top: one group with the number 0. Expanding it asks for its children, which
        // the next tree answers.
        const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                                 "<Config Name=\"NodeInfoTagName\">Test Root</Config></Config></Config>";
        // The computer's tree name is pc-one and its host name PC-ONE.TEST, in different case and
        // form so that a test can tell which one is shown. SoftwareIDs makes the three product
        // nodes, although NodeHasChildren says False.
        const std::string children =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"12\">Computer"
            "<Config Name=\"NodeInfoTagName\">pc-one</Config><Config Name=\"NodeInfoTagNetName\">PC-ONE.TEST</Config>"
            "<Config Name=\"NodeStatus\">20000</Config><Config Name=\"NodeHasChildren\">False</Config>"
            "<Config Name=\"SoftwareIDs\">3,17,99</Config></Config></Config>";
        server.On("InitServer4", "<InitServer4Response><ulSessionID>77</ulSessionID></InitServer4Response>");
        server.On("GetUserPermissions",
                  "<GetUserPermissionsResponse><cPermissions>All</cPermissions></GetUserPermissionsResponse>");
        server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(root) +
                                     "</cSoapArray></GetNodeInfoResponse>");
        server.On("GetGroupNodeChildren", "<GetGroupNodeChildrenResponse><cSoapArray>" + FaultServer::Base64(children) +
                                              "</cSoapArray></GetGroupNodeChildrenResponse>");
        server.On("InitAsyncServer", "<empty/>");
        server.On("GetAsyncReplyDime",
                  "<CBinaryRet><mulError>0</mulError><mbTerminate>true</mbTerminate></CBinaryRet>");
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
        // The handler captures the fixture and builds its answer anew for each request, which is
        // how a package added in the middle of a test becomes visible once the console reads the
        // repository again.
        server.On("GetAllSoftware", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(script.mutex);
            return SoftwareList(script.packages);
        });
        server.On("GetNodesSoftwareInfo", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(script.mutex);
            // Both returns of this lambda must have the same type, because its return type is
            // deduced; a bare string literal in one of them would not compile.
            if (script.softwareFails) return FaultServer::Fault("Server", "no such node", 1002);
            return "<CSoftwareInfoResponse><return>" + IdList("mpcSoftwareNodesUnion", script.installed) +
                   IdList("mpcSoftwareNodesIntersection", script.installed) +
                   IdList("mpcOsMatchingSoftware", script.osMatching) +
                   Element("mbComputerOnline", script.online ? "true" : "false") +
                   "<ulError>0</ulError></return></CSoftwareInfoResponse>";
        });
        server.On("GetNodesPermissions", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(script.mutex);
            return "<GetNodesPermissionsResponse>" + Element("cCurUserPermissions", script.permissions) +
                   "</GetNodesPermissionsResponse>";
        });
        // Both records belong to product 17, first with level 1 and then with level 2, so the node
        // ends at level 2. No record names the agent, which stays at 0.
        server.On("GetNodeErrorStateInfo",
                  "<CSoapNodeErrorStateInfoListResponse><return><list><mcNodeName>pc-one</mcNodeName>"
                  "<muiErrorID>5</muiErrorID><muiProductID>17</muiProductID><mcErrorString>old patterns"
                  "</mcErrorString><meErrorLevel>1</meErrorLevel><muiNodeID>12</muiNodeID></list><list>"
                  "<mcNodeName>pc-one</mcNodeName><muiErrorID>6</muiErrorID><muiProductID>17</muiProductID>"
                  "<mcErrorString>engine stopped</mcErrorString><meErrorLevel>2</meErrorLevel>"
                  "<muiNodeID>12</muiNodeID></list></return></CSoapNodeErrorStateInfoListResponse>");
        // Product 99 is reported here alone and has no error record above, so its level can come
        // from nowhere else.
        server.On("GetNodeProductErrors", "<GetNodeProductErrorsResponse><cErronousProducts>99</cErronousProducts>"
                                          "</GetNodeProductErrorsResponse>");
        // The answer is the same whichever product is asked about. That is why the version list of
        // product 17 itself has two rows and starts with Agent service. The empty version of 17
        // makes the computer's list show a text in its place, and 99 has no record.
        server.On("GetNodeProductsVersionInfo",
                  "<VersionInfoArrayResponse><return><array><componentName>Agent service</componentName>"
                  "<version>8.1</version><details>core</details><progid>3</progid></array><array>"
                  "<componentName>Mail guard</componentName><version></version><details></details>"
                  "<progid>17</progid></array></return></VersionInfoArrayResponse>");
        // The error statuses are turned into texts by the console: 0 for the agent shows as text
        // 7511 and 2 for the mail product as 7513. Product 99 has no entry.
        server.On("GetNodeStatusInfo",
                  "<GetNodeStatusInfoResponse><cProductStatusInfo><product-id>3</product-id><error-status>0"
                  "</error-status><details>fine</details></cProductStatusInfo><cProductStatusInfo><product-id>17"
                  "</product-id><error-status>2</error-status><details>engine stopped</details>"
                  "</cProductStatusInfo></GetNodeStatusInfoResponse>");
        // The scanner's 1 and 2 have texts, 7512 for the error status and 7521 for the execution
        // status. The updater's 9 and 9 lie outside both tables, so those two cells must come out
        // empty.
        server.On("GetNodeProductStatusInfo",
                  "<GetNodeProductStatusInfoResponse><cModuleStatusInfo><module-name>scanner</module-name>"
                  "<error-status>1</error-status><execution-status>2</execution-status><details>slow</details>"
                  "<product-id>17</product-id></cModuleStatusInfo><cModuleStatusInfo><module-name>updater"
                  "</module-name><error-status>9</error-status><execution-status>9</execution-status>"
                  "<details></details><product-id>17</product-id></cModuleStatusInfo>"
                  "</GetNodeProductStatusInfoResponse>");
        // The whole list goes out whatever the request asks for, so when a product node lists its
        // own operations only, the console has done the filtering.
        server.On("GetAllPendingOps", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(script.mutex);
            return "<CSoapServerPendingOpDatasResponse><return>" + script.pending +
                   "</return></CSoapServerPendingOpDatasResponse>";
        });
        // No report templates at all, which is what keeps the report command 32858 disabled in
        // both menu tests.
        server.On("GetReportTemplateInfo",
                  "<CSoapServerReportTemplateInfosResponse><return></return></CSoapServerReportTemplateInfosResponse>");
        server.On("GetAutomaticUpdateModeNodeSettings",
                  "<AutomaticUpdateModeSettings><m-inherit>true</m-inherit><m-testModeActivated>false"
                  "</m-testModeActivated><m-useTestMode>false</m-useTestMode></AutomaticUpdateModeSettings>");
        // The same host name as in the children tree, so the host name dialog starts with
        // PC-ONE.TEST from either source.
        server.On("GetNodeHostName", "<GetNodeHostNameResponse><szName>PC-ONE.TEST</szName></GetNodeHostNameResponse>");
        // These calls are recorded and confirmed but change nothing in the script. After a
        // deletion the server still answers with the computer and the operation; what disappears
        // in the console does so by its own doing or by a change record that the test hands in.
        for (const char* operation :
             {"DeleteNode", "RenameNodeHostName", "ResetErrorState", "GetComputerInfoAsync", "DeletePendingOp"}) {
            // A copy of its own for the handler, which captures it by value and runs long after
            // this loop has ended.
            const std::string name = operation;
            server.On(name, [this, name](const std::string& request) {
                std::lock_guard<std::mutex> lock(script.mutex);
                // An entry is the call's name, a colon and the body, for example "DeleteNode:"
                // followed by the request. Tests recognise the call by that prefix and its
                // arguments by fragments such as >12<.
                script.requests.push_back(name + ":" + request);
                // Three of the calls are answered by an empty element, the other two by an error
                // code 0. The std::string is spelt out because the other return already fixes the
                // lambda's type.
                if (name == "RenameNodeHostName" || name == "ResetErrorState" || name == "DeletePendingOp")
                    return std::string("<empty/>");
                return "<" + name + "Response><ulErrorCode>0</ulErrorCode></" + name + "Response>";
            });
        }
        // Comes last: by now the files that lead the console to the server's port are written and
        // the answers are registered.
        console = std::make_unique<TestConsole>();
    }
    void TearDown() override {
        // The console goes first, while the server can still answer what closing it may send, such
        // as DeInitServer.
        console.reset();
        // The dialogs are static as well, and a test's runner captures locals by reference. Left
        // in place, it would point into the stack of a finished test.
        CComputerNode::SetDialogs({});
        CProductNode::SetViewMode(0);
    }

    // Logs in, expands the root group and the computer; the computer's
    // scope item and node.
    ::testing::AssertionResult OpenComputer(HSCOPEITEM& item, CComputerNode*& node, bool expand = true) {
        // Each step that fails returns its own message, so ASSERT_TRUE in the caller stops the
        // test and says how far it got. With expand set to false the computer is found and
        // returned, but its product nodes are not made.
        if (console->Connect(L"someone", L"pw") != S_OK) return ::testing::AssertionFailure() << "no login";
        CRootGroupNode* group = console->root().GetRootGroupNode();
        if (!group || console->host.Expand(group->GetScopeItem()) != S_OK)
            return ::testing::AssertionFailure() << "the root group did not expand";
        item = console->host.FindChild(group->GetScopeItem(), L"pc-one");
        const CHeadlessHost::ScopeItem* scope = console->host.Item(item);
        // The cookie holds a CBaseNodeItem pointer, so it is cast back to exactly that type first.
        // The dynamic_cast then finds the computer, or gives null for a node of another type,
        // which the next check reports.
        node = scope ? dynamic_cast<CComputerNode*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
        if (!node) return ::testing::AssertionFailure() << "no computer below the root group";
        if (expand && console->host.Expand(item) != S_OK) return ::testing::AssertionFailure() << "no expansion";
        return ::testing::AssertionSuccess();
    }
    // Keeps the order of the host's tree, so comparisons with these names check the order of the
    // children as well as their texts.
    std::vector<std::wstring> ChildNames(HSCOPEITEM item) {
        std::vector<std::wstring> names;
        for (HSCOPEITEM child : console->host.Children(item)) names.push_back(console->host.DisplayName(child));
        return names;
    }
    std::vector<std::wstring> ColumnTitles() {
        std::vector<std::wstring> titles;
        for (const auto& column : console->host.View(0).Columns()) titles.push_back(column.title);
        return titles;
    }
    // Reads one cell per column the view has at the moment, so the length of the row changes with
    // the view mode. The index is not checked here; the tests assert the number of results before
    // they use it.
    std::vector<std::wstring> Row(size_t index) {
        std::vector<std::wstring> cells;
        for (int column = 0; column < static_cast<int>(console->host.View(0).Columns().size()); ++column)
            cells.push_back(console->host.View(0).ResultText(index, column));
        return cells;
    }
    // Returns a copy taken under the lock, so the caller can search it while later requests are
    // being added.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(script.mutex);
        return script.requests;
    }
    // Asks the node directly, starting from 0, without opening a menu. A test that needs fresh
    // answers from the server opens the scope menu first.
    long MenuFlags(CBaseNodeItem& node, long command) {
        long flags = 0;
        node.UpdateMenuState(command, std::wstring(), flags);
        return flags;
    }

    // The order of these members matters. The registry path is built from the directory, so the
    // directory is declared first and is removed after the others have been destroyed.
    CTestTempDir dir;
    // Declared before the server and therefore destroyed after it, since the server's handlers use
    // the script and its mutex.
    Script script;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    // Empty until SetUp has written the console's files; one test also replaces it in mid-run.
    std::unique_ptr<TestConsole> console;
};

// Expected texts are fetched by number from the same catalogue as the console's, so the tests
// depend on which text is used and not on its wording.
std::wstring T(uint32_t id) { return FormatText(id); }

// Follows the product nodes through three sources in turn: the children tree on expanding, a
// change with a new product list, and a repository that learns a package later.
TEST_F(ProductNodesTest, ExpandingMakesOneProductNodePerInstalledProductWithItsErrorLevel) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    const std::wstring unknown = FormatText(MSG_UNKNOWN_PRODUCT_NODE, {L"99"});
    // The nodes come in the order of SoftwareIDs, 3, 17, 99. Only the last has no package and
    // takes the text with the number.
    EXPECT_EQ(ChildNames(item), (std::vector<std::wstring>{L"Agent", L"Mail guard", unknown}));
    ASSERT_EQ(computer->GetProducts().size(), 3u);
    CProductNode* mail = computer->FindProduct(17);
    CProductNode* other = computer->FindProduct(99);
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(mail->IsUnknown());
    EXPECT_TRUE(other->IsUnknown());
    // The last error-state record of the product wins; a product among the
    // product errors takes level 4.
    EXPECT_EQ(mail->StateIcon().GetErrorLevel(), 2);
    EXPECT_EQ(other->StateIcon().GetErrorLevel(), 4);
    EXPECT_EQ(computer->FindProduct(3)->StateIcon().GetErrorLevel(), 0);
    EXPECT_EQ(computer->FindProduct(3)->StateIcon().GetKind(), 9);
    EXPECT_EQ(mail->StateIcon().GetKind(), 10);
    // A failed call may show itself in a message box only, so an empty list here means that
    // expanding went through without a complaint.
    EXPECT_TRUE(console->services.boxes.empty());

    // A state change that lists other products: the listed ones stay, the
    // others go, the new ones come.
    CAsyncChangeRecord change;
    change.nodeId = kComputer;
    change.kind = 2;
    change.state = 20000;
    // Against the present 3, 17 and 99 this keeps 3, drops 17 and 99 and adds 21. The pointers
    // mail and other belong to dropped nodes from then on and must not be used again.
    change.data.AddChild(L"SoftwareIDs", L"3,21");
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_EQ(ChildNames(item), (std::vector<std::wstring>{L"Agent", FormatText(MSG_UNKNOWN_PRODUCT_NODE, {L"21"})}));
    EXPECT_EQ(computer->FindProduct(17), nullptr);

    // Once the repository knows the package, the next state change builds
    // the children again with its name.
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        script.packages += SoftwareEntry(21, "Web filter");
        script.installed = {3, 21};
    }
    // The root has to hear of the package first. Without this the console would have no reason to
    // read the repository again, and 21 would keep its number as its name.
    console->root().OnSoftwareChange(8, 21);
    // The second change carries no product list and no names, so the new name can only come from
    // the repository.
    change.data = CConfigTree();
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_EQ(ChildNames(item), (std::vector<std::wstring>{L"Agent", L"Web filter"}));
    ASSERT_NE(computer->FindProduct(21), nullptr);
    EXPECT_FALSE(computer->FindProduct(21)->IsUnknown());
}

// The computer is opened without expanding. A change may then only alter the mark that there is
// something to expand: 0 children for an empty list, 1 for the list "3", and no product node in
// either case.
TEST_F(ProductNodesTest, AnUnexpandedComputerOnlyAnnouncesChildrenWhenAChangeListsProducts) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer, false));
    console->host.View(0).SelectScope(item);
    CAsyncChangeRecord change;
    change.nodeId = kComputer;
    change.kind = 2;
    change.state = 20000;
    change.data.AddChild(L"SoftwareIDs", L"");
    computer->OnNodeChanged(change);
    EXPECT_TRUE(computer->GetProducts().empty());
    EXPECT_EQ(console->host.Item(item)->cChildren, 0);
    change.data.SetChild(L"SoftwareIDs", L"3");
    computer->OnNodeChanged(change);
    EXPECT_TRUE(computer->GetProducts().empty()) << "children are made on expanding";
    EXPECT_EQ(console->host.Item(item)->cChildren, 1);
}

// Runs the same computer through two modes and, in mode 1, with the agent online and offline. The
// online flag alone decides between the live and the stored status columns; the rows are the same
// because the server's status answer does not change.
TEST_F(ProductNodesTest, TheComputersProductListFollowsTheViewAndTheAgentsState) {
    struct Case {
        const char* name;
        uint32_t mode;
        bool online;
        std::vector<std::wstring> titles;
        std::vector<std::wstring> agentRow;
        std::vector<std::wstring> mailRow;
    };
    const std::vector<Case> cases = {
        {"versions", 0, true, {T(7451), T(7452)}, {L"Agent", L"8.1"}, {L"Mail guard", T(7498)}},
        {"live status",
         1,
         true,
         {T(7451), T(7453), T(7510)},
         {L"Agent", T(7511), L"fine"},
         {L"Mail guard", T(7513), L"engine stopped"}},
        {"stored status",
         1,
         false,
         {T(7451), T(7767), T(7768)},
         {L"Agent", T(7511), L"fine"},
         {L"Mail guard", T(7513), L"engine stopped"}},
    };
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            script.online = c.online;
        }
        // Setting the mode directly does not go through a command, so the list is built by
        // selecting the computer again. Mode and online flag must both be set before that.
        CProductNode::SetViewMode(c.mode);
        ASSERT_EQ(console->host.View(0).SelectScope(item), S_OK);
        EXPECT_EQ(ColumnTitles(), c.titles);
        ASSERT_EQ(console->host.View(0).Results().size(), 3u);
        EXPECT_EQ(Row(0), c.agentRow);
        EXPECT_EQ(Row(1), c.mailRow);
        // Only the name is checked for 99, because the server sends neither a version nor a status
        // for it.
        EXPECT_EQ(console->host.View(0).ResultText(2, 0), FormatText(MSG_UNKNOWN_PRODUCT_NODE, {L"99"}));
    }
    // Another mode lists no product texts.
    CProductNode::SetViewMode(4);
    EXPECT_EQ(computer->FindProduct(3)->GetResultPaneColInfo(1), L"");
    EXPECT_TRUE(console->services.boxes.empty());
}

// The view mode belongs to the whole console, so a command given to one node must show up on nodes
// that never received it. The checks therefore use another computer and another product as well as
// the target.
TEST_F(ProductNodesTest, AViewCommandSwitchesEveryComputerAndProductNode) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    // Never placed in the tree; it is built directly to show that even a computer without any link
    // to the opened one follows the mode.
    CComputerNode other(console->snapIn, 40, L"other", L"OTHER.TEST", false, false);
    CProductNode* mail = computer->FindProduct(17);
    ASSERT_NE(mail, nullptr);
    struct Case {
        long command;
        uint32_t mode;
        long computerOptions;
        long productOptions;
    };
    // 0x40: the computer keeps its product children out of other views.
    const std::vector<Case> cases = {
        {32852, 0, 0, 0},
        {32916, 1, 0, 0},
        {32909, 2, MMC_VIEW_OPTIONS_MULTISELECT | 0x40, 0},
        {32797, 3, MMC_VIEW_OPTIONS_MULTISELECT | 0x40, MMC_VIEW_OPTIONS_MULTISELECT},
        {32816, 4, MMC_VIEW_OPTIONS_MULTISELECT | 0x40, MMC_VIEW_OPTIONS_MULTISELECT},
        {32885, 5, MMC_VIEW_OPTIONS_MULTISELECT | 0x40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Half of the commands come through the computer, half through a
        // product node.
        bool handled = false;
        // Odd modes go through the product, even ones through the computer: 1, 3 and 5 against 0,
        // 2 and 4. The cast gives both branches of the conditional the base type, which two
        // different node classes would not share by themselves.
        CBaseNodeItem& target = c.mode % 2 ? static_cast<CBaseNodeItem&>(*mail) : *computer;
        ASSERT_EQ(target.ProcessCommand(c.command, handled, CCT_SCOPE), S_OK);
        EXPECT_TRUE(handled);
        EXPECT_EQ(CComputerNode::GetCurrentView(), c.mode);
        std::wstring type;
        // Starts at a value that no case expects, so a 0 must have been written by the node.
        long options = -1;
        other.GetResultViewType(type, &options);
        EXPECT_EQ(options, c.computerOptions);
        mail->GetResultViewType(type, &options);
        EXPECT_EQ(options, c.productOptions);
        // The mark is looked for on nodes other than the target, the loose computer and product 3,
        // since a mark on the target alone would not prove a shared mode.
        EXPECT_NE(MenuFlags(other, c.command) & MF_CHECKED, 0) << "checked on another computer";
        EXPECT_NE(MenuFlags(*computer->FindProduct(3), c.command) & MF_CHECKED, 0);
    }
}

// Switches one condition after another: busy state and error level, then a failing software query,
// then a multi-selection. Commands are named by number; 32852, 32916, 32909, 32797, 32816 and
// 32885 select the modes 0 to 5 in that order.
TEST_F(ProductNodesTest, TheComputersMenuFollowsStateRightsAndMultiSelection) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    // The menu asks the software query once; the states follow its answer.
    const auto menuFlags = [&](long command) {
        console->host.View(0).ScopeMenu(item);
        return MenuFlags(*computer, command);
    };
    EXPECT_NE(menuFlags(32885) & kDisabled, 0) << "no pending operations while the computer is not busy";
    EXPECT_NE(menuFlags(32909) & kDisabled, 0) << "no error states";
    // The product number 0xFFFFFFFF addresses the computer itself, not a product. Together with
    // the state 20006, which counts as busy, this provides what the two commands just checked were
    // missing.
    computer->SetErrorLevel(2, 0xFFFFFFFF);
    computer->SetNodeState(20006, 0xFFFFFFFF);
    EXPECT_EQ(menuFlags(32885) & kDisabled, 0);
    for (long command : {32816L, 32852L, 32797L, 32916L}) EXPECT_EQ(menuFlags(command) & kDisabled, 0) << command;
    EXPECT_NE(menuFlags(32858) & kDisabled, 0) << "the server offers no report type";

    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // The four views over the software, modes 4, 0, 3 and 1, must go off when the query fails,
        // while the error view stays on.
        script.softwareFails = true;
    }
    for (long command : {32816L, 32852L, 32797L, 32916L}) EXPECT_NE(menuFlags(command) & kDisabled, 0) << command;
    EXPECT_EQ(menuFlags(32909) & kDisabled, 0) << "the error states need no software";
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        script.softwareFails = false;
    }
    // Drops whatever boxes the failed queries have left.
    console->services.boxes.clear();

    CComputerNode second(console->snapIn, 41, L"second", L"SECOND.TEST", false, false);
    const std::vector<CBaseNodeItem*> selection{computer, &second};
    // The multi-selection holds as long as this object lives, here to the end of the test, so
    // every flag read below is read under it.
    CMultiSelectScope multi(selection);
    for (long command : {166L, 32797L, 32816L, 32852L, 32858L, 32885L, 32905L, 32916L, 32982L, 32983L})
        EXPECT_NE(MenuFlags(*computer, command) & kDisabled, 0) << command;
    // 188 resets error states and is the one command checked here that stays available for several
    // computers at once.
    EXPECT_EQ(MenuFlags(*computer, 188) & kDisabled, 0);
}

// Each selection sets the verbs anew from the rights the server reports, so the test changes the
// rights and selects the computer again.
TEST_F(ProductNodesTest, SelectingAComputerSetsItsVerbsByRightAndSelection) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    ASSERT_EQ(console->host.View(0).SelectScope(item), S_OK);
    CHeadlessView& view = console->host.View(0);
    for (MMC_CONSOLE_VERB verb :
         {MMC_VERB_CUT, MMC_VERB_DELETE, MMC_VERB_RENAME, MMC_VERB_PASTE, MMC_VERB_REFRESH, MMC_VERB_PROPERTIES}) {
        EXPECT_NE(view.VerbStates(verb) & ENABLED, 0) << verb;
        EXPECT_EQ(view.VerbStates(verb) & HIDDEN, 0) << verb;
    }
    // Copy is the exception: it is hidden even with all rights, while the six verbs above are
    // enabled and visible.
    EXPECT_NE(view.VerbStates(MMC_VERB_COPY) & HIDDEN, 0);

    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // A right to browse alone. Cut, delete and rename must lose their enabled state, whereas
        // paste keeps it, because whether a package fits is decided later by OnQueryPaste.
        script.permissions = "BROWSE_NODES";
    }
    ASSERT_EQ(view.SelectScope(item), S_OK);
    for (MMC_CONSOLE_VERB verb : {MMC_VERB_CUT, MMC_VERB_DELETE, MMC_VERB_RENAME})
        EXPECT_EQ(view.VerbStates(verb) & ENABLED, 0) << "without DELETE_COMPUTERS: " << verb;
    EXPECT_NE(view.VerbStates(MMC_VERB_PASTE) & ENABLED, 0);

    // During a multi-selection Properties is not offered.
    CComputerNode second(console->snapIn, 43, L"second", L"SECOND.TEST", false, false);
    const std::vector<CBaseNodeItem*> selection{computer, &second};
    // Enables the verb by hand first, so that its disabled state afterwards must come from
    // OnSelect and not from an earlier step.
    view.SetVerbState(MMC_VERB_PROPERTIES, ENABLED, 0);
    {
        CMultiSelectScope multi(selection);
        EXPECT_EQ(computer->OnSelect(&view, true, false), S_OK);
    }
    EXPECT_EQ(view.VerbStates(MMC_VERB_PROPERTIES) & ENABLED, 0);
    EXPECT_NE(view.VerbStates(MMC_VERB_REFRESH) & ENABLED, 0);
}

// Calls the setters without a change record. The second argument says whom a value is for: a
// product's number, or 0xFFFFFFFF for the computer itself.
TEST_F(ProductNodesTest, StateAndErrorLevelReachTheComputerAndItsProducts) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CProductNode* agent = computer->FindProduct(3);
    CProductNode* mail = computer->FindProduct(17);
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(mail, nullptr);

    // A product's state code reaches the computer and that product; the
    // agent's node loses its unknown mark.
    computer->SetNodeState(20001, 17);
    EXPECT_EQ(computer->StateIcon().GetState(), 20001);
    EXPECT_EQ(mail->StateIcon().GetState(), 20001);
    EXPECT_FALSE(agent->StateIcon().IsUnknown());
    // A product without a node of its own: the agent's node takes the code.
    computer->SetNodeState(20002, 55);
    EXPECT_EQ(agent->StateIcon().GetState(), 20002);

    // Error levels: one product alone, or the computer; level 0 for the
    // computer clears every product.
    computer->SetErrorLevel(1, 3);
    EXPECT_EQ(agent->StateIcon().GetErrorLevel(), 1);
    // A level given to one product does not rise to the computer, which still stands at 0.
    EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 0);
    computer->SetErrorLevel(2, 0xFFFFFFFF);
    EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 2);
    EXPECT_EQ(mail->StateIcon().GetErrorLevel(), 2) << "its own level from expanding";
    // Compared with the host's item and not with the helper, so this shows that the new level also
    // reached the picture in the tree.
    const int32_t errorImage = CNodeIconHelper::FirstImageOfKind(3) + 10;
    EXPECT_EQ(console->host.Item(item)->image, errorImage);
    computer->SetErrorLevel(0, 0xFFFFFFFF);
    for (CProductNode* product : computer->GetProducts()) EXPECT_EQ(product->StateIcon().GetErrorLevel(), 0);

    // An error change (kind 20) carries the level and product.
    CConfigTree errors;
    // The key ends in a capital L wherever these trees carry it; the spelling is part of the data
    // and has to stay.
    errors.AddChild(L"ErrorLeveL", L"2");
    errors.AddChild(L"ProductID", L"17");
    errors.AddChild(L"ErrorID", L"6");
    EXPECT_TRUE(computer->OnNodeErrors(errors));
    // The level 0 for the computer had cleared this product just before, so the 2 can only come
    // from this change. The computer stays at 0 because the change names a product.
    EXPECT_EQ(mail->StateIcon().GetErrorLevel(), 2);
    EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 0);
}

// Sends one record twice and alters nothing but its state in between. With 19999 the errors, the
// names and the product list must have no effect; with 20000 the errors and the list take effect.
TEST_F(ProductNodesTest, AChangeWithTheUnknownStateOnlyResetsTheState) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    const std::wstring before = computer->GetResultPaneColInfo(0);
    CAsyncChangeRecord change;
    change.nodeId = kComputer;
    change.kind = 2;
    change.state = 19999;
    change.data.AddChild(L"NodeInfoTagName", L"renamed by data");
    change.data.AddChild(L"NodeInfoTagNetName", L"OTHER.TEST");
    change.data.AddChild(L"ErrorLeveL", L"2");
    // The text form of 0xFFFFFFFF, which makes the level one of the computer itself.
    change.data.AddChild(L"ProductID", L"4294967295");
    change.data.AddChild(L"SoftwareIDs", L"3");
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_TRUE(computer->StateIcon().IsUnknown());
    EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 0) << "the change's errors are left alone";
    EXPECT_EQ(computer->GetProducts().size(), 3u) << "the children are left alone";
    EXPECT_EQ(computer->GetResultPaneColInfo(0), before);

    // The same change with a real state takes the errors and the host name.
    change.state = 20000;
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_EQ(computer->StateIcon().GetState(), 20000);
    EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 2);
    // The list "3" now takes effect and leaves one of the three products, the agent.
    EXPECT_EQ(computer->GetProducts().size(), 1u);
    EXPECT_EQ(computer->GetResultPaneColInfo(0), L"pc-one") << "the name comes by its own change";
}

// The change says only that the computer is busy, not which product. The products marked busy are
// those with an entry in the pending operations: 17 and 3, but not 99.
TEST_F(ProductNodesTest, ABusyComputerShowsWhichProductsHavePendingOperations) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CAsyncChangeRecord change;
    change.nodeId = kComputer;
    change.kind = 2;
    change.state = 20007;
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_TRUE(computer->FindProduct(17)->StateIcon().IsBusy());
    EXPECT_EQ(computer->FindProduct(17)->ScopeData().nImage, CNodeIconHelper::kBusyImage);
    EXPECT_TRUE(computer->FindProduct(3)->StateIcon().IsBusy());
    EXPECT_FALSE(computer->FindProduct(99)->StateIcon().IsBusy());
    // Once no operation waits, the products show their own state again.
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // With an empty list the server still answers properly, just without operations, so the
        // marks go because nothing waits and not because a call failed.
        script.pending.clear();
    }
    change.state = 20000;
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_FALSE(computer->FindProduct(17)->StateIcon().IsBusy());
}

// Which question appears depends on whether the software query succeeds: its failure leads to the
// plain question, not to a refusal, and a Yes still deletes.
TEST_F(ProductNodesTest, DeletionAsksByTheSoftwareQueryAndSendsOnlyOnYes) {
    struct Case {
        const char* name;
        bool softwareFails;
        int answer;
        uint32_t question;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"with software, yes", false, IDYES, MSG_DELETE_COMPUTER_WITH_PRODUCTS, true},
        {"with software, no", false, IDNO, MSG_DELETE_COMPUTER_WITH_PRODUCTS, false},
        {"without software, yes", true, IDYES, MSG_DELETE_COMPUTER, true},
    };
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            script.softwareFails = c.softwareFails;
            script.requests.clear();
        }
        // Cleared for each case, so the last box below belongs to this case. Only that last box is
        // compared, so one that comes before the question does not fail the test.
        console->services.boxes.clear();
        console->services.answer = c.answer;
        EXPECT_EQ(computer->OnDelete(console->snapIn->Console()), S_OK);
        ASSERT_FALSE(console->services.boxes.empty());
        EXPECT_EQ(console->services.boxes.back().text, T(c.question));
        EXPECT_EQ(console->services.boxes.back().caption, T(MSG_QUESTION_CAPTION));
        const auto requests = Requests();
        EXPECT_EQ(requests.size(), c.sent ? 1u : 0u);
        if (c.sent && !requests.empty()) {
            EXPECT_NE(requests[0].find("DeleteNode:"), std::string::npos);
        }
    }
    // Zero is what FindChild gives for an item that is not there. The confirmed DeleteNode call
    // does not take the node out; that needs a change record.
    EXPECT_NE(console->host.FindChild(console->root().GetRootGroupNode()->GetScopeItem(), L"pc-one"), 0u)
        << "the computer goes with the server's change";
}

// Goes through the command four times: without a dialog, cancelled, accepted, and with the
// console's real dialog. It returns S_FALSE each time, since no property pages are created, so the
// requests and boxes show the difference.
TEST_F(ProductNodesTest, TheHostNameDialogEditsTheHostNameOnTheServer) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    // Without the dialog the command says so and sends nothing.
    EXPECT_EQ(computer->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    ASSERT_EQ(console->services.boxes.size(), 1u);
    EXPECT_EQ(console->services.boxes[0].text, T(MSG_HOST_NAME_DIALOG_MISSING));
    EXPECT_TRUE(Requests().empty());

    struct Shown {
        std::wstring title, name, hostName;
    } shown;
    bool accept = false;
    console::ComputerDialogs dialogs;
    // The host name is both input and output. The runner notes the old value before overwriting
    // it, and it writes the new one even when it reports a cancel, so the node has to go by the
    // returned bool and not by a changed text.
    dialogs.hostName = [&](const std::wstring& title, const std::wstring& name, std::wstring& hostName) {
        shown = {title, name, hostName};
        hostName = L"PC-ONE.NEW.TEST";
        return accept;
    };
    CComputerNode::SetDialogs(dialogs);
    EXPECT_EQ(computer->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_EQ(shown.title, T(MSG_COMPUTER_PROPERTIES_TITLE));
    EXPECT_EQ(shown.name, L"pc-one");
    EXPECT_EQ(shown.hostName, L"PC-ONE.TEST");
    EXPECT_TRUE(Requests().empty()) << "cancelled";
    accept = true;
    EXPECT_EQ(computer->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("RenameNodeHostName:"), std::string::npos);
    EXPECT_NE(requests[0].find("PC-ONE.NEW.TEST"), std::string::npos);
    // Still the one box from the missing dialog: neither the cancel nor the accepted change adds a
    // message.
    EXPECT_EQ(console->services.boxes.size(), 1u);

    // The console's own dialog: the computer dialog in edit mode.
    DialogTestApp();
    InstallGroupDialogs();
    bool found = false;
    // Registered before the command, because the command does not return until the dialog is
    // closed. The handler fills in the host name and ends the dialog by clicking the button "1".
    WhenModal<CInsertNewComputerDialog>(
        [&](CInsertNewComputerDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdWString(), T(MSG_COMPUTER_PROPERTIES_TITLE));
            EXPECT_EQ(Control<QLineEdit>(dialog, "127")->text(), QString("pc-one"));
            // The name is shown but locked; only the host name in field 133 can be edited.
            EXPECT_FALSE(Control<QLineEdit>(dialog, "127")->isEnabled());
            EXPECT_EQ(Control<QLineEdit>(dialog, "133")->text(), QString("PC-ONE.TEST"));
            Control<QLineEdit>(dialog, "133")->setText("pc-one.dialog.test");
            Control<QPushButton>(dialog, "1")->click();
        },
        &found);
    EXPECT_EQ(computer->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    // Without this check a dialog that never opened would leave the expectations inside the
    // handler unrun and unnoticed.
    EXPECT_TRUE(found);
    const auto afterDialog = Requests();
    ASSERT_EQ(afterDialog.size(), 2u);
    EXPECT_NE(afterDialog[1].find("pc-one.dialog.test"), std::string::npos);
    CComputerNode::SetDialogs({});
}

// A package of the repository as a paste source.
struct PackageItem : CBaseNodeItem, console::ISoftwarePackageItem {
    // The number can be chosen freely and needs no package in the repository, as 50 in the cases
    // below shows.
    explicit PackageItem(uint32_t id) : productId(id) {}
    uint32_t GetPackageProductId() const override { return productId; }
    uint32_t productId;
};

// A paste needs four things together: the product is offered for the system, is not installed, and
// the user has both INSTALL_PRODUCTS and BROWSE_NODES. The first case meets them all, with 21
// among the offered 3, 17, 21 and absent from the installed 3, 17, 99; each later case breaks one
// or more.
TEST_F(ProductNodesTest, APackageCanBePastedOntoAComputerThatTakesItAndLacksIt) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    struct Case {
        const char* name;
        uint32_t product;
        std::string permissions;
        HRESULT answer;
    };
    const std::vector<Case> cases = {
        {"offered and not installed", 21, "All", S_OK},
        {"installed already", 17, "All", S_FALSE},
        {"not offered for the system", 50, "All", S_FALSE},
        {"without INSTALL_PRODUCTS", 21, "BROWSE_NODES", S_FALSE},
        {"without BROWSE_NODES", 21, "INSTALL_PRODUCTS", S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            script.permissions = c.permissions;
        }
        PackageItem package(c.product);
        EXPECT_EQ(computer->OnQueryPaste(nullptr, &package), c.answer);
    }
    // A computer is a node too but does not provide a package's product number, so both the query
    // and the paste must turn it down.
    CComputerNode other(console->snapIn, 42, L"other", L"OTHER.TEST", false, false);
    EXPECT_EQ(computer->OnQueryPaste(nullptr, &other), S_FALSE) << "only a package counts";
    EXPECT_EQ(computer->OnPaste(nullptr, &other), S_FALSE);

    // The paste starts the product's set-up on this computer: its set-up
    // data are read for the package's product.
    std::string setupRequest;
    server.On("GetNodeSetupData", [&](const std::string& request) {
        std::lock_guard<std::mutex> lock(script.mutex);
        setupRequest = request;
        // The fault ends the set-up right after its first read. The test needs no more than that
        // request, which shows the node and the product.
        return FaultServer::Fault("Server", "no set-up data here", 1);
    });
    PackageItem package(21);
    // S_OK says that the paste was taken, although the set-up data could not be read.
    EXPECT_EQ(computer->OnPaste(nullptr, &package), S_OK);
    // Held to the end of the test, which is possible because nothing after it asks the server; it
    // is released before TearDown closes the console.
    std::lock_guard<std::mutex> lock(script.mutex);
    EXPECT_NE(setupRequest.find("<ulNodeID>" + std::to_string(kComputer) + "</ulNodeID>"), std::string::npos)
        << setupRequest;
    EXPECT_NE(setupRequest.find(">21<"), std::string::npos) << setupRequest;
}

// The product's own lists depend on the mode and on the computer's software query. The online flag
// must therefore be set before ViewKindFor and the selection, which both follow it.
TEST_F(ProductNodesTest, AProductNodeShowsTheViewOfTheModeAndTheAgentsState) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CProductNode* mail = computer->FindProduct(17);
    ASSERT_NE(mail, nullptr);
    const HSCOPEITEM mailItem = mail->GetScopeItem();
    struct Case {
        const char* name;
        uint32_t mode;
        bool online;
        std::vector<std::wstring> titles;
        std::vector<std::wstring> firstRow;
    };
    const std::vector<Case> cases = {
        {"versions", 0, true, {T(7149), T(7150), T(7151)}, {L"Agent service", L"8.1", L"core"}},
        {"live status", 1, true, {T(7515), T(7516), T(7517), T(7518)}, {L"scanner", T(7512), T(7521), L"slow"}},
        {"stored status", 1, false, {T(7515), T(7769), T(7770), T(7771)}, {L"scanner", T(7512), T(7521), L"slow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(script.mutex);
            script.online = c.online;
        }
        CProductNode::SetViewMode(c.mode);
        // Mode 1 has two forms: 1 while the computer is online and 6 while it is not. Other modes
        // in the table keep their own number, so mode 0 gives 0.
        EXPECT_EQ(mail->ViewKindFor(c.mode), c.mode == 1 && !c.online ? 6 : static_cast<int32_t>(c.mode));
        ASSERT_EQ(console->host.View(0).SelectScope(mailItem), S_OK);
        EXPECT_EQ(ColumnTitles(), c.titles);
        ASSERT_EQ(console->host.View(0).Results().size(), 2u);
        EXPECT_EQ(Row(0), c.firstRow);
    }
    // A status outside the tables shows no text; a module of a product
    // without images of its own shows image 31.
    EXPECT_EQ(Row(1), (std::vector<std::wstring>{L"updater", L"", L"", L""}));
    // The rows checked here are still those of the loop's last case, the stored status.
    EXPECT_EQ(console->host.View(0).Results()[0].image, 31);

    // Without an agent on the computer nothing shows in modes 0 and 1.
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // Without product 3 in the answer the computer has no agent. The node for 17 stays in the
        // tree, since no change was sent, but it has nothing to show.
        script.installed = {17};
    }
    CProductNode::SetViewMode(0);
    ASSERT_EQ(console->host.View(0).SelectScope(mailItem), S_OK);
    EXPECT_TRUE(console->host.View(0).Results().empty());
    EXPECT_EQ(mail->ViewKindFor(0), -1);
    // The same computer and product as mail, built directly with the flag that lets it show
    // without an agent. It gets view 0 where mail gets -1.
    CProductNode mayShow(console->snapIn, kComputer, 17, L"Mail guard", true, false);
    EXPECT_EQ(mayShow.ViewKindFor(0), 0) << "a product that may show without an agent";
    EXPECT_TRUE(console->services.boxes.empty());
}

TEST_F(ProductNodesTest, AProductNodesMenuAndCommands) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CProductNode* mail = computer->FindProduct(17);
    CProductNode* other = computer->FindProduct(99);
    ASSERT_NE(mail, nullptr);
    ASSERT_NE(other, nullptr);
    // Opened once so that the flags read below rest on the server's answer.
    console->host.View(0).ScopeMenu(mail->GetScopeItem());
    EXPECT_NE(MenuFlags(*mail, 32906) & kDisabled, 0);
    EXPECT_NE(MenuFlags(*mail, 32959) & kDisabled, 0);
    EXPECT_NE(MenuFlags(*mail, 32885) & kDisabled, 0) << "no pending operation";
    EXPECT_EQ(MenuFlags(*mail, 166) & kDisabled, 0) << "online with an agent";
    EXPECT_NE(MenuFlags(*mail, 32858) & kDisabled, 0) << "no report type";
    // SetUp has left the console in mode 0, so the command of that mode carries the check mark.
    EXPECT_NE(MenuFlags(*mail, CProductNode::CommandOfMode(0)) & MF_CHECKED, 0);
    // An unknown product offers nothing.
    for (long command : {166L, 188L, 32852L, 32916L, 32909L}) EXPECT_NE(MenuFlags(*other, command) & kDisabled, 0);

    // Reset of a product's error states covers every error of it.
    bool handled = false;
    EXPECT_EQ(mail->ProcessCommand(188, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("ResetErrorState:"), std::string::npos);
    EXPECT_NE(requests[0].find(">12<"), std::string::npos);
    EXPECT_NE(requests[0].find(">17<"), std::string::npos);
    // This is 0xFFFFFFFF in decimal, standing in the request for the error number beside node 12
    // and product 17.
    EXPECT_NE(requests[0].find(">4294967295<"), std::string::npos);

    // Refresh in mode 0 asks the server to send the computer again.
    CProductNode::SetViewMode(0);
    EXPECT_EQ(mail->OnRefresh(console->snapIn->Console()), S_OK);
    EXPECT_NE(Requests().back().find("GetComputerInfoAsync:"), std::string::npos);
    // Reports each box as a failure with its text, so a failing run says what the console
    // complained about.
    for (const auto& box : console->services.boxes) ADD_FAILURE() << WideToUtf8(box.text);
}

// Two kinds of change that must not be mixed up: kind 7 leaves the computer in the tree and has
// its view shown again, while kind 6 with a second id of 0 takes it out.
TEST_F(ProductNodesTest, ADeletionChangeReselectsAShownComputerAndARemovalTakesItOut) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    ASSERT_EQ(console->host.View(0).SelectScope(item), S_OK);
    // Selecting the computer may already have caused view changes, so the count is compared with
    // this value and not with zero.
    const int before = console->host.View(0).LastViewChange().count;
    CAsyncChangeRecord change;
    change.nodeId = kComputer;
    change.kind = 7;
    EXPECT_TRUE(computer->OnNodeChanged(change));
    EXPECT_GT(console->host.View(0).LastViewChange().count, before);
    EXPECT_EQ(console->host.View(0).LastViewChange().data, 2);

    change.kind = 6;
    change.secondId = 0;
    EXPECT_TRUE(computer->OnNodeRemoved(change));
    EXPECT_EQ(console->host.FindChild(console->root().GetRootGroupNode()->GetScopeItem(), L"pc-one"), 0u);
}

// Uses mode 5 for the computer's list and a product's list, then deletes through the view and
// through a multi-selection. The server never removes an operation itself, so a shrinking list
// shows what the console does after a successful call.
TEST_F(ProductNodesTest, PendingOperationsAreListedPerComputerOrProductAndDeletedAfterOneQuestion) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CHeadlessView& view = console->host.View(0);
    CProductNode::SetViewMode(5);

    // The computer lists the operations of every product.
    ASSERT_EQ(view.SelectScope(item), S_OK);
    EXPECT_EQ(ColumnTitles(), (std::vector<std::wstring>{T(7299), T(7300), T(7301), T(7302), T(7571)}));
    ASSERT_EQ(view.Results().size(), 2u);
    // The creation time 0 appears as text 7572. The other row's date is expected through the
    // console's own formatting function, so the check does not depend on the time zone or the date
    // format.
    EXPECT_EQ(Row(0), (std::vector<std::wstring>{L"pc-one", L"install", L"P17", L"r", T(7572)}));
    EXPECT_EQ(Row(1),
              (std::vector<std::wstring>{L"pc-one", L"configure", L"P3", L"r", SnapIn::FormatDateTime(1700000000)}));
    EXPECT_EQ(view.Results()[0].image, 19);

    // Deleting asks once; No sends nothing, Yes deletes it and the list
    // drops it.
    console->services.answer = IDNO;
    ASSERT_EQ(view.SelectResults({0}), S_OK);
    view.DeleteSelection();
    ASSERT_EQ(console->services.boxes.size(), 1u);
    EXPECT_EQ(console->services.boxes[0].text, T(MSG_DELETE_PENDING_OPERATION));
    EXPECT_TRUE(Requests().empty());
    console->services.answer = IDYES;
    // The No left both the row and its selection in place, so the same deletion can be repeated
    // with Yes.
    view.DeleteSelection();
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_NE(Requests()[0].find(">12<"), std::string::npos);
    EXPECT_NE(Requests()[0].find(">1<"), std::string::npos);
    // The script still holds both operations; the console has dropped the row by itself.
    ASSERT_EQ(view.Results().size(), 1u);
    EXPECT_EQ(view.ResultText(0, 1), L"configure");

    // A product lists only its own; in the computer's list a multi-selection is asked about once and each
    // operation is deleted by its own call.
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        // New numbers and a third operation, so that later requests cannot be taken for the
        // earlier ones. Products 17, 3 and 17 give the product's list two rows and the computer's
        // list three.
        script.pending =
            PendingOp(4, 17, "install", 0) + PendingOp(5, 3, "configure", 0) + PendingOp(6, 17, "remove", 0);
        script.requests.clear();
    }
    console->services.boxes.clear();
    ASSERT_EQ(view.SelectScope(computer->FindProduct(17)->GetScopeItem()), S_OK);
    ASSERT_EQ(view.Results().size(), 2u);
    EXPECT_EQ(view.ResultText(0, 1), L"install");
    EXPECT_EQ(view.ResultText(1, 1), L"remove");
    ASSERT_EQ(view.SelectScope(item), S_OK);
    ASSERT_EQ(view.Results().size(), 3u);
    // The walk stops at the first item that is no pending operation.
    const auto itemAt = [&](size_t index) { return reinterpret_cast<CBaseNodeItem*>(view.Results()[index].cookie); };
    // The order is operation 4, operation 6, the computer, operation 5. The walk deletes 4 and 6,
    // stops at the computer and never reaches 5, so two requests go out and the configure row
    // remains.
    const std::vector<CBaseNodeItem*> selection{itemAt(0), itemAt(2), computer, itemAt(1)};
    itemAt(0)->OnDeleteMulti(&view, selection);
    // One question for the whole selection; the answer is still the Yes set earlier.
    EXPECT_EQ(console->services.boxes.size(), 1u);
    const auto requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].find(">4<"), std::string::npos);
    EXPECT_NE(requests[1].find(">6<"), std::string::npos);
    ASSERT_EQ(view.Results().size(), 1u);
    EXPECT_EQ(view.ResultText(0, 1), L"configure");
}

// The dialog's runner is called inside the computer's own method. If the removal freed the node at
// once, that method would go on in a deleted object when the runner returns.
TEST_F(ProductNodesTest, AComputerRemovedWhileItsHostNameDialogRunsLivesUntilTheDialogEnds) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CRootGroupNode* group = console->root().GetRootGroupNode();
    bool alive = false;
    console::ComputerDialogs dialogs;
    dialogs.hostName = [&](const std::wstring&, const std::wstring&, std::wstring& hostName) {
        // The server's removal arrives while the dialog runs, and the group
        // takes in its children again meanwhile.
        CAsyncChangeRecord change;
        change.nodeId = kComputer;
        change.kind = 6;
        change.secondId = 0;
        EXPECT_TRUE(computer->OnNodeRemoved(change));
        group->LoadChildren(nullptr);
        // Reads from the removed node on purpose: it must still exist, know that it is removed and
        // keep its number. Reloading the group's children just before is part of the check, as
        // that would be another moment to drop it.
        alive = computer->IsRemoved() && computer->GetNodeId() == kComputer;
        hostName = L"LATE.TEST";
        // Accepts with a new name, so the absence of a request below is due to the removal and not
        // to a cancel.
        return true;
    };
    CComputerNode::SetDialogs(dialogs);
    EXPECT_EQ(computer->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
    EXPECT_TRUE(alive);
    EXPECT_TRUE(Requests().empty()) << "nothing is sent for a computer that went";
}

// The toolbar is attached when the computer is selected. Its buttons stand in the order of the
// modes, 0 to 5, and their states follow the same rules as the menu.
TEST_F(ProductNodesTest, TheViewToolbarFollowsTheStateAndSwitchesTheView) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CHeadlessView& view = console->host.View(0);
    ASSERT_EQ(view.SelectScope(item), S_OK);
    const auto toolbars = view.AttachedToolbars();
    ASSERT_EQ(toolbars.size(), 1u);
    const CHeadlessToolbar& toolbar = *toolbars[0];
    std::vector<int> commands;
    for (const auto& button : toolbar.Buttons()) commands.push_back(button.command);
    EXPECT_EQ(commands, (std::vector<int>{32852, 32916, 32909, 32797, 32816, 32885}));
    EXPECT_TRUE(toolbar.HasState(32852, ENABLED));
    EXPECT_TRUE(toolbar.HasState(32852, BUTTONPRESSED)) << "the current view";
    EXPECT_FALSE(toolbar.HasState(32885, ENABLED)) << "the computer is not busy";

    ASSERT_EQ(view.ClickToolbarButton(32816), S_OK);
    EXPECT_EQ(CComputerNode::GetCurrentView(), 4u);
    // Switching the view must not lose the selection, although the list is built anew.
    EXPECT_EQ(view.SelectedScope(), item);
    EXPECT_EQ(ColumnTitles().size(), 0u) << "no server-tasks list in this console yet";
    // Mode 4 has no list here, so the view has no columns and the status bar says why.
    EXPECT_EQ(view.StatusText(), FormatText(MSG_NOT_AVAILABLE_YET, {L"The server tasks list"}));
}

// The command's viewer stands in for a long-running window. The change arrives inside it and
// removes the very product whose command is running, so the node must last until the command
// returns.
TEST_F(ProductNodesTest, AProductRemovedWhileItsCommandRunsLivesUntilTheCommandEnds) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CProductNode* mail = computer->FindProduct(17);
    ASSERT_NE(mail, nullptr);
    const HSCOPEITEM mailItem = mail->GetScopeItem();
    uint32_t seenProduct = 0;
    bool removedMeanwhile = false;
    NodeViewMakers makers;
    makers.logFileViewer = [&](CManagementCenter*, uint32_t, const std::wstring&, uint32_t productId) {
        // The server's change takes the product away while its viewer runs.
        CAsyncChangeRecord change;
        change.nodeId = kComputer;
        change.kind = 2;
        change.state = 20000;
        change.data.AddChild(L"SoftwareIDs", L"3");
        computer->OnNodeChanged(change);
        // The computer no longer finds the product, yet the old pointer can still be read. Both
        // must hold at once: out of the list, but not freed.
        removedMeanwhile = computer->FindProduct(17) == nullptr && mail->IsRemovedNode();
        seenProduct = mail->GetProductId();
        (void)productId;
    };
    SetNodeViewMakers(makers);
    EXPECT_EQ(console->host.View(0).RunScopeCommand(mailItem, 166), S_OK);
    // The makers are not reset by TearDown, and this one captures the test's locals by reference,
    // so it has to be taken out before the test ends.
    SetNodeViewMakers({});
    EXPECT_TRUE(removedMeanwhile);
    EXPECT_EQ(seenProduct, 17u);
    EXPECT_EQ(ChildNames(item), std::vector<std::wstring>{L"Agent"});
}

// Sends the same content under four kinds and checks what each one takes. State, error level and
// product nodes change for all four; column 6 changes for 2, 4 and 28, and the host name in column
// 3 for 2 alone.
TEST_F(ProductNodesTest, EachKindOfChangeTakesItsPartsOfTheChange) {
    struct Case {
        int32_t kind;
        bool takesData;
        bool takesHostName;
    };
    const std::vector<Case> cases = {{2, true, true}, {4, true, false}, {28, true, false}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A console of its own for each kind.
        console.reset();
        // The old console is reset before this line because assigning the new one directly would
        // build it while the old one still existed.
        console = std::make_unique<TestConsole>();
        HSCOPEITEM item = 0;
        CComputerNode* computer = nullptr;
        ASSERT_TRUE(OpenComputer(item, computer));
        // The text before the change, so that below only the fact of a difference counts and not
        // the wording of the column.
        const std::wstring products = computer->GetResultPaneColInfo(6);
        CAsyncChangeRecord change;
        change.nodeId = kComputer;
        change.kind = c.kind;
        change.state = 20001;
        change.productId = 0xFFFFFFFF;
        change.data.AddChild(L"SoftwareIDs", L"3");
        change.data.AddChild(L"NodeInfoTagNetName", L"MOVED.TEST");
        change.data.AddChild(L"ErrorLeveL", L"1");
        change.data.AddChild(L"ProductID", L"4294967295");
        bool taken = false;
        // Each kind enters through the method that handles it; 4 and 28 share one.
        if (c.kind == 2) taken = computer->OnNodeChanged(change);
        if (c.kind == 3) taken = computer->OnNodeStatusUpdate(change);
        if (c.kind == 4 || c.kind == 28) taken = computer->OnNodeInfoUpdate(change);
        EXPECT_TRUE(taken);
        // Every kind takes the state, the errors and the product list.
        EXPECT_EQ(computer->StateIcon().GetState(), 20001);
        EXPECT_EQ(computer->StateIcon().GetErrorLevel(), 1);
        EXPECT_EQ(ChildNames(item), std::vector<std::wstring>{L"Agent"});
        // For kind 3 the nodes are reduced to the agent while this column keeps its old text, so
        // the two do not always move together.
        EXPECT_EQ(computer->GetResultPaneColInfo(6) != products, c.takesData);
        EXPECT_EQ(computer->GetResultPaneColInfo(3) == L"MOVED.TEST", c.takesHostName);
    }
}

// Here the computer goes while a product below it runs the command. Both have to last: the product
// because its method is still running, and the computer above it, since both are read after the
// removal.
TEST_F(ProductNodesTest, AComputerRemovedWhileOneOfItsProductsRunsACommandLivesUntilTheCommandEnds) {
    HSCOPEITEM item = 0;
    CComputerNode* computer = nullptr;
    ASSERT_TRUE(OpenComputer(item, computer));
    CProductNode* mail = computer->FindProduct(17);
    ASSERT_NE(mail, nullptr);
    CRootGroupNode* group = console->root().GetRootGroupNode();
    bool alive = false;
    NodeViewMakers makers;
    makers.logFileViewer = [&](CManagementCenter*, uint32_t, const std::wstring&, uint32_t) {
        CAsyncChangeRecord change;
        change.nodeId = kComputer;
        change.kind = 6;
        change.secondId = 0;
        EXPECT_TRUE(computer->OnNodeRemoved(change));
        group->LoadChildren(nullptr);
        // Checked after the group has taken in its children again, so neither the removal nor the
        // reload may have freed the two nodes.
        alive = computer->IsRemoved() && mail->GetProductId() == 17;
    };
    SetNodeViewMakers(makers);
    EXPECT_EQ(console->host.View(0).RunScopeCommand(mail->GetScopeItem(), 166), S_OK);
    SetNodeViewMakers({});
    EXPECT_TRUE(alive);
}

}  // namespace
