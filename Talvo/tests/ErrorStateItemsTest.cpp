// The error-state lists of a computer, its product node and a group take
// their entries from the item maker installed in the node view makers: the
// error-state node's, whose items show the entry's texts and the level's
// image.

#include "CComputerNode.h"
#include "CErrorStateNode.h"
#include "CGroupNode.h"
#include "CProductNode.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "FaultServer.h"
#include "ProductViewSupport.h"
#include "ScriptedLogin.h"
#include "SnapInUtilities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using console::CComputerNode;
using console::CGroupNode;
using console::CProductNode;

// The same id appears as the name of the computer's entry in the scripted children reply.
constexpr uint32_t kComputer = 12;
constexpr uint32_t kCreated = 1767225600;  // 2026-01-01 00:00:00 UTC

// The value goes in unescaped, so callers must pass text free of markup characters.
std::string Element(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

// Replies that carry a configuration tree hold it as Base64 text of a whole XML document,
// declaration included.
std::string Tree(const std::string& entries) {
    return FaultServer::Base64("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + entries + "</Config>");
}

// The package list travels as a byte array: each byte of the XML becomes one pchData element with
// its decimal value, so the leading "<?" turns into 60 and 63. The loop variable is unsigned so
// that no byte can come out negative. The name Agent given here to product 3 is what the second
// column must show.
std::string OnePackage() {
    const std::string xml = "<?xml version=\"1.0\"?><Config><Config Name=\"Software\"><Config Name=\"ID\">3</Config>"
                            "<Config Name=\"Name\">Agent</Config></Config></Config>";
    std::string body = "<CSoapDynamicByteArray>";
    for (unsigned char c : xml) body += Element("pchData", std::to_string(c));
    return body + "<ulError>0</ulError></CSoapDynamicByteArray>";
}

// Three entries of product 3 on the computer: an error, a warning with a
// line break and no creation time, and one of level none.
std::string Entries() {
    struct Entry {
        uint32_t id;
        const char* text;
        uint32_t level;
        uint32_t creation;
    };
    std::string body = "<CSoapNodeErrorStateInfoListResponse><return>";
    // The ids run 1, 2, 3 in list order, which lets the test expect errorId to be the row index
    // plus one. Level and creation time vary so that the rows cover three images and both forms of
    // the time column.
    for (const Entry& e : {Entry{1, "disk full", 1, kCreated}, Entry{2, "slow\r\nengine", 2, 0}, Entry{3, "ok", 0, 0}})
        body += "<list>" + Element("mcNodeName", "pc-one") + Element("muiErrorID", std::to_string(e.id)) +
                Element("muiProductID", "3") + Element("mcErrorString", e.text) +
                Element("meErrorLevel", std::to_string(e.level)) + Element("muiNodeID", std::to_string(kComputer)) +
                Element("mulErrorCreation", std::to_string(e.creation)) + "</list>";
    return body + "</return></CSoapNodeErrorStateInfoListResponse>";
}

// The installed maker handed on, with the lists it filled.
class CountingMaker : public IErrorStateItemMaker {
public:
    // Columns come from the real maker unchanged, so the lists look as they would without this
    // wrapper.
    bool InsertColumns(IConsole2* console) override { return CErrorStateNode::ItemMaker().InsertColumns(console); }
    bool MakeItems(CManagementCenter* snapIn, IConsole2* console, const std::vector<CErrorStateRecord>& records,
                   std::vector<std::unique_ptr<CHelperNode>>& shownItems, CHelperNode* parent) override {
        // One entry per call records which node asked. Comparing the whole vector with a single
        // node therefore checks both the asker and that the list was filled exactly once.
        parents.push_back(parent);
        return CErrorStateNode::ItemMaker().MakeItems(snapIn, console, records, shownItems, parent);
    }
    std::vector<CHelperNode*> parents;
};

struct ErrorStateItemsTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // View mode and current view are set through static functions, not on a node, so they can
        // be chosen here before any node exists. They make the product and group nodes list error
        // states when selected.
        CProductNode::SetViewMode(2);
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
        // The console files name the server's port, so they must be written before Open()
        // connects.
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        ScriptLogin(server);
        server.On("GetNodeInfo",
                  "<GetNodeInfoResponse><cSoapArray>" +
                      Tree("<Config Name=\"0\">Group<Config Name=\"NodeInfoTagName\">Test Root</Config></Config>") +
                      "</cSoapArray></GetNodeInfoResponse>");
        // The child entry has id 12 and software id 3, which ties the computer to the package list
        // and lets FindProduct(3) succeed after expansion.
        server.On("GetGroupNodeChildren",
                  "<GetGroupNodeChildrenResponse><cSoapArray>" +
                      Tree("<Config Name=\"12\">Computer<Config Name=\"NodeInfoTagName\">pc-one</Config>"
                           "<Config Name=\"NodeInfoTagNetName\">PC-ONE.TEST</Config><Config Name=\"NodeStatus\">20000"
                           "</Config><Config Name=\"NodeHasChildren\">False</Config><Config Name=\"SoftwareIDs\">3"
                           "</Config></Config>") +
                      "</cSoapArray></GetGroupNodeChildrenResponse>");
        server.On("GetAllSoftware", OnePackage());
        server.On("GetNodesSoftwareInfo", "<CSoftwareInfoResponse><return>" + Element("mpcSoftwareNodesUnion", "3") +
                                              Element("mpcSoftwareNodesIntersection", "3") +
                                              "<mbComputerOnline>true</mbComputerOnline><ulError>0</ulError>"
                                              "</return></CSoftwareInfoResponse>");
        server.On("GetNodesPermissions", "<GetNodesPermissionsResponse><cCurUserPermissions>All</cCurUserPermissions>"
                                         "</GetNodesPermissionsResponse>");
        // The same three entries are expected whichever of the three nodes is selected, so the
        // reply does not depend on the request.
        server.On("GetNodeErrorStateInfo", Entries());
        server.On("GetNodeProductErrors", "<GetNodeProductErrorsResponse></GetNodeProductErrorsResponse>");
        server.On("GetAutomaticUpdateModeNodeSettings",
                  "<AutomaticUpdateModeSettings><m-inherit>true</m-inherit><m-testModeActivated>false"
                  "</m-testModeActivated><m-useTestMode>false</m-useTestMode></AutomaticUpdateModeSettings>");
    }
    void TearDown() override {
        console.reset();
        // The makers and the view mode outlive a fixture, so both are put back for the next test.
        // The console and its nodes are already gone by then.
        SetNodeViewMakers({});
        CProductNode::SetViewMode(0);
    }

    // Logs in and expands the root group and its computer.
    ::testing::AssertionResult Open() {
        // Each step needs the one before: login yields the root group, expanding it brings the
        // computer into the scope tree, and expanding the computer brings its product node. The
        // returned assertion result names the step that failed.
        console = std::make_unique<TestConsole>();
        if (console->Connect(L"someone", L"pw") != S_OK) return ::testing::AssertionFailure() << "no login";
        group = console->root().GetRootGroupNode();
        if (!group || console->host.Expand(group->GetScopeItem()) != S_OK)
            return ::testing::AssertionFailure() << "the root group did not expand";
        computerItem = console->host.FindChild(group->GetScopeItem(), L"pc-one");
        const CHeadlessHost::ScopeItem* scope = console->host.Item(computerItem);
        // The cookie holds a CBaseNodeItem pointer as a plain number, so it must be cast back to
        // exactly that type first. The dynamic_cast then finds the derived node, or gives null if
        // the item is of another kind.
        computer = scope ? dynamic_cast<CComputerNode*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
        if (!computer || console->host.Expand(computerItem) != S_OK)
            return ::testing::AssertionFailure() << "no computer below the root group";
        product = computer->FindProduct(3);
        if (!product) return ::testing::AssertionFailure() << "no product node";
        // Boxes raised while opening do not count; the test reports those that come from selecting
        // nodes.
        console->services.boxes.clear();
        return ::testing::AssertionSuccess();
    }

    // The directory is declared before the registry variable, whose initializer builds a path from
    // it. Members are constructed in declaration order.
    CTestTempDir dir;
    FaultServer server;
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    std::unique_ptr<TestConsole> console;
    // These pointers do not own their nodes. Open() sets them, and they are no longer valid once
    // the console is reset.
    CRootGroupNode* group = nullptr;
    HSCOPEITEM computerItem = 0;
    CComputerNode* computer = nullptr;
    CProductNode* product = nullptr;
};

TEST_F(ErrorStateItemsTest, TheInstalledMakerIsTheErrorStateNodesAndKeepsTheOtherMakers) {
    NodeViewMakers makers;
    bool eventsMade = false;
    // Returns no view at all; the flag alone shows that this function was called after the
    // installation.
    makers.events = [&eventsMade](CManagementCenter*, uint32_t, CHelperNode*, uint32_t) {
        eventsMade = true;
        return std::unique_ptr<CResultView>();
    };
    SetNodeViewMakers(makers);
    InstallErrorStateItems();
    // Compares addresses, so it must be the error-state node's own maker object and not an equal
    // one.
    EXPECT_EQ(GetNodeViewMakers().errorStateItems, &CErrorStateNode::ItemMaker());
    // Stops the test here if the entry is empty, because the next line calls it.
    ASSERT_TRUE(GetNodeViewMakers().events);
    GetNodeViewMakers().events(nullptr, 0, nullptr, 0);
    EXPECT_TRUE(eventsMade) << "the events maker stays";
}

TEST_F(ErrorStateItemsTest, ComputerProductAndGroupListTheMakersItemsWithTheirTextsAndImages) {
    CountingMaker maker;
    NodeViewMakers makers;
    makers.errorStateItems = &maker;
    // The counting maker goes in before the console opens, so no list can be filled by another
    // one.
    SetNodeViewMakers(makers);
    ASSERT_TRUE(Open());
    CHeadlessView& view = console->host.View(0);
    // The image for level none has no constant here, so it is read from a temporary node built
    // with an empty record.
    const int32_t baseImage = CErrorStateNode(console->snapIn, {}, computer).ResultData().nImage;
    // The level texts follow the entries: level 1 gives 7456, level 2 gives 7455 and level 0 gives
    // 7454. A creation time of 0 shows text 7574 instead of a date, and the line break in
    // "slow\r\nengine" becomes a single space.
    const std::vector<std::vector<std::wstring>> rows = {
        {L"pc-one", L"Agent", L"disk full", FormatText(7456), SnapIn::FormatDateTime(kCreated)},
        {L"pc-one", L"Agent", L"slow engine", FormatText(7455), FormatText(7574)},
        {L"pc-one", L"Agent", L"ok", FormatText(7454), FormatText(7574)},
    };
    const std::vector<int32_t> images = {CErrorStateNode::kErrorImage, CErrorStateNode::kWarningImage, baseImage};
    struct Case {
        const char* name;
        HSCOPEITEM item;
        CHelperNode* node;
    };
    const std::vector<Case> cases = {
        {"computer", computerItem, computer},
        {"product", product->GetScopeItem(), product},
        {"group", group->GetScopeItem(), group},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the fill of the previous case, so the comparison below sees this selection
        // alone.
        maker.parents.clear();
        ASSERT_EQ(view.SelectScope(c.item), S_OK);
        EXPECT_EQ(maker.parents, std::vector<CHelperNode*>{c.node}) << "the installed maker filled the list";
        ASSERT_EQ(view.Columns().size(), 5u);
        EXPECT_EQ(view.Columns()[0].title, FormatText(7458));
        // The row count has to match before the loop uses the same index for rows, images and
        // results.
        ASSERT_EQ(view.Results().size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<std::wstring> cells;
            for (int column = 0; column < 5; ++column) cells.push_back(view.ResultText(i, column));
            EXPECT_EQ(cells, rows[i]) << "entry " << i;
            EXPECT_EQ(view.Results()[i].image, images[i]) << "entry " << i;
            auto* item = dynamic_cast<CErrorStateNode*>(reinterpret_cast<CBaseNodeItem*>(view.Results()[i].cookie));
            ASSERT_NE(item, nullptr) << "entry " << i;
            // The parent must be the node selected in this case, even though the entries
            // themselves name the computer in all three.
            EXPECT_EQ(item->GetParent(), c.node);
            EXPECT_EQ(item->Record().errorId, i + 1);
        }
    }
    // A box raised during the selections fails the test and puts its text in the report.
    for (const RecordedBox& box : console->services.boxes) ADD_FAILURE() << WideToUtf8(box.text);
}

}  // namespace
