// The event lists: the texts of one event, the events node against the real
// server and its real event manager (events sent through Evhost:sendReport),
// its filters, deletion, removal of all events and the jump to the computer,
// a computer's events view, and the details dialog stepping through a list.

#include "CComputerNode.h"
#include "CEventNode.h"
#include "CEventsNode.h"
#include "CEventsView.h"
#include "CProductNode.h"
#include "CFilterStringDlg.h"
#include "EnterpriseEvhost.h"
#include "CRootGroupNode.h"
#include "CShowEventDialog.h"
#include "CSnapInDataObject.h"
#include "ConsoleHarness.h"
#include "EventUserDialogs.h"
#include "EvhostTestWire.h"
#include "MultiSelection.h"
#include "ProductViewSupport.h"
#include "SnapInUtilities.h"
#include "TalvosFixture.h"

#include "mmc/CHeadlessMenu.h"

#include "DialogTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <utility>

namespace {

// MakeAccount logs in as Administrator with this password, just to create accounts. The tests then
// log in with those accounts, so the rights in force are the ones each test names.
const std::wstring kAdminPassword = L"console-test-secret";

// Builds a record in memory, with no server involved. The computer's name is derived from the id,
// so id 103 shows as "pc-103", which the dialog tests rely on to tell which event is shown.
CEventRecord Event(uint32_t id, uint32_t level, const std::wstring& message = L"m") {
    CEventRecord record;
    record.eventId = id;
    record.level = level;
    record.message = message;
    record.productName = L"Scanner";
    record.actorName = L"Guard";
    record.entity.displayName = L"pc-" + std::to_wstring(id);
    record.issueTime = 1700000000;
    return record;
}

// ---- the texts of one event ----------------------------------------------------------------

TEST(EventTexts, LevelsGiveTheirTextAndImage) {
    LoadTestCatalogue();
    struct Case {
        uint32_t level;
        uint32_t message;
        int32_t image;
    };
    // Levels 3, 6 and 0xFFFFFFFF share text 7016 and image 25, the answer for a level with no text
    // of its own. Levels 0, 4 and 5 have their own texts but the same image 25; just 1 and 2 have
    // images apart, 26 and 27.
    const Case cases[] = {{0, 7000, 25}, {1, 7002, 26}, {2, 7003, 27}, {3, 7016, 25},
                          {4, 7650, 25}, {5, 7001, 25}, {6, 7016, 25}, {0xFFFFFFFF, 7016, 25}};
    for (const Case& c : cases) {
        // Neither a snap-in nor an owning events node is needed to compute an event's texts and
        // image, so both are null here.
        CEventNode node(nullptr, Event(1, c.level), nullptr);
        EXPECT_EQ(node.GetResultPaneColInfo(1), FormatText(c.message)) << c.level;
        EXPECT_EQ(node.ResultData().nImage, c.image) << c.level;
    }
}

// What stands before the first quote is kept as it is. From the quote on, the bracketed number
// decides: a number in the catalogue gives the translation, an unknown one gives the quoted text
// without its quotes and number. So Scan: "As stored";[99999] is shown as Scan: As stored.
TEST(EventTexts, AQuotedMessageIsTranslatedFromItsFirstQuote) {
    LoadTestCatalogue();
    // 7017 is in the catalogue; 99999 is not.
    const std::wstring known = L"\"Fehler\";[7017]";
    const std::wstring unknown = L"\"As stored\";[99999]";
    struct Case {
        std::wstring message;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"plain text", L"plain text"}, {L"", L""},
        {known, TranslateText(known)},  {L"Scan: " + known, L"Scan: " + TranslateText(known)},
        {unknown, L"As stored"},        {L"Scan: " + unknown, L"Scan: As stored"},
    };
    // The table takes its expected values from TranslateText itself, so this ties them to
    // catalogue text 7017 first. Without it, a TranslateText that handed back its input would make
    // the known cases meaningless.
    ASSERT_EQ(TranslateText(known), FormatText(7017));
    for (const Case& c : cases) EXPECT_EQ(EventMessageText(c.message), c.shown) << WideToUtf8(c.message);
}

TEST(EventTexts, TheColumnTableAndTheSortValues) {
    LoadTestCatalogue();
    const ResultColumnTable& columns = EventColumns();
    ASSERT_EQ(ResultColumnCount(columns), 6);
    const int widths[] = {98, 95, 101, 111, 286, 122};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(columns[static_cast<size_t>(i)].width, widths[i]);
        // The titles are consecutive catalogue texts, 7034 for column 0 up to 7039 for column 5.
        EXPECT_EQ(columns[static_cast<size_t>(i)].title, FormatText(7034 + static_cast<uint32_t>(i)));
    }
    CEventRecord record = Event(42, 4);
    record.issueTime = 5;  // an early time with a late id: the time column sorts by id
    // The viewer answers for sorting straight from a record. Time 5 and id 42 differ on purpose,
    // so the value returned for the time column tells which of the two was used.
    CEventResultViewer viewer(record);
    int64_t value = 0;
    EXPECT_TRUE(viewer.GetNumber(1, value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(viewer.GetNumber(5, value));
    EXPECT_EQ(value, 42);
    // Just the level and time columns sort as numbers. For the others GetNumber answers false,
    // which is the caller's sign that there is no numeric value to compare.
    for (int column : {0, 2, 3, 4}) EXPECT_FALSE(viewer.GetNumber(column, value)) << column;
}

// ---- without a server --------------------------------------------------------------------

TEST(EventsOffline, WithoutAServerNothingIsFetchedOrDeletedAndNoBoxShows) {
    LoadTestCatalogue();
    TestConsole console;
    CHeadlessView& view = console.host.View(0);
    // The node is made directly on a snap-in that has not logged in, so OnShow has no connection
    // to fetch through. It must still succeed and insert its columns.
    CEventsNode node(console.snapIn);
    EXPECT_EQ(node.GetMenuID(), 323);
    EXPECT_EQ(node.OnShow(&view, true), S_OK);
    // The columns stand; the list stays empty.
    EXPECT_EQ(view.Columns().size(), 6u);
    EXPECT_TRUE(view.Results().empty());
    EXPECT_TRUE(node.GetCache().empty());

    CEventNode event(console.snapIn, Event(7, 2), &node);
    EXPECT_EQ(event.GetMenuID(), 518);
    // The item is put into the list by hand, because the node fetched nothing. The deletion below
    // needs a row that it could wrongly take away.
    ASSERT_TRUE(event.InsertInto(&view));
    // S_OK here does not mean that something was deleted. The remaining row shows that the event
    // stayed, and the empty box list shows that the user was not bothered with a message.
    EXPECT_EQ(event.OnDeleteMulti(&view, {&event}), S_OK);
    EXPECT_EQ(view.Results().size(), 1u);
    EXPECT_TRUE(console.services.boxes.empty());
}

// One node runs through the whole table, so the order of the rows matters: each command starts
// from the filter that the row before it left.
TEST(EventsOffline, CommandsAndMenuStates) {
    LoadTestCatalogue();
    TestConsole console;
    CEventsNode node(console.snapIn);
    struct Case {
        long command;
        long filter;  // the filter after the command
    };
    // 15000 and 16000 are both accepted as filters, while their outer neighbours 16001 and 14999
    // leave the 16000 of the earlier row in force. The last row sets 32795, which the text filter
    // check further down expects to find unchanged.
    const Case cases[] = {{32806, 32806}, {32807, 32807}, {32808, 32808}, {32809, 32809}, {32973, 32973},
                          {15000, 15000}, {16000, 16000}, {16001, 16000}, {14999, 16000}, {32795, 32795}};
    for (const Case& c : cases) {
        // Starts as false, so a true afterwards must have been written by ProcessCommand.
        bool handled = false;
        EXPECT_EQ(node.ProcessCommand(c.command, handled, CCT_SCOPE), S_OK);
        // Every command counts as handled, also one the node does not know.
        EXPECT_TRUE(handled) << c.command;
        EXPECT_EQ(node.GetCurrentFilter(), c.filter) << c.command;
        long flags = 0;
        node.UpdateMenuState(c.filter, L"", flags);
        EXPECT_NE(flags & MF_CHECKED, 0) << c.command;
        flags = 0;
        // Asks about an entry that is not in force: 32795 as a rule, or 32806 when 32795 is itself
        // the current filter. The flags are cleared before the call, so the check mark of the
        // previous call cannot show through.
        node.UpdateMenuState(c.filter == 32795 ? 32806 : 32795, L"", flags);
        EXPECT_EQ(flags & MF_CHECKED, 0) << c.command;
    }
    // Nobody logged in holds REMOVE_EVENTS.
    long flags = 0;
    node.UpdateMenuState(CEventsNode::kRemoveAll, L"", flags);
    // Both bits are compared together; an entry with just one of them set would not pass.
    EXPECT_EQ(flags & (MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED);

    // Without the filter-text dialog the user is told so, and the filter stays.
    bool handled = false;
    // This depends on no filter dialog being installed. The fixtures whose tests install dialogs
    // clear them again in TearDown, and a test that left one behind would change the result here.
    EXPECT_EQ(node.ProcessCommand(CEventsNode::kTextFilter, handled, CCT_SCOPE), S_OK);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(8100));
    EXPECT_EQ(node.GetCurrentFilter(), 32795);

    // An event item knows only its own command.
    CEventNode event(console.snapIn, Event(7, 2), &node);
    // Set to true beforehand, so that the false must come from the event node. The events node
    // behaves the other way round and claims each command it is given.
    handled = true;
    EXPECT_EQ(event.ProcessCommand(32795, handled, CCT_RESULT), S_OK);
    EXPECT_FALSE(handled);
}

// ---- against the real server and event manager ---------------------------------------------

struct EventNodesLive : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    // The installed dialogs are lambdas that capture locals of the test by reference. Left in
    // place, they would be called by a later test after those locals are gone.
    void TearDown() override { SetEventDialogs({}); }

    // An account of the test's own with these permissions (the test logs in
    // with it once).
    std::wstring MakeAccount(const std::wstring& permissions) {
        // A console of its own, which ends with this function. The account it creates is then used
        // by a separate console in the test.
        TestConsole admin;
        EXPECT_EQ(admin.Connect(L"Administrator", kAdminPassword), S_OK);
        CServerConnection* connection = admin.root().GetServerConnection();
        // A failed EXPECT above does not leave the function, so a missing connection must be
        // caught here before it is used.
        if (!connection) return {};
        UserAccountRecord account;
        account.name = L"events-" + std::to_wstring(++accounts);
        // The permissions come as names separated by commas, such as SHOW_EVENTS,REMOVE_EVENTS.
        account.permissions.FromString(permissions);
        EXPECT_TRUE(connection->AddUserAccount(account, L"user-secret")) << WideToUtf8(connection->LastError());
        return account.name;
    }
    // A computer of the root group that has sent these events.
    uint32_t SendEvents(CServerConnection& connection, const std::string& displayName,
                        const std::vector<RepEntEvent>& events) {
        uint32_t computer = 0;
        // The server gives the new computer its id through the last argument. The registration and
        // the report below both carry that id, so the computer has to be inserted first.
        EXPECT_TRUE(connection.InsertComputerNode(0, Utf8ToWide(displayName), L"EVENTS.EXAMPLE.TEST", computer))
            << WideToUtf8(connection.LastError());
        // The events travel over a separate client of the event host, as an agent's would, and not
        // over the console's connection. The source is registered before its report is sent.
        auto client = server.EvhostClient();
        RegisterSource(*client, MakeSource(computer, displayName));
        SendReport(*client, computer, events);
        return computer;
    }

    // The rows of the list that show that computer.
    static std::vector<size_t> RowsOf(CHeadlessView& view, const std::wstring& displayName) {
        // The list can hold events of other computers, so tests look for their own by the display
        // name in column 0. The indexes hold until the list changes; after a deletion or a new
        // fetch, call this again.
        std::vector<size_t> rows;
        for (size_t i = 0; i < view.Results().size(); ++i)
            if (view.ResultText(i, 0) == displayName) rows.push_back(i);
        return rows;
    }
    // The cookie of a row holds a CBaseNodeItem pointer, so it must be cast back to exactly that
    // type before the dynamic_cast goes on to CEventNode. The result is null for an item of
    // another kind, and the row has to exist.
    static CEventNode* NodeAt(CHeadlessView& view, size_t row) {
        return dynamic_cast<CEventNode*>(reinterpret_cast<CBaseNodeItem*>(view.Results()[row].cookie));
    }

    TalvosFixture& server = TalvosFixture::Get();
    int accounts = 0;
};

// A console logged in as its own account, with the events node found.
struct EventsConsole {
    // A constructor cannot use the ASSERT macros, so the outcome is left in connected and node for
    // the test to check before it goes on. The node is found by its title, text 7173, which is why
    // the catalogue must be loaded before.
    EventsConsole(const std::wstring& login) {
        connected = console.Connect(login, L"user-secret") == S_OK;
        item = console.host.FindChild(console.host.Root(), FormatText(7173));
        const CHeadlessHost::ScopeItem* scope = item ? console.host.Item(item) : nullptr;
        node = scope ? dynamic_cast<CEventsNode*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
    }
    CHeadlessView& view() { return console.host.View(0); }
    // Dereferences without a check, so call it just after connected was found true.
    CServerConnection& connection() { return *console.root().GetServerConnection(); }

    TestConsole console;
    bool connected = false;
    HSCOPEITEM item = 0;
    // Points into the console's tree and is not owned here; null when the login or the search
    // failed.
    CEventsNode* node = nullptr;
};

TEST_F(EventNodesLive, AnEventShowsInSixColumnsWithItsLevelTextImageAndTime) {
    // The expected time text depends on the zone and the locale, so both are set before anything
    // is formatted. The tzset call makes the C library take over the new zone; with UTC,
    // 1700000000 reads 11/14/23 22:13:20.
    CScopedEnv tz("TZ", "UTC");
    CScopedEnv locale("LC_ALL", "C");
    ::tzset();
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.node, nullptr);
    // The arguments are the message, the level, the product id and the issue time in seconds.
    RepEntEvent event = MakeEvent("disk full", 5, 20, 1700000000);
    // Sent before the node is first selected. The node fetches when it is shown and then keeps a
    // list that has events, so an event arriving later would need a refresh to appear.
    SendEvents(live.connection(), "pc-columns", {event});

    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    ASSERT_EQ(live.view().Columns().size(), 6u);
    const int widths[] = {98, 95, 101, 111, 286, 122};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(live.view().Columns()[i].title, FormatText(7034 + static_cast<uint32_t>(i)));
        EXPECT_EQ(live.view().Columns()[i].width, widths[i]);
    }
    const auto rows = RowsOf(live.view(), L"pc-columns");
    ASSERT_EQ(rows.size(), 1u);
    // Level 5 went out with the report, and it comes back as text 7001 with image 25, the same
    // pair that the level table gives for a record built in memory.
    EXPECT_EQ(live.view().ResultText(rows[0], 1), FormatText(7001));
    EXPECT_EQ(live.view().Results()[rows[0]].image, 25);
    EXPECT_EQ(live.view().ResultText(rows[0], 4), L"disk full");
    EXPECT_EQ(live.view().ResultText(rows[0], 5), L"11/14/23 22:13:20");
    // The agent's guid does not reach the console.
    EXPECT_TRUE(NodeAt(live.view(), rows[0])->Record().entity.guid.empty());
    EXPECT_FALSE(live.node->GetCache().empty());
}

TEST_F(EventNodesLive, EachLevelFilterAsksForItsLevel) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    // One event of each level that has a filter, with the message naming the level, so a single
    // remaining row tells which event the filter let through.
    SendEvents(live.connection(), "pc-levels",
               {MakeEvent("critical", 0, 20, now), MakeEvent("warning", 1, 20, now), MakeEvent("info", 2, 20, now),
                MakeEvent("security", 4, 20, now), MakeEvent("error", 5, 20, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    EXPECT_EQ(RowsOf(live.view(), L"pc-levels").size(), 5u);

    struct Case {
        long command;
        uint32_t level;
        std::wstring message;
    };
    // The command numbers do not follow the levels: 32807 stands for level 5, while 32808 and
    // 32809 stand for levels 1 and 2. The level cannot be computed from the command.
    const Case cases[] = {{32806, 0, L"critical"},
                          {32808, 1, L"warning"},
                          {32809, 2, L"info"},
                          {32973, 4, L"security"},
                          {32807, 5, L"error"}};
    for (const Case& c : cases) {
        // Running the command is enough to renew the list on show; no refresh or new selection
        // follows before the rows are read.
        ASSERT_EQ(live.view().RunScopeCommand(live.item, c.command), S_OK);
        EXPECT_EQ(live.node->GetCurrentFilter(), c.command);
        const auto rows = RowsOf(live.view(), L"pc-levels");
        ASSERT_EQ(rows.size(), 1u) << c.command;
        EXPECT_EQ(live.view().ResultText(rows[0], 4), c.message);
        // Goes over the whole list and not just this computer's rows, so an event of another level
        // from any other computer would show up too.
        for (size_t i = 0; i < live.view().Results().size(); ++i)
            EXPECT_EQ(NodeAt(live.view(), i)->Record().level, c.level) << c.command;
        // The menu checks the filter in force.
        const CHeadlessMenu menu = live.view().ScopeMenu(live.item);
        for (const auto& entry : menu.Entries())
            if (entry.commandId == c.command) {
                EXPECT_NE(entry.flags & MF_CHECKED, 0) << c.command;
            }
    }
    // 32795 lifts the level filter, and the five events are back.
    ASSERT_EQ(live.view().RunScopeCommand(live.item, 32795), S_OK);
    EXPECT_EQ(RowsOf(live.view(), L"pc-levels").size(), 5u);
}

TEST_F(EventNodesLive, OnlyAListWithEventsIsKeptBetweenShows) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    // A product of no event yet: its filter shows an empty list.
    constexpr uint32_t kProduct = 777;
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    // A product's filter has no fixed command of its own: the command number is
    // kFirstProductFilter plus the product id, and the same number is then reported as the current
    // filter.
    ASSERT_EQ(live.view().RunScopeCommand(live.item, CEventsNode::kFirstProductFilter + kProduct), S_OK);
    EXPECT_EQ(live.node->GetCurrentFilter(), CEventsNode::kFirstProductFilter + kProduct);
    EXPECT_TRUE(live.view().Results().empty());
    EXPECT_TRUE(live.node->GetCache().empty());

    const int now = static_cast<int>(std::time(nullptr));
    // Two events of the same computer, one for the product and one for product 20. With the
    // product filter still in force, just the first may appear.
    const uint32_t computer = SendEvents(live.connection(), "pc-cache",
                                         {MakeEvent("first", 2, kProduct, now), MakeEvent("other", 2, 20, now)});
    // Selecting the root and then the node again causes a new show without a refresh. An ASSERT
    // that fails in here leaves the lambda, not the test.
    auto showAgain = [&] {
        ASSERT_EQ(live.view().SelectScope(live.console.host.Root()), S_OK);
        ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    };
    // The empty list was not kept: the next show asks again, for the product only.
    showAgain();
    ASSERT_EQ(RowsOf(live.view(), L"pc-cache").size(), 1u);
    EXPECT_EQ(live.view().ResultText(0, 4), L"first");
    // Counts the whole list, so the product filter has to hold for other computers' events as
    // well.
    EXPECT_EQ(live.view().Results().size(), 1u);

    // A list with events is kept until a refresh.
    auto client = server.EvhostClient();
    // The computer was registered by SendEvents, so just another report is sent under its id.
    SendReport(*client, computer, {MakeEvent("second", 2, kProduct, now)});
    showAgain();
    // The server now has two matching events, yet the list still shows one: the kept list was
    // used. The refresh below drops it, and both appear.
    EXPECT_EQ(RowsOf(live.view(), L"pc-cache").size(), 1u);
    ASSERT_EQ(live.view().Refresh(live.item), S_OK);
    EXPECT_EQ(RowsOf(live.view(), L"pc-cache").size(), 2u);
}

TEST_F(EventNodesLive, ACancelledTextFilterKeepsTheOldTextAndFetchesAgain) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    SendEvents(live.connection(), "pc-text", {MakeEvent("needle one", 2, 20, now), MakeEvent("hay", 2, 20, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);

    // Records what the dialog is given at each call, so the test can see which text the node
    // considers current.
    std::vector<std::wstring> offered;
    bool ok = true;
    EventDialogs dialogs;
    dialogs.filterText = [&](std::wstring& text) {
        offered.push_back(text);
        // The text is overwritten even when the answer is false. This way the test notices if the
        // node takes over the text of a cancelled dialog.
        text = ok ? L"needle" : L"typed and cancelled";
        return ok;
    };
    SetEventDialogs(dialogs);
    ASSERT_EQ(live.view().RunScopeCommand(live.item, 32792), S_OK);
    EXPECT_EQ(live.node->GetFilterText(), L"needle");
    EXPECT_EQ(live.node->GetCurrentFilter(), 32792);
    ASSERT_EQ(RowsOf(live.view(), L"pc-text").size(), 1u);

    // A new matching event, then the dialog cancelled: the old text stays and
    // the list is fetched anew.
    auto client = server.EvhostClient();
    // The cache holds just events that match "needle", so its first entry belongs to this test's
    // computer. That holds as long as no other computer on the server has sent an event with this
    // word.
    const uint32_t computer = live.node->GetCache().front().entity.id;
    SendReport(*client, computer, {MakeEvent("needle two", 2, 20, now)});
    ok = false;
    ASSERT_EQ(live.view().RunScopeCommand(live.item, 32792), S_OK);
    // The first call offers an empty text, the second the accepted "needle".
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"", L"needle"}));
    EXPECT_EQ(live.node->GetFilterText(), L"needle");
    EXPECT_EQ(live.node->GetCurrentFilter(), 32792);
    // Two rows prove the new fetch: a list kept from before the cancelled dialog would still show
    // just "needle one".
    EXPECT_EQ(RowsOf(live.view(), L"pc-text").size(), 2u);
}

TEST_F(EventNodesLive, DeletingTwoEventsRemovesBothFromServerListAndCache) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS,REMOVE_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    const uint32_t computer =
        SendEvents(live.connection(), "pc-delete",
                   {MakeEvent("first", 2, 20, now), MakeEvent("second", 2, 20, now), MakeEvent("third", 2, 20, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    auto rows = RowsOf(live.view(), L"pc-delete");
    ASSERT_EQ(rows.size(), 3u);
    // The ids are copied now, because the nodes in these rows go away with the deletion.
    std::vector<uint32_t> deleted = {NodeAt(live.view(), rows[0])->Record().eventId,
                                     NodeAt(live.view(), rows[2])->Record().eventId};
    // The first and last of the three rows are taken, so "second" is what remains whether the list
    // runs in the order sent or in reverse.
    live.view().SelectResults({rows[0], rows[2]});
    // Going to the computer needs one selected event.
    bool offered = false;
    const CHeadlessMenu menu = live.view().SelectionMenu();
    for (const auto& entry : menu.Entries())
        if (entry.commandId == CEventNode::kGotoComputerCommand) {
            offered = true;
            EXPECT_NE(entry.flags & MF_GRAYED, 0);
        }
    EXPECT_TRUE(offered);
    // The delete of a multi-selection reaches its first item with the
    // selection's data object.
    CEventNode* first = NodeAt(live.view(), rows[0]);
    // Stands in for what the console passes with a delete of several items: one data object that
    // names both nodes. Notify gets it as its LPARAM and deletes the whole selection, not just the
    // item it was called on.
    auto* selection = new CSnapInDataObject(std::vector<CBaseNodeItem*>{first, NodeAt(live.view(), rows[2])});
    const HRESULT answer =
        first->Notify(MMCN_DELETE, reinterpret_cast<LPARAM>(selection), 0, nullptr, nullptr, CCT_RESULT, &live.view());
    // Gives up the reference that came with new. It happens before the ASSERT, so a failed
    // deletion does not leak the object.
    selection->Release();
    ASSERT_EQ(answer, S_OK);

    rows = RowsOf(live.view(), L"pc-delete");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(live.view().ResultText(rows[0], 4), L"second");
    for (const CEventRecord& record : live.node->GetCache())
        EXPECT_EQ(std::count(deleted.begin(), deleted.end(), record.eventId), 0);
    // Asks the server itself, for this computer's events. The list and the cache could agree with
    // each other while the events were still stored.
    std::vector<CEventRecord> left;
    ASSERT_TRUE(live.connection().GetEvhostFilterEntity(computer, left));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].message, L"second");
}

TEST_F(EventNodesLive, ADeletionLeavesEveryWindowThatShowsTheNode) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS,REMOVE_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    SendEvents(live.connection(), "pc-windows", {MakeEvent("gone", 2, 20, now), MakeEvent("stays", 2, 20, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    // A second window on the same console, reached as view 1. Both windows show the same events
    // node, each with its own list.
    live.console.host.OpenView();
    CHeadlessView& second = live.console.host.View(1);
    ASSERT_EQ(second.SelectScope(live.item), S_OK);
    auto rows = RowsOf(second, L"pc-windows");
    ASSERT_EQ(rows.size(), 2u);

    // Deleted from the first window's list; the second loses its item too.
    rows = RowsOf(live.view(), L"pc-windows");
    ASSERT_EQ(rows.size(), 2u);
    CEventNode* gone = NodeAt(live.view(), rows[0]);
    // The message is saved before the deletion, since neither the row nor the node may be used
    // afterwards. It is taken from the list because the order of the two events is not assumed.
    const std::wstring goneMessage = live.view().ResultText(rows[0], 4);
    ASSERT_EQ(gone->OnDelete(&live.view()), S_OK);
    for (CHeadlessView* window : {&live.view(), &second}) {
        rows = RowsOf(*window, L"pc-windows");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NE(window->ResultText(rows[0], 4), goneMessage);
    }
}

TEST_F(EventNodesLive, DeletingInAComputersViewLeavesTheNodesCacheAlone) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS,REMOVE_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    // The two events differ in product, 20 and 30, so the view for product 30 and the view for all
    // products give different counts.
    const uint32_t computer = SendEvents(live.connection(), "pc-view",
                                         {MakeEvent("kept", 2, 20, now), MakeEvent("other product", 2, 30, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    ASSERT_EQ(RowsOf(live.view(), L"pc-view").size(), 2u);

    // The computer's view in a second window of the console.
    CHelperNode* computerNode = live.console.root().GotoNode(computer);
    ASSERT_NE(computerNode, nullptr);
    live.console.host.OpenView();
    CHeadlessView& second = live.console.host.View(1);
    // Made directly, not by a node's view manager, so this test itself inserts the columns, fills
    // the list and clears it.
    CEventsView productView(live.console.snapIn, computer, computerNode, 30);
    ASSERT_TRUE(productView.InsertColumns(&second));
    ASSERT_TRUE(productView.Fill(&second));
    ASSERT_EQ(second.Results().size(), 1u);
    EXPECT_EQ(second.ResultText(0, 4), L"other product");
    // The next view fills the same window. Without this, its two rows would be added to the one
    // already there.
    productView.Clear(&second);
    EXPECT_TRUE(second.Results().empty());

    // kAllProducts in place of a product id lifts the limit, and both events are listed.
    CEventsView view(live.console.snapIn, computer, computerNode, CEventsView::kAllProducts);
    ASSERT_TRUE(view.Fill(&second));
    ASSERT_EQ(second.Results().size(), 2u);
    auto* first = NodeAt(second, 0);
    // Copied before the deletion, because the id is still needed once the node can no longer be
    // asked.
    const uint32_t id = first->Record().eventId;
    // Going to the computer is for the events node's list only.
    long flags = 0;
    first->UpdateMenuState(CEventNode::kGotoComputerCommand, L"", flags);
    EXPECT_NE(flags & MF_GRAYED, 0);
    ASSERT_EQ(first->OnDelete(&second), S_OK);
    // This view was made by the test and belongs to no node's view manager, so the test passes the
    // deletion on to it by hand.
    view.OnEventsDeleted(&second, {id});
    EXPECT_EQ(second.Results().size(), 1u);

    const auto& cache = live.node->GetCache();
    // The deleted event is still in the events node's cache, exactly once, and the first window
    // still shows two rows. Just the refresh below brings that list into line with the server.
    EXPECT_EQ(std::count_if(cache.begin(), cache.end(), [&](const CEventRecord& r) { return r.eventId == id; }), 1);
    EXPECT_EQ(RowsOf(live.view(), L"pc-view").size(), 2u);
    // A refresh fetches again.
    ASSERT_EQ(live.view().Refresh(live.item), S_OK);
    EXPECT_EQ(RowsOf(live.view(), L"pc-view").size(), 1u);
}

TEST_F(EventNodesLive, RemoveAllAsksFirstAndNoSendsNothing) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS,REMOVE_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const int now = static_cast<int>(std::time(nullptr));
    const uint32_t computer = SendEvents(live.connection(), "pc-all", {MakeEvent("one", 2, 20, now)});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    ASSERT_EQ(RowsOf(live.view(), L"pc-all").size(), 1u);

    // Sets the button that the console's message boxes answer with from now on.
    live.console.services.answer = IDNO;
    ASSERT_EQ(live.view().RunScopeCommand(live.item, 32876), S_OK);
    // Exactly one question was asked. The server, asked directly below, still has the event, and
    // the list still shows it.
    ASSERT_EQ(live.console.services.boxes.size(), 1u);
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7291));
    EXPECT_EQ(live.console.services.boxes[0].caption, FormatText(7018));
    std::vector<CEventRecord> left;
    ASSERT_TRUE(live.connection().GetEvhostFilterEntity(computer, left));
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(RowsOf(live.view(), L"pc-all").size(), 1u);

    live.console.services.answer = IDYES;
    ASSERT_EQ(live.view().RunScopeCommand(live.item, 32876), S_OK);
    // The connection appends what it reads.
    left.clear();
    // Reads the events of the whole server, not of one computer: removing all takes every
    // computer's events, not just those of the filter or of this test. A test cannot count on
    // events sent before this one ran.
    ASSERT_TRUE(live.connection().GetEvhostNoFilter(left));
    EXPECT_TRUE(left.empty());
    EXPECT_TRUE(live.view().Results().empty());
    EXPECT_TRUE(live.node->GetCache().empty());
}

TEST_F(EventNodesLive, WithoutRemoveEventsNothingOffersRemoval) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    SendEvents(live.connection(), "pc-rights", {MakeEvent("one", 2, 20, static_cast<int>(std::time(nullptr)))});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    bool found = false;
    const CHeadlessMenu menu = live.view().ScopeMenu(live.item);
    for (const auto& entry : menu.Entries()) {
        // The entry for removing all stays in the menu and is greyed. For a single event the
        // delete verb is hidden as well as disabled, as the checks on the selection below show.
        if (entry.commandId != 32876) continue;
        found = true;
        EXPECT_NE(entry.flags & MF_GRAYED, 0);
    }
    // Without this check, a menu that lacks the entry altogether would pass unnoticed.
    EXPECT_TRUE(found);
    const auto rows = RowsOf(live.view(), L"pc-rights");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(live.view().SelectResults({rows[0]}), S_OK);
    EXPECT_EQ(live.view().VerbStates(MMC_VERB_DELETE) & ENABLED, 0);
    EXPECT_NE(live.view().VerbStates(MMC_VERB_DELETE) & HIDDEN, 0);
}

// A computer's events view, made through the node views' registry: its
// events listed; a deletion there takes the event out of the list shown,
// and a product's view keeps to its product.
TEST_F(EventNodesLive, AComputersEventsViewListsItsEventsAndLosesDeletedOnes) {
    // A copy: the test puts the makers back as they were.
    NodeViewMakers before = GetNodeViewMakers();
    // Done before the login, so that the computer node reached later can get its events view from
    // the installed maker.
    InstallEventsViews();
    {
        // The console lives in a block of its own, so it is gone before the earlier makers are put
        // back below.
        EventsConsole live(MakeAccount(L"SHOW_EVENTS,REMOVE_EVENTS"));
        ASSERT_TRUE(live.connected);
        const int now = static_cast<int>(std::time(nullptr));
        const uint32_t computer = SendEvents(live.connection(), "pc-own-view",
                                             {MakeEvent("first", 2, 20, now), MakeEvent("second", 2, 30, now)});
        auto* node = dynamic_cast<console::CComputerNode*>(live.console.root().GotoNode(computer));
        ASSERT_NE(node, nullptr);
        // View 3 must really be the events view before the mode is switched to it; otherwise the
        // row checks would look at some other list.
        ASSERT_NE(dynamic_cast<CEventsView*>(node->GetViewManager().GetView(3)), nullptr);
        // The mode is static, so it applies to the product nodes as a whole and not to this one.
        // It is set before the node is selected, because the selection shows the view of the
        // current mode, and it goes back to 0 later for the sake of other tests.
        console::CProductNode::SetViewMode(3);
        ASSERT_EQ(live.view().SelectScope(node->GetScopeItem()), S_OK);
        ASSERT_EQ(live.view().Results().size(), 2u);
        // The order of the two events is not assumed; with two rows, the one that is not "first"
        // must be "second".
        const size_t row = live.view().ResultText(0, 4) == L"first" ? 0 : 1;
        CEventNode* first = NodeAt(live.view(), row);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->Record().message, L"first");
        // Nothing is passed on by hand here: the view belongs to the selected node, and the
        // deletion has to reach its list by itself.
        ASSERT_EQ(first->OnDelete(&live.view()), S_OK);
        ASSERT_EQ(live.view().Results().size(), 1u);
        EXPECT_EQ(live.view().ResultText(0, 4), L"second");

        // Another view of the computers leaves the list alone.
        console::CProductNode::SetViewMode(0);
        // Calls the registered maker directly, for product 30. The result is owned by productView,
        // and the events pointer below just borrows it.
        std::unique_ptr<CResultView> productView = GetNodeViewMakers().events(live.console.snapIn, computer, node, 30);
        auto* events = dynamic_cast<CEventsView*>(productView.get());
        ASSERT_NE(events, nullptr);
        live.console.host.OpenView();
        CHeadlessView& second = live.console.host.View(1);
        ASSERT_TRUE(events->InsertColumns(&second));
        ASSERT_TRUE(events->Fill(&second));
        ASSERT_EQ(second.Results().size(), 1u);
        EXPECT_EQ(second.ResultText(0, 4), L"second");
        // The rows are cleared before the view that filled them ends with the block. It was
        // declared after the console, so it is also destroyed before it.
        events->Clear(&second);
    }
    console::CProductNode::SetViewMode(0);
    // Puts back the copy taken at the start, so later tests find the makers they would have found
    // without this one.
    SetNodeViewMakers(std::move(before));
}

TEST_F(EventNodesLive, GoToTheComputerSelectsItsNode) {
    EventsConsole live(MakeAccount(L"SHOW_EVENTS"));
    ASSERT_TRUE(live.connected && live.node);
    const uint32_t computer =
        SendEvents(live.connection(), "pc-goto", {MakeEvent("one", 2, 20, static_cast<int>(std::time(nullptr)))});
    ASSERT_EQ(live.view().SelectScope(live.item), S_OK);
    const auto rows = RowsOf(live.view(), L"pc-goto");
    ASSERT_EQ(rows.size(), 1u);
    // One selected event makes the jump available; with two selected, as in the deletion test, the
    // same entry is greyed.
    ASSERT_EQ(live.view().SelectResults({rows[0]}), S_OK);
    const CHeadlessMenu menu = live.view().SelectionMenu();
    for (const auto& entry : menu.Entries())
        if (entry.commandId == 33002) {
            EXPECT_EQ(entry.flags & MF_GRAYED, 0);
        }
    ASSERT_EQ(live.view().RunSelectionCommand(33002), S_OK);
    // The jump is judged by what the window has selected afterwards: a scope item whose node
    // carries the id that the server gave the computer.
    const CHeadlessHost::ScopeItem* selected = live.console.host.Item(live.view().SelectedScope());
    ASSERT_NE(selected, nullptr);
    auto* node = dynamic_cast<CIDNode*>(reinterpret_cast<CBaseNodeItem*>(selected->cookie));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeId(), computer);
}

// ---- the details dialog ---------------------------------------------------------------------

struct ShowEventDialogTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // Qt needs its application object before any widget is created, so this comes before the
        // dialogs.
        DialogTestApp();
        // Item i gets id 100 + i, level i % 3 and text "message i". Item 3, for example, is
        // "pc-103" with level 3 % 3 = 0. The fixture owns the items; the list just refers to them.
        for (uint32_t i = 0; i < 5; ++i) {
            items.push_back(std::make_unique<CEventNode>(
                console.snapIn, Event(100 + i, i % 3, L"message " + std::to_wstring(i)), nullptr));
        }
    }
    void TearDown() override { SetEventDialogs({}); }
    // Inserts the first items in order, so a row's index equals the item's index. The count may be
    // at most 5, the number of items made.
    void Fill(size_t count) {
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(items[i]->InsertInto(&view()));
    }
    CHeadlessView& view() { return console.host.View(0); }
    std::vector<size_t> Selected() {
        std::vector<size_t> selected;
        // Reads the selection from the list's own item states, in row order, so the tests see what
        // the user would see and not what the dialog believes.
        for (size_t i = 0; i < view().Results().size(); ++i)
            if (view().Results()[i].state & LVIS_SELECTED) selected.push_back(i);
        return selected;
    }
    // The controls are found by object name, which is the control's number as text. findChild
    // gives null for an unknown name, so the id must exist in the dialog.
    static bool Enabled(CShowEventDialog& dialog, const char* id) {
        return dialog.findChild<QPushButton*>(id)->isEnabled();
    }
    static QString Text(CShowEventDialog& dialog, const char* id) { return dialog.findChild<QLineEdit*>(id)->text(); }

    TestConsole console;
    std::vector<std::unique_ptr<CEventNode>> items;
};

TEST_F(ShowEventDialogTest, ADoubleClickOpensTheDetailsAtTheItemsPlaceInTheList) {
    Fill(4);
    struct Opened {
        int index;
        int last;
    };
    std::vector<Opened> opened;
    EventDialogs dialogs;
    // Opens no dialog; it just records the place that the double click hands over.
    dialogs.eventDetails = [&](IConsole2*, int index, int last) { opened.push_back({index, last}); };
    SetEventDialogs(dialogs);
    // Four rows are shown, so item 2 is reported as index 2 with 3 as the last index.
    EXPECT_EQ(items[2]->OnDblClick(&view()), S_OK);
    // An item that the list does not show opens the dialog with no place.
    EXPECT_EQ(items[4]->OnDblClick(&view()), S_OK);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].index, 2);
    EXPECT_EQ(opened[0].last, 3);
    // -1 means that the item has no row. The last index is still 3, so the dialog can step into
    // the list from there.
    EXPECT_EQ(opened[1].index, -1);
    EXPECT_EQ(opened[1].last, 3);

    // Without the dialog the user is told so.
    SetEventDialogs({});
    EXPECT_EQ(items[0]->OnDblClick(&view()), S_OK);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(8101));
}

TEST_F(ShowEventDialogTest, TheButtonsFollowThePlaceInTheList) {
    struct Case {
        size_t count;
        int index;
        bool previous;
        bool next;
    };
    const Case cases[] = {
        {5, 0, false, true}, {5, 4, true, false}, {5, 2, true, true}, {1, 0, false, false}, {5, -1, true, true}};
    for (const Case& c : cases) {
        // The cases share one list, so it is emptied before each. The items themselves stay with
        // the fixture and can be inserted again.
        view().DeleteAllRsltItems();
        Fill(c.count);
        // The dialog takes the last index, not the count: five events give 4, a single one gives
        // 0.
        CShowEventDialog dialog(&view(), c.index, static_cast<int>(c.count) - 1);
        EXPECT_EQ(Enabled(dialog, "381"), c.previous) << c.count << " " << c.index;
        EXPECT_EQ(Enabled(dialog, "382"), c.next) << c.count << " " << c.index;
        if (c.index < 0) {
            // Nothing shown, nothing selected.
            EXPECT_TRUE(Text(dialog, "277").isEmpty());
            EXPECT_TRUE(Selected().empty());
            // A step forward from index -1 goes to 0, which shows the first event, "pc-100". This
            // is why both buttons are enabled while no event is shown.
            dialog.findChild<QPushButton*>("382")->click();
            EXPECT_EQ(dialog.CurrentIndex(), 0);
            EXPECT_EQ(Text(dialog, "277"), QStringLiteral("pc-100"));
        }
    }
}

TEST_F(ShowEventDialogTest, SteppingMovesTheSelectionAndShowsTheEvent) {
    Fill(5);
    // Opening the dialog already selects the row it shows, before any button is pressed.
    CShowEventDialog dialog(&view(), 0, 4);
    EXPECT_EQ(Selected(), std::vector<size_t>{0});
    // Three steps forward lead from row 0 to row 3. The selection must then be row 3 alone, so
    // each step also takes the selection off the row it leaves.
    for (int i = 0; i < 3; ++i) dialog.findChild<QPushButton*>("382")->click();
    EXPECT_EQ(Selected(), std::vector<size_t>{3});
    EXPECT_EQ(Text(dialog, "277"), QStringLiteral("pc-103"));
    // Event 3 has level 0, which is text 7000.
    EXPECT_EQ(Text(dialog, "282"), QString::fromStdWString(FormatText(7000)));
    EXPECT_EQ(Text(dialog, "288"), QStringLiteral("Guard"));
    EXPECT_EQ(Text(dialog, "303"), QStringLiteral("Scanner"));
    // The time zone is not set in this test, so the expected text comes from the same formatting
    // function and not from a literal.
    EXPECT_EQ(Text(dialog, "295"), QString::fromStdWString(SnapIn::FormatDateTime(1700000000)));
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("291")->toPlainText(), QStringLiteral("message 3"));
    dialog.findChild<QPushButton*>("381")->click();
    EXPECT_EQ(Selected(), std::vector<size_t>{2});
    EXPECT_EQ(Text(dialog, "277"), QStringLiteral("pc-102"));
}

TEST_F(ShowEventDialogTest, AnUntranslatedMessageShowsAsStored) {
    // The quoted part has no bracketed catalogue number after it, so there is nothing to translate
    // and the quotes must stay too.
    const std::wstring stored = L"Scan \"quoted\" as stored";
    // Replaced before Fill, because the list refers to the item. Replacing it afterwards would
    // leave the row pointing at a destroyed node.
    items[0] = std::make_unique<CEventNode>(console.snapIn, Event(1, 2, stored), nullptr);
    Fill(1);
    CShowEventDialog dialog(&view(), 0, 0);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("291")->toPlainText(), QString::fromStdWString(stored));
}

TEST_F(ShowEventDialogTest, TheInstalledTextFilterStartsWithTheTextAndHandsBackOnlyOk) {
    CShowEventDialog::Install();
    ASSERT_TRUE(GetEventDialogs().filterText);
    ASSERT_TRUE(GetEventDialogs().eventDetails) << "the details stay installed beside the filter";
    struct Case {
        bool ok;
        std::wstring expected;
        bool answer;
    };
    const Case cases[] = {{true, L"needle typed", true}, {false, L"old needle", false}};
    for (const Case& c : cases) {
        QString shown;
        bool found = false;
        // Has to be arranged before filterText is called: the call does not return until the
        // dialog is closed, and this callback is what closes it.
        WhenModal<CFilterStringDlg>(
            [&](CFilterStringDlg& dialog) {
                auto* edit = dialog.findChild<QLineEdit*>("275");
                shown = edit->text();
                // The same text is typed in both cases, so the cancelled one shows that typed text
                // is dropped and the caller keeps "old needle".
                edit->setText(QStringLiteral("needle typed"));
                if (c.ok)
                    dialog.accept();
                else
                    dialog.reject();
            },
            &found);
        std::wstring text = L"old needle";
        EXPECT_EQ(GetEventDialogs().filterText(text), c.answer) << c.ok;
        // Without this check, a filterText that answered without opening its dialog could not be
        // told apart from one that did.
        EXPECT_TRUE(found);
        EXPECT_EQ(shown, QStringLiteral("old needle"));
        EXPECT_EQ(text, c.expected) << c.ok;
    }
}

}  // namespace
