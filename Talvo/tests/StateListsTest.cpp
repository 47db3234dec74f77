// The error-state and pending-operation lists of a node: their columns and
// texts, the log command's availability, the resets and deletions with one
// question for a multi-selection, and the list following a deletion. The
// entries come from the test's server (the real server keeps error states
// and pending operations only for computers whose agents report or fail);
// the empty lists and the deletion of an operation it does not hold come
// from the real server.

#include "CComputerNode.h"
#include "CErrorStateNode.h"
#include "CErrorStateView.h"
#include "CPendingOpNode.h"
#include "ConsoleHarness.h"
#include "ScriptedConsole.h"
#include "MultiSelection.h"
#include "ShowLogFile.h"
#include "SnapInUtilities.h"
#include "StateListMessageIds.h"
#include "TalvosFixture.h"

#include "mmc/CHeadlessMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using console::CComputerNode;

// The repository's package list with one package (id 3).
std::string OnePackage() {
    const std::string xml = "<?xml version=\"1.0\"?><Config><Config Name=\"Software\"><Config Name=\"ID\">3</Config>"
                            "<Config Name=\"Name\">Agent</Config></Config></Config>";
    std::string body = "<CSoapDynamicByteArray>";
    for (unsigned char c : xml) body += Element("pchData", std::to_string(c));
    return body + "<ulError>0</ulError></CSoapDynamicByteArray>";
}

std::string SoftwareInfo(bool online, const std::vector<uint32_t>& products) {
    std::string body = "<CSoftwareInfoResponse><return>";
    for (uint32_t id : products) body += Element("mpcSoftwareNodesUnion", std::to_string(id));
    return body + Element("mbComputerOnline", online ? "true" : "false") + "<ulError>0</ulError></return>" +
           "</CSoftwareInfoResponse>";
}

// The view as a new show finds it: no items, no columns.
void Empty(CHeadlessView& view) {
    view.DeleteAllRsltItems();
    while (!view.Columns().empty()) view.DeleteColumn(0);
}

std::vector<std::wstring> Row(CHeadlessView& view, size_t index) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < 5; ++column) cells.push_back(view.ResultText(index, column));
    return cells;
}

struct StateListsTest : ::testing::Test {
    void SetUp() override { LoadTestCatalogue(); }
    void TearDown() override { SetShowLogFileRunner({}); }
};

TEST_F(StateListsTest, ErrorStateEntriesShowTheirColumnsAndImages) {
    ScriptedConsole scripted;
    ASSERT_TRUE(scripted.connected);
    const uint32_t created = 1767225600;  // 2026-01-01 00:00:00 UTC
    struct Case {
        CErrorStateRecord record;
        std::wstring product, message, status, creation;
        int32_t image;  // -1: the item's base image
    };
    const std::vector<Case> cases = {
        {{1, 3, L"Disk full", 1, created, L"alpha", 11},
         L"Agent",
         L"Disk full",
         FormatText(7456),
         SnapIn::FormatDateTime(created),
         CErrorStateNode::kErrorImage},
        {{2, 77, L"first\r\nsecond\nthird", 2, 0, L"beta", 12},
         FormatText(2503, {L"77"}),
         L"first second third",
         FormatText(7455),
         FormatText(7574),
         CErrorStateNode::kWarningImage},
        {{3, 0xFFFFFFFF, L"all", 0, created, L"gamma", 13},
         FormatText(7694),
         L"all",
         FormatText(7454),
         SnapIn::FormatDateTime(created),
         -1},
        {{4, 3, L"\"Server error\";[7019]", 3, 0, L"delta", 14},
         L"Agent",
         FormatText(7019),
         FormatText(7990),
         FormatText(7574),
         -1},
        {{5, 3, L"x", 9, 0, L"epsilon", 15}, L"Agent", L"x", FormatText(7498), FormatText(7574), -1},
    };
    std::vector<CErrorStateRecord> records;
    for (const Case& c : cases) records.push_back(c.record);
    scripted.server.On("GetNodeErrorStateInfo", ErrorStates(records));
    scripted.server.On("GetAllSoftware", OnePackage());

    CStaticNode& root = scripted.console->root();
    CErrorStateView list(scripted.console->snapIn, 11, &root, 0xFFFFFFFF);
    CHeadlessView& view = scripted.view();
    Empty(view);
    ASSERT_TRUE(list.InsertColumns(&view));
    ASSERT_EQ(view.Columns().size(), 5u);
    const int widths[] = {182, 175, 205, 113, 133};
    const uint32_t titles[] = {7458, 7459, 7461, 7460, 7573};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(view.Columns()[i].width, widths[i]);
        EXPECT_EQ(view.Columns()[i].title, FormatText(titles[i]));
    }
    ASSERT_TRUE(list.Fill(&view));
    ASSERT_EQ(view.Results().size(), cases.size());
    const int32_t baseImage = CErrorStateNode(scripted.console->snapIn, {}, &root).ResultData().nImage;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(Row(view, i),
                  (std::vector<std::wstring>{c.record.nodeName, c.product, c.message, c.status, c.creation}))
            << "entry " << i;
        EXPECT_EQ(view.Results()[i].image, c.image == -1 ? baseImage : c.image) << "entry " << i;
    }
    // The package list is read once for all entries.
    EXPECT_EQ(scripted.Count("GetAllSoftware"), 1u);
    EXPECT_TRUE(scripted.console->services.boxes.empty());
}

TEST_F(StateListsTest, TheLogCommandNeedsTheComputerOnlineWithTheProduct) {
    ScriptedConsole scripted;
    ASSERT_TRUE(scripted.connected);
    scripted.server.On("GetNodeErrorStateInfo",
                       ErrorStates({{1, 3, L"a", 1, 0, L"alpha", 11}, {2, 3, L"b", 1, 0, L"alpha", 11}}));
    scripted.server.On("GetAllSoftware", OnePackage());
    CStaticNode& root = scripted.console->root();
    CErrorStateView list(scripted.console->snapIn, 11, &root, 0xFFFFFFFF);
    CHeadlessView& view = scripted.view();
    Empty(view);
    ASSERT_TRUE(list.InsertColumns(&view));
    ASSERT_TRUE(list.Fill(&view));
    ASSERT_EQ(view.Results().size(), 2u);

    struct Case {
        const char* what;
        std::string answer;
        bool enabled;
    };
    const Case cases[] = {
        {"online with the product", SoftwareInfo(true, {5, 3}), true},
        {"offline", SoftwareInfo(false, {3}), false},
        {"online without the product", SoftwareInfo(true, {5}), false},
        {"the query refused", FaultServer::Fault("Server", "no such node", 1), false},
    };
    for (const Case& c : cases) {
        scripted.server.On("GetNodesSoftwareInfo", c.answer);
        ASSERT_EQ(view.SelectResults({0}), S_OK);
        const CHeadlessMenu menu = view.SelectionMenu();
        const auto entry = std::find_if(menu.Entries().begin(), menu.Entries().end(),
                                        [](const auto& e) { return e.commandId == CErrorStateNode::kShowLogCommand; });
        ASSERT_NE(entry, menu.Entries().end()) << c.what;
        EXPECT_EQ((entry->flags & (MF_GRAYED | MF_DISABLED)) == 0, c.enabled) << c.what;
    }
    // A multi-selection disables the command without asking the server.
    scripted.server.On("GetNodesSoftwareInfo", SoftwareInfo(true, {3}));
    const size_t asked = scripted.Count("GetNodesSoftwareInfo");
    ASSERT_TRUE(SUCCEEDED(view.SelectResults({0, 1})));
    const CHeadlessMenu multiMenu = view.SelectionMenu();
    for (const auto& entry : multiMenu.Entries()) EXPECT_NE(entry.flags & MF_GRAYED, 0) << entry.commandId;
    EXPECT_EQ(scripted.Count("GetNodesSoftwareInfo"), asked);

    // The command opens the viewer for the entry's computer and product.
    struct Opened {
        uint32_t node = 0, product = 0;
        std::wstring name;
        int count = 0;
    } opened;
    SetShowLogFileRunner([&](CStaticNode&, uint32_t node, const std::wstring& name, uint32_t product) {
        opened = {node, product, name, opened.count + 1};
    });
    ASSERT_EQ(view.SelectResults({1}), S_OK);
    EXPECT_EQ(view.RunSelectionCommand(CErrorStateNode::kShowLogCommand), S_OK);
    EXPECT_EQ(opened.count, 1);
    EXPECT_EQ(opened.node, 11u);
    EXPECT_EQ(opened.product, 3u);
    EXPECT_EQ(opened.name, L"alpha");
    // A console without the viewer says so.
    SetShowLogFileRunner({});
    scripted.console->services.boxes.clear();
    view.RunSelectionCommand(CErrorStateNode::kShowLogCommand);
    ASSERT_EQ(scripted.console->services.boxes.size(), 1u);
    EXPECT_EQ(scripted.console->services.boxes[0].text, FormatText(7991));
}

TEST_F(StateListsTest, ResetAsksOnceAndSendsEverySelectedEntry) {
    ScriptedConsole scripted;
    ASSERT_TRUE(scripted.connected);
    scripted.server.On("GetNodeErrorStateInfo", ErrorStates({{101, 3, L"a", 1, 0, L"alpha", 11},
                                                             {102, 4, L"b", 2, 0, L"beta", 12},
                                                             {103, 5, L"c", 1, 0, L"gamma", 13}}));
    std::vector<std::string> resets;
    scripted.server.On("ResetErrorState", [&](const std::string& request) {
        resets.push_back(request);
        // The second reset is refused; the third still goes.
        return resets.size() == 2 ? FaultServer::Fault("Server", "refused", 1) : std::string("<empty/>");
    });
    CStaticNode& root = scripted.console->root();
    CErrorStateView list(scripted.console->snapIn, 11, &root, 0xFFFFFFFF);
    CHeadlessView& view = scripted.view();
    Empty(view);
    ASSERT_TRUE(list.InsertColumns(&view));
    ASSERT_TRUE(list.Fill(&view));
    ASSERT_EQ(view.Results().size(), 3u);
    TestServices& services = scripted.console->services;

    // No sends nothing.
    services.answer = IDNO;
    ASSERT_EQ(view.SelectResults({0}), S_OK);
    view.DeleteSelection();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7462));
    EXPECT_EQ(services.boxes[0].caption, FormatText(7018));
    EXPECT_TRUE(resets.empty());

    services.answer = IDYES;
    services.boxes.clear();
    view.DeleteSelection();
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_NE(resets[0].find("<ulNodeID>11</ulNodeID>"), std::string::npos) << resets[0];
    EXPECT_NE(resets[0].find("<ulProductID>3</ulProductID>"), std::string::npos);
    EXPECT_NE(resets[0].find("<ulErrorID>101</ulErrorID>"), std::string::npos);
    // The list changes only through the server's notices.
    EXPECT_EQ(view.Results().size(), 3u);

    resets.clear();
    services.boxes.clear();
    ASSERT_TRUE(SUCCEEDED(view.SelectResults({0, 1, 2})));
    view.DeleteSelection();
    // One question (the refusal of the second reset shows its own box).
    ASSERT_GE(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7568));
    EXPECT_EQ(std::count_if(services.boxes.begin(), services.boxes.end(),
                            [](const RecordedBox& box) { return box.caption == FormatText(7018); }),
              1);
    ASSERT_EQ(resets.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(resets[i].find("<ulErrorID>" + std::to_string(101 + i) + "</ulErrorID>"), std::string::npos);
}

// The index under which a test adds a view of its own (the computer node
// registers its own views under 0 to 5).
constexpr uint32_t kTestView = 99;

// A computer node showing the pending operations of the test's server.
struct PendingList {
    explicit PendingList(ScriptedConsole& scripted, uint32_t productFilter = CPendingOpsView::kAllProducts)
        : computer(scripted.console->snapIn, 11, L"alpha", L"ALPHA", false, false) {
        auto owned = std::make_unique<CPendingOpsView>(scripted.console->snapIn, 11, &computer, productFilter);
        view = owned.get();
        computer.GetViewManager().Register(kTestView, std::move(owned));
    }
    CComputerNode computer;
    CPendingOpsView* view = nullptr;
};

TEST_F(StateListsTest, PendingOperationsFollowTheProductFilter) {
    ScriptedConsole scripted;
    ASSERT_TRUE(scripted.connected);
    const uint32_t created = 1767225600;
    scripted.server.On("GetAllPendingOps",
                       PendingOps({{1, 3, L"ALPHA", L"Config", L"Agent", L"waits", L"alpha", 11, created},
                                   {2, 5, L"BETA", L"Install", L"Guard", L"", L"beta", 12, 0}}));
    CHeadlessView& view = scripted.view();
    struct Case {
        uint32_t filter;
        std::vector<std::vector<std::wstring>> rows;
    };
    const Case cases[] = {
        {CPendingOpsView::kAllProducts,
         {{L"alpha", L"Config", L"Agent", L"waits", SnapIn::FormatDateTime(created)},
          {L"beta", L"Install", L"Guard", L"", FormatText(7572)}}},
        {5, {{L"beta", L"Install", L"Guard", L"", FormatText(7572)}}},
        {9, {}},
    };
    for (const Case& c : cases) {
        Empty(view);
        PendingList list(scripted, c.filter);
        ASSERT_TRUE(list.computer.GetViewManager().ShowView(kTestView, &view));
        ASSERT_EQ(view.Columns().size(), 5u);
        const uint32_t titles[] = {7299, 7300, 7301, 7302, 7571};
        const int widths[] = {152, 106, 101, 135, 133};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(view.Columns()[i].title, FormatText(titles[i]));
            EXPECT_EQ(view.Columns()[i].width, widths[i]);
        }
        ASSERT_EQ(view.Results().size(), c.rows.size()) << "filter " << c.filter;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(Row(view, i), c.rows[i]);
            EXPECT_EQ(view.Results()[i].image, CPendingOpNode::kImage);
        }
        list.computer.GetViewManager().ClearCurrentView(&view);
    }
    // The request names the view's node (a group's covers its computers).
    EXPECT_EQ(scripted.Count("GetAllPendingOps"), 3u);
}

TEST_F(StateListsTest, DeletedPendingOperationsLeaveTheListAfterOneQuestion) {
    ScriptedConsole scripted;
    ASSERT_TRUE(scripted.connected);
    scripted.server.On("GetAllPendingOps", PendingOps({{21, 3, L"A", L"Config", L"Agent", L"", L"alpha", 11, 0},
                                                       {22, 3, L"A", L"Command", L"Agent", L"", L"alpha", 11, 0},
                                                       {23, 3, L"A", L"Install", L"Agent", L"", L"alpha", 11, 0},
                                                       {24, 3, L"A", L"Remove", L"Agent", L"", L"alpha", 11, 0}}));
    std::vector<std::string> deletes;
    scripted.server.On("DeletePendingOp", [&](const std::string& request) {
        deletes.push_back(request);
        return request.find("<ulPendingOpID>22<") != std::string::npos ? FaultServer::Fault("Server", "refused", 1)
                                                                       : std::string("<empty/>");
    });
    PendingList list(scripted);
    CHeadlessView& view = scripted.view();
    Empty(view);
    ASSERT_TRUE(list.computer.GetViewManager().ShowView(kTestView, &view));
    ASSERT_EQ(view.Results().size(), 4u);
    TestServices& services = scripted.console->services;

    services.answer = IDNO;
    ASSERT_EQ(view.SelectResults({0}), S_OK);
    view.DeleteSelection();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(7303));
    EXPECT_TRUE(deletes.empty());
    EXPECT_EQ(view.Results().size(), 4u);

    // Yes: the server deletes it and the list lets it go (data 5).
    services.answer = IDYES;
    view.DeleteSelection();
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes[0].find("<ulNodeID>11</ulNodeID>"), std::string::npos) << deletes[0];
    EXPECT_NE(deletes[0].find("<ulPendingOpID>21</ulPendingOpID>"), std::string::npos);
    EXPECT_EQ(view.LastViewChange().data, CPendingOpNode::kRemovedUpdate);
    ASSERT_EQ(view.Results().size(), 3u);
    EXPECT_EQ(view.ResultText(0, 1), L"Command");

    // Three at once: one question; the refused one stays.
    services.boxes.clear();
    ASSERT_TRUE(SUCCEEDED(view.SelectResults({0, 1, 2})));
    view.DeleteSelection();
    EXPECT_EQ(std::count_if(services.boxes.begin(), services.boxes.end(),
                            [](const RecordedBox& box) { return box.text == FormatText(7303); }),
              1);
    EXPECT_EQ(deletes.size(), 4u);
    ASSERT_EQ(view.Results().size(), 1u);
    EXPECT_EQ(view.ResultText(0, 1), L"Command");
    EXPECT_EQ(list.view->Items().size(), 1u);
}

TEST_F(StateListsTest, TheRealServerListsNothingForANewComputer) {
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", L"console-test-secret"), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    uint32_t group = 0, computer = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"State lists " + std::to_wstring(::getpid()), group));
    ASSERT_TRUE(connection.InsertComputerNode(group, L"lonely", L"LONELY.EXAMPLE.TEST", computer));
    CHeadlessView& view = console.host.View(0);
    Empty(view);

    CErrorStateView errors(console.snapIn, computer, &console.root(), 0xFFFFFFFF);
    ASSERT_TRUE(errors.InsertColumns(&view));
    ASSERT_TRUE(errors.Fill(&view));
    EXPECT_TRUE(view.Results().empty());
    Empty(view);

    console::CComputerNode node(console.snapIn, computer, L"lonely", L"LONELY.EXAMPLE.TEST", false, false);
    auto owned = std::make_unique<CPendingOpsView>(console.snapIn, computer, &node, CPendingOpsView::kAllProducts);
    CPendingOpsView* pending = owned.get();
    node.GetViewManager().Register(kTestView, std::move(owned));
    ASSERT_TRUE(node.GetViewManager().ShowView(kTestView, &view));
    EXPECT_TRUE(view.Results().empty());
    for (const auto& box : console.services.boxes) ADD_FAILURE() << WideToUtf8(box.text);

    // The server holds no such operation and says it is gone: the views are
    // told, and none lists it.
    CPendingOpNode unknown(console.snapIn, computer, &console.root(),
                           {999999, 3, L"LONELY", L"Config", L"", L"", L"lonely", computer, 0}, &node);
    console.services.answer = IDYES;
    const int changes = view.LastViewChange().count;
    unknown.OnDelete(&view);
    EXPECT_EQ(view.LastViewChange().count, changes + 1);
    EXPECT_EQ(view.LastViewChange().data, CPendingOpNode::kRemovedUpdate);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(7303));
    EXPECT_TRUE(pending->Items().empty());
    EXPECT_TRUE(connection.DeleteNode(group));
}

TEST_F(StateListsTest, EveryMessageOfTheListsHasAText) {
    for (uint32_t id : kStateListMessageIds) EXPECT_FALSE(FormatText(id, {L"1"}).empty()) << "no text for " << id;
}

}  // namespace
