// The group dialogs that talk to the server themselves, against the real
// server on the offscreen platform: the IP filter dialog checks each piece
// before it stores the text, and the search walks the matches one by one
// and selects each in the console tree.

#include "CComputerSearchDlg.h"
#include "CGroupFilterDlg.h"
#include "CGroupNode.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "GroupFaultConsole.h"
#include "DialogTestSupport.h"
#include "TalvosFixture.h"


#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

// The process id keeps test programs apart on the shared server, the counter keeps calls within
// one apart: the first call in process 4711 with "Searched" gives "Searched 4711-1".
std::wstring Unique(const std::wstring& base) {
    static std::atomic<int> counter{0};
    return base + L" " + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
}

// The server is shared by the tests, while each test gets a console of its own; the nodes a test
// creates on the server stay there until it deletes them.
struct GroupServerDialogsTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
        // Connect() can return before the asynchronous connection is up, hence the wait.
        ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
        console.services.boxes.clear();
    }
    CServerConnection& connection() { return *console.root().GetServerConnection(); }
    TalvosFixture& server = TalvosFixture::Get();
    TestConsole console;
};

// Addresses of this process's own (other test programs share the server).
std::wstring Net(int host) {
    // The caller appends the last number or range. In process 4711 Net(2) is "10.111.2.", as 4711
    // % 200 is 111; the remainders also keep both numbers below 255, so they are valid address
    // parts.
    return L"10." + std::to_wstring(::getpid() % 200) + L"." + std::to_wstring(host % 250) + L".";
}

struct FilterCase {
    const char* what;
    std::wstring typed;
    std::wstring refused;  // the piece refused before sending, else empty
    // False with an empty refused means that the text passes the dialog's own check and the server
    // turns it down.
    bool stored;
};

TEST_F(GroupServerDialogsTest, TheIpFilterDialogChecksEveryPieceBeforeItStoresTheText) {
    uint32_t group = 0, other = 0;
    ASSERT_TRUE(connection().InsertGroupNode(0, Unique(L"Filtered"), group));
    ASSERT_TRUE(connection().InsertGroupNode(0, Unique(L"Neighbour"), other));
    // Net(1) plus 20 falls inside this range of 1 to 50, so storing it for the first group must
    // fail.
    const std::wstring taken = Net(1) + L"1-50";
    ASSERT_TRUE(connection().SetGroupIPFilterString(other, taken));

    // The order matters: the first case stores a filter, so the refused ones after it start from a
    // text that is not empty, and the last case clears it.
    const FilterCase cases[] = {
        {"two pieces round an empty one", Net(2) + L"1,," + Net(2) + L"7", L"", true},
        {"a piece that is no filter", Net(3) + L"1,,x", L"x", false},
        {"a number above 255", Net(3) + L"1," + Net(3) + L"300", Net(3) + L"300", false},
        {"a reversed range", Net(3) + L"20-10", Net(3) + L"20-10", false},
        {"another group's addresses", Net(1) + L"20", L"", false},
        {"empty: no filter", L"", L"", true},
    };
    std::wstring expected = L"";
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring before;
        // Read from the server, not from the dialog, so the comparison below shows what was really
        // stored.
        ASSERT_TRUE(connection().GetGroupIPFilterString(group, before));
        CGroupFilterDlg dialog(connection(), group);
        dialog.show();
        auto* edit = Control<QLineEdit>(dialog, "270");
        EXPECT_EQ(edit->text().toStdWString(), before) << "opens with the stored text";
        edit->setText(QString::fromStdWString(c.typed));
        console.services.boxes.clear();
        Control<QPushButton>(dialog, "1")->click();
        std::wstring after;
        ASSERT_TRUE(connection().GetGroupIPFilterString(group, after));
        if (c.stored) {
            EXPECT_EQ(dialog.result(), 1);
            EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
            // The server keeps the filters without the empty pieces.
            std::wstring joined = c.typed;
            // Erases one comma per round until no pair is left: "a,,b" becomes "a,b" in one round,
            // "a,,,b" in two. The empty text passes through unchanged.
            for (size_t at; (at = joined.find(L",,")) != std::wstring::npos;) joined.erase(at, 1);
            EXPECT_EQ(after, joined);
            continue;
        }
        EXPECT_TRUE(dialog.isVisible()) << "stays open";
        EXPECT_EQ(after, before) << "nothing stored";
        // An ASSERT because boxes[0] is read below.
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_EQ(dialog.focusWidget(), edit);
        if (!c.refused.empty()) {
            EXPECT_EQ(console.services.boxes[0].text, FormatText(7708, {c.refused}));
            EXPECT_EQ(console.services.boxes[0].caption, FormatText(7020));
            // Exactly the refused piece is selected, not the whole text, so the user can type over
            // it.
            EXPECT_EQ(edit->selectedText().toStdWString(), c.refused);
        } else {
            // The server's refusal; the caret goes to the end.
            EXPECT_FALSE(edit->hasSelectedText());
            EXPECT_EQ(edit->cursorPosition(), edit->text().size());
        }
    }

    // Frees the addresses: Net() gives the same ones to a later process with the same remainder.
    ASSERT_TRUE(connection().DeleteNode(group));
    ASSERT_TRUE(connection().DeleteNode(other));
}

TEST_F(GroupServerDialogsTest, EachSearchGoesOnAfterTheLastMatchAndSelectsIt) {
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    console.host.Expand(rootGroup->GetScopeItem());
    const std::wstring name = Unique(L"Searched");
    uint32_t group = 0, inner = 0, first = 0, second = 0;
    ASSERT_TRUE(connection().InsertGroupNode(0, name, group));
    // The second computer lies one group deeper, so reaching it means opening a group on the way.
    ASSERT_TRUE(connection().InsertGroupNode(group, L"inner " + name, inner));
    const std::wstring stem = L"desk" + std::to_wstring(::getpid());
    ASSERT_TRUE(connection().InsertComputerNode(group, stem + L"-a", stem + L"-a.example.test", first));
    ASSERT_TRUE(connection().InsertComputerNode(inner, stem + L"-b", stem + L"-b.example.test", second));
    // InsertGroupNode changes the server alone; the node shows up in this console when the change
    // arrives.
    ASSERT_TRUE(
        console.services.PumpUntil([&] { return console.root().GetClientManager().FindReal(group) != nullptr; }));
    auto* groupNode = dynamic_cast<console::CGroupNode*>(console.root().GetClientManager().FindReal(group));
    ASSERT_NE(groupNode, nullptr);

    CComputerSearchDlg dialog(connection(), *groupNode);
    dialog.show();
    Control<QLineEdit>(dialog, "270")->setText(QString::fromStdWString(stem + L"-*"));
    CHeadlessView& view = console.host.View(0);
    // A set, because the order in which the server gives the two matches is not fixed here.
    std::set<uint32_t> found;
    for (int click = 0; click < 2; ++click) {
        Control<QPushButton>(dialog, "471")->click();
        // The dialog carries the last match from click to click, so both searches must go through
        // the same instance.
        const auto matched = static_cast<uint32_t>(dialog.GetLastFound());
        EXPECT_TRUE(matched == first || matched == second) << matched;
        found.insert(matched);
        // The match is selected in the tree, its groups expanded on the way.
        auto* node = dynamic_cast<CBaseNodeItem*>(console.root().GetClientManager().FindReal(matched));
        // Null if the groups above the match had not been loaded into the console.
        ASSERT_NE(node, nullptr) << click;
        const CHeadlessHost::ScopeItem* selected = console.host.Item(view.SelectedScope());
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(reinterpret_cast<CBaseNodeItem*>(selected->cookie), node);
    }
    EXPECT_EQ(found, (std::set<uint32_t>{first, second})) << "one after the other";
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);

    // No further match: the last one stays.
    const int32_t last = dialog.GetLastFound();
    Control<QPushButton>(dialog, "471")->click();
    EXPECT_EQ(dialog.GetLastFound(), last);
    ASSERT_TRUE(connection().DeleteNode(group));
}

// Matches the user may not browse are passed over.
TEST_F(GroupServerDialogsTest, TheSearchPassesOverMatchesTheUserMayNotBrowse) {
    const std::wstring login = L"search-restricted";
    uint32_t group = 0, open = 0, closed = 0, visible = 0, hidden = 0;
    const std::wstring stem = L"hid" + std::to_wstring(::getpid());
    {
        UserAccountRecord account;
        account.name = login;
        account.permissions.FromString(L"SHOW_EVENTS");
        ASSERT_TRUE(connection().AddUserAccount(account, L"search-secret"));
        ASSERT_TRUE(connection().InsertGroupNode(0, Unique(L"Rights"), group));
        ASSERT_TRUE(connection().InsertGroupNode(group, L"closed", closed));
        ASSERT_TRUE(connection().InsertGroupNode(group, L"open", open));
        ASSERT_TRUE(connection().InsertComputerNode(closed, stem + L"-1", stem + L"-1.example.test", hidden));
        ASSERT_TRUE(connection().InsertComputerNode(open, stem + L"-2", stem + L"-2.example.test", visible));
        // These permissions hide the first match from the account; the group open is left as it
        // is, so its computer stays visible.
        ASSERT_TRUE(connection().SetNodeUserPermissions(closed, {{0xFFFFFFFF, L""}}, false));
    }
    TestConsole restricted;
    ASSERT_EQ(restricted.Connect(login, L"search-secret"), S_OK);
    // From here two consoles are at work: connection() is still the administrator's and builds and
    // deletes the nodes, own is the restricted user's and does the search.
    CServerConnection& own = *restricted.root().GetServerConnection();
    CRootGroupNode* rootGroup = restricted.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    restricted.host.Expand(rootGroup->GetScopeItem());
    auto* groupNode = dynamic_cast<console::CGroupNode*>(restricted.root().GetClientManager().FindReal(group));
    ASSERT_NE(groupNode, nullptr);

    CComputerSearchDlg dialog(own, *groupNode);
    dialog.show();
    Control<QLineEdit>(dialog, "270")->setText(QString::fromStdWString(stem + L"-*"));
    // Whichever comes first, the one click ends on the browsable match.
    Control<QPushButton>(dialog, "471")->click();
    // The id in hidden would mean that the search stopped at a match it cannot show.
    EXPECT_EQ(static_cast<uint32_t>(dialog.GetLastFound()), visible);
    const CHeadlessHost::ScopeItem* selected = restricted.host.Item(restricted.host.View(0).SelectedScope());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(reinterpret_cast<CBaseNodeItem*>(selected->cookie),
              dynamic_cast<CBaseNodeItem*>(restricted.root().GetClientManager().FindReal(visible)));
    ASSERT_TRUE(connection().DeleteNode(group));
}

// A filter the server cannot give: only Cancel is left.
TEST(GroupFilterDialogTest, AFilterThatCannotBeReadLeavesOnlyCancel) {
    DialogTestApp();
    LoadTestCatalogue();
    GroupFaultConsole fault;
    // The answer to reading is a fault, so the dialog starts without knowing what is stored.
    fault.server.On("GetGroupIPFilterString", FaultServer::Fault("Server", "The filters are not readable.", -1));
    ASSERT_TRUE(fault.Connect());
    TestConsole& console = *fault.console;
    FaultServer& server = fault.server;

    CGroupFilterDlg dialog(*console.root().GetServerConnection(), 1000);
    // Already disabled after construction, before any show(): the constructor does the reading.
    EXPECT_FALSE(Control<QPushButton>(dialog, "1")->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(dialog, "270")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(dialog, "2")->isEnabled());
    EXPECT_EQ(console.services.boxes.size(), 1u) << "the connection said why";
    // Called directly because the button is disabled; a path past the button must not send the
    // empty field over the stored filter.
    dialog.accept();
    const std::vector<std::string> received = server.Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "SetGroupIPFilterString"), 0);
}

}  // namespace
