// Result viewers and views: the computer-information texts by column (with
// and without node data, virtual groups, installed products), the column
// cache, the error-state view against the real server, the computer
// information item and the information page node.

#include "CComputerInfoResultViewer.h"
#include "CErrorStateView.h"
#include "CHtmlInfoSystemNode.h"
#include "CResultComputerInfoNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "SnapInUtilities.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>

namespace {

// Stands in for the product list with a map from id to name and kind. An id that is not in the map
// returns false and leaves both output arguments untouched.
class Catalogue : public ISoftwareCatalogue {
public:
    std::map<uint32_t, std::pair<std::wstring, int32_t>> packages;
    bool FindSoftware(uint32_t id, std::wstring& name, int32_t& kind) override {
        const auto found = packages.find(id);
        if (found == packages.end()) return false;
        name = found->second.first;
        kind = found->second.second;
        return true;
    }
};

// Builds node data in the shape Update takes: one child per pair, with the key as its name. A test
// lists just the fields it cares about, and the viewer has to cope with the rest being absent.
CConfigTree NodeData(std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> values) {
    CConfigTree data;
    for (const auto& [key, value] : values) data.AddChild(key, value);
    return data;
}

TEST(ComputerInfoResultViewer, AComputerWithoutDataShowsItsNameAndPlaceholders) {
    LoadTestCatalogue();
    CComputerInfoResultViewer viewer(nullptr);
    viewer.SetItemText(L"pc-07");
    const std::wstring cases[] = {L"pc-07",
                                  L"-",
                                  FormatText(MSG_STATE_UNKNOWN),
                                  FormatText(MSG_STATE_UNKNOWN),
                                  L"-",
                                  FormatText(MSG_NOT_KNOWN),
                                  FormatText(MSG_NOT_KNOWN),
                                  FormatText(MSG_COLUMN_OUT_OF_RANGE)};
    // Seven columns exist, so index 7 is the first one out of range. It yields a message text, as
    // does -1 below, and not a null pointer or an empty string.
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(std::wstring(viewer.GetColumnText(column)), cases[column]) << "column " << column;
    EXPECT_EQ(std::wstring(viewer.GetColumnText(-1)), FormatText(MSG_COLUMN_OUT_OF_RANGE));
    int64_t number = 0;
    // Before any Update the date column has no number at all. That differs from data without a
    // LastAvail entry, where the call succeeds and gives 0.
    EXPECT_FALSE(viewer.GetNumber(5, number));
}

TEST(ComputerInfoResultViewer, DataStatesAndInstalledProducts) {
    LoadTestCatalogue();
    Catalogue catalogue;
    // The agent, id 3 and kind 3, is in the catalogue so that its absence from the product column
    // can be checked. Id 99 is used further down but left out here, to reach the text for unknown
    // products.
    catalogue.packages = {{3, {L"Agent", 3}}, {17, {L"Mail guard", 1}}, {5, {L"Web filter", 2}}};
    CComputerInfoResultViewer viewer(nullptr);
    viewer.SetSoftwareCatalogue(&catalogue);
    viewer.SetItemText(L"pc-08");
    viewer.SetHostName(L"pc-08.example.org");
    // The Status value must not reach the state column, whose text comes from SetAgentState and
    // SetProductState.
    viewer.Update(NodeData({{L"Os", L"Debian 12"},
                            {L"Status", L"ignored"},
                            {L"SpecificAvail", L"1"},
                            {L"LastAvail", L"86400"},
                            {L"SoftwareIDs", L"3,17,99,5"}}));
    EXPECT_EQ(viewer.GetText(1), L"Debian 12");
    EXPECT_EQ(viewer.GetText(3), L"pc-08.example.org");
    EXPECT_EQ(viewer.GetText(4), L"1");
    EXPECT_EQ(viewer.GetText(5), SnapIn::FormatDateTime(86400));
    // The ids "3,17,99,5" keep their order: 3 is dropped, 17 gives its name, 99 the
    // unknown-product text with its number, and 5 its name. The dropped entry must leave no stray
    // separator in front.
    EXPECT_EQ(viewer.GetText(6), L"Mail guard, " + FormatText(MSG_UNKNOWN_PRODUCT, {L"99"}) + L", Web filter");
    int64_t number = 0;
    EXPECT_TRUE(viewer.GetNumber(5, number));
    EXPECT_EQ(number, 86400);
    // The operating system column is plain text, so it offers no number to sort or compare by.
    EXPECT_FALSE(viewer.GetNumber(1, number));

    // One pair of states and the whole text expected for it in column 2.
    struct State {
        int32_t agent;
        int32_t product;
        std::wstring text;
    };
    const State states[] = {
        {20000, 0, FormatText(MSG_STATE_20000)},
        {20003, 2, FormatText(MSG_STATE_20003) + L", " + FormatText(MSG_PRODUCT_STATE_2)},
        {20008, 1, FormatText(MSG_STATE_20008) + L", " + FormatText(MSG_PRODUCT_STATE_1)},
        {20006, 4, FormatText(MSG_STATE_20006) + L", " + FormatText(MSG_PRODUCT_STATE_4)},
        {20004, 3, FormatText(MSG_STATE_UNKNOWN)},
        {-1, 0, FormatText(MSG_STATE_UNKNOWN)},
    };
    // The product's text follows the agent's after a comma, and product state 0 adds nothing. An
    // unknown agent state shows its text alone, as the pair 20004 and 3 proves. The setters take
    // effect without another Update.
    for (const State& s : states) {
        viewer.SetAgentState(s.agent);
        viewer.SetProductState(s.product);
        EXPECT_EQ(viewer.GetText(2), s.text) << s.agent << " " << s.product;
    }

    // Later updates replace the data; product lists that name nothing.
    const std::pair<const wchar_t*, std::wstring> lists[] = {
        {L"", FormatText(MSG_NOT_KNOWN)}, {L",", FormatText(MSG_NOT_KNOWN)}, {L"3", L"-"}, {L"17", L"Mail guard"}};
    // An empty list or a lone comma names no product and reads as not known. The list "3" does
    // name one, but the agent is not shown, so the column has a dash instead.
    for (const auto& [ids, shown] : lists) {
        viewer.Update(NodeData({{L"SoftwareIDs", ids}}));
        EXPECT_EQ(viewer.GetText(6), shown) << "ids \"" << ids << "\"";
        // Each Update replaces the data as a whole. The operating system and the date set earlier
        // in this test are gone, because the new data holds nothing but SoftwareIDs.
        EXPECT_EQ(viewer.GetText(1), L"-");
        EXPECT_EQ(viewer.GetText(5), FormatText(MSG_NOT_KNOWN));
        // With data present the date column does give a number, 0, even though its text says not
        // known. Callers can't take a true result as proof of a real date.
        EXPECT_TRUE(viewer.GetNumber(5, number));
        EXPECT_EQ(number, 0);
    }
}

TEST(ComputerInfoResultViewer, AVirtualGroupShowsItsGroupAndFilterNeverStatusOrProducts) {
    LoadTestCatalogue();
    CComputerInfoResultViewer viewer(nullptr);
    viewer.SetNodeKind(CComputerInfoResultViewer::kVirtualGroupKind);
    viewer.SetItemText(L"Outdated");
    // Set on purpose: for a virtual group column 2 is the filter type, and this agent state must
    // not show through there.
    viewer.SetAgentState(20000);
    EXPECT_EQ(viewer.GetText(1), L"-");
    // SoftwareIDs is passed along to show that a group ignores it; there is no product column for
    // it to appear in.
    viewer.Update(
        NodeData({{L"VirtualGroupBase", L"Berlin"}, {L"VirtualGroupFilterType", L"2"}, {L"SoftwareIDs", L"17"}}));
    EXPECT_EQ(std::wstring(viewer.GetColumnText(0)), L"Outdated");
    EXPECT_EQ(std::wstring(viewer.GetColumnText(1)), L"Berlin");
    EXPECT_EQ(std::wstring(viewer.GetColumnText(2)), L"2");
    EXPECT_EQ(std::wstring(viewer.GetColumnText(3)), FormatText(MSG_COLUMN_OUT_OF_RANGE));
    int64_t number = 0;
    // Column 5 is the date for a computer, but a group has three columns, so there is no number to
    // give.
    EXPECT_FALSE(viewer.GetNumber(5, number));
    EXPECT_EQ(viewer.GetColumnCount(), 3);
}

TEST(ComputerInfoResultViewer, EachColumnKeepsItsTextUntilItIsAskedAgain) {
    LoadTestCatalogue();
    CComputerInfoResultViewer viewer(nullptr);
    viewer.Update(NodeData({{L"Os", L"Debian 12"}}));
    // The pointer leads into the viewer's own text for column 1. Asking for other columns, even
    // one out of range, must not overwrite it, so each column needs storage of its own.
    const wchar_t* os = viewer.GetColumnText(1);
    viewer.GetColumnText(4);
    viewer.GetColumnText(9);
    EXPECT_EQ(std::wstring(os), L"Debian 12");
    // Update replaces the data but not the texts already handed out. The old pointer is read once
    // more before column 1 is asked again; after that call it is not used any more, since the text
    // behind it is renewed.
    viewer.Update(NodeData({{L"Os", L"Debian 13"}}));
    EXPECT_EQ(std::wstring(os), L"Debian 12") << "the cached text changed before its column was asked";
    EXPECT_EQ(std::wstring(viewer.GetColumnText(1)), L"Debian 13");
}

TEST(ComputerInfoResultViewer, LocalizedTablesKeepWidthsAndKeys) {
    LoadTestCatalogue();
    const ResultColumnTable table = CComputerInfoResultViewer::LocalizedComputerColumns();
    // An assertion that stops the test, because the lines below index the table up to entry 6.
    ASSERT_EQ(ResultColumnCount(table), 7);
    EXPECT_EQ(table[1].title, FormatText(MSG_COLUMN_OS));
    EXPECT_EQ(table[1].key, L"Os");
    EXPECT_EQ(table[6].width, 177);
    EXPECT_EQ(ResultColumnCount(CComputerInfoResultViewer::LocalizedShortColumns()), 2);
    EXPECT_EQ(CComputerInfoResultViewer::LocalizedVirtualGroupColumns()[2].key, L"VirtualGroupFilterType");
}

TEST(ResultComputerInfoNode, ColumnsComeFromTheViewerAndTheStateIconRefreshesEveryView) {
    LoadTestCatalogue();
    TestConsole console;
    CComputerInfoResultViewer viewer(console.snapIn);
    viewer.SetHostName(L"host-1");
    CResultComputerInfoNode item(console.snapIn, L"Computer 1", &viewer, true);
    // Column 0 comes from the item's own name, as the viewer was given no item text. The other
    // columns are passed on to the viewer, such as the host name in column 3.
    EXPECT_EQ(item.GetResultPaneColInfo(0), L"Computer 1");
    EXPECT_EQ(item.GetResultPaneColInfo(3), L"host-1");
    EXPECT_EQ(item.GetResultViewer(), &viewer);

    // The second view exists to show that one item can have a row in several views, and that a
    // change of state reaches all of them.
    const size_t second = console.host.OpenView();
    for (size_t v : {size_t{0}, second}) {
        CHeadlessView& view = console.host.View(v);
        ASSERT_EQ(view.SelectScope(console.host.Root()), S_OK);
        RESULTDATAITEM row = item.ResultData();
        ASSERT_EQ(view.InsertItem(&row), S_OK);
    }
    CNodeIconHelper state(5);
    state.SetState(20002);
    // Just the first view is passed in, yet the loop below expects the new image in both.
    item.SetState(&console.host.View(0), state);
    const int32_t expected = CNodeIconHelper::FirstImageOfKind(1) + 3;
    EXPECT_EQ(item.ResultData().nImage, expected);
    for (size_t v : {size_t{0}, second}) {
        CHeadlessView& view = console.host.View(v);
        const int index = view.FindResult(L"Computer 1");
        // Stops the test when the row is missing; a negative index turned into size_t would point
        // far outside the results.
        ASSERT_GE(index, 0) << "view " << v;
        EXPECT_EQ(view.Results()[static_cast<size_t>(index)].image, expected) << "view " << v;
    }
}

TEST(HtmlInfoSystemNode, ItsResultPaneIsTheInformationPage) {
    LoadTestCatalogue();
    TestConsole console;
    CHtmlInfoSystemNode node(console.snapIn);
    EXPECT_EQ(node.GetDisplayName(), FormatText(MSG_INFO_NODE));
    EXPECT_EQ(node.ScopeData().nImage, 54);
    EXPECT_EQ(node.ResultData().nImage, 62);
    // The node needs its place in the scope tree first, because GetScopeItem below is what the
    // view selects by.
    ASSERT_EQ(node.InsertInto(console.snapIn->NameSpace(), console.host.Root(), false), S_OK);
    CHeadlessView& view = console.host.View(0);
    ASSERT_EQ(view.SelectScope(node.GetScopeItem()), S_OK);
    EXPECT_EQ(view.PaneKind(), EResultPaneKind::Url);
    // For a pane of the Url kind the view type is the address of the page to show, not a list or
    // control type.
    EXPECT_EQ(view.ViewType(), CHtmlInfoSystemNode::PageAddress());
    const std::wstring page = FormatText(MSG_INFO_PAGE);
    const std::wstring address = CHtmlInfoSystemNode::PageAddress();
    // Guards the subtraction below: with an address shorter than the page name the unsigned
    // difference would wrap and substr would throw.
    ASSERT_GE(address.size(), page.size());
    EXPECT_EQ(address.substr(address.size() - page.size()), page);
    std::wstring guiPath;
    // The file address is expected when a path is found. Searching backwards from position 0 can
    // match at the very start alone, which makes rfind a prefix test.
    if (CStaticNode::GetGuiPath(guiPath)) {
        EXPECT_EQ(address.rfind(L"file://", 0), 0u);
    }
}

// Records what the error-state view hands over and makes one item per entry.
class RecordingMaker : public IErrorStateItemMaker {
public:
    bool columns = true;
    int made = 0;
    std::vector<CErrorStateRecord> last;
    bool InsertColumns(IConsole2* console) override {
        // The entry with index -1 ends the table and is not a column, so one column is added. When
        // the columns member is false, the header is left alone and false is returned.
        return columns && InsertResultColumns(console->Header(), {{0, L"Error", 100, L""}, {-1, L"", 0, L""}});
    }
    bool MakeItems(CManagementCenter* snapIn, IConsole2*, const std::vector<CErrorStateRecord>& records,
                   std::vector<std::unique_ptr<CHelperNode>>& shown, CHelperNode*) override {
        // The call is counted and the records copied, so a test can tell an empty answer from no
        // call at all.
        ++made;
        last = records;
        // Makes one item more than there are records. The view must therefore count the items it
        // was given, not the records, and has something to clear even when the server lists no
        // errors.
        for (size_t i = 0; i < records.size() + 1; ++i) shown.push_back(std::make_unique<CHelperNode>(snapIn));
        return true;
    }
};

TEST(ErrorStateView, FillsFromTheServerAndClearsWhatItMade) {
    LoadTestCatalogue();
    TalvosFixture& server = TalvosFixture::Get();
    ASSERT_TRUE(server.ok()) << server.error();
    server.WriteConsoleSettings();
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", L"console-test-secret"), S_OK);
    CHeadlessView& view = console.host.View(0);

    // Declared before the views that are given its address, so it is destroyed after them.
    RecordingMaker maker;
    CErrorStateView view0(console.snapIn, 0, &console.root(), 0xFFFFFFFF, &maker);
    // The view may have columns already, so the checks compare with the count before and not with
    // a fixed number.
    const size_t columns = view.Columns().size();
    ASSERT_TRUE(view0.InsertColumns(&view));
    EXPECT_EQ(view.Columns().size(), columns + 1);
    ASSERT_TRUE(view0.Fill(&view));
    EXPECT_EQ(maker.made, 1);
    EXPECT_EQ(view0.ShownCount(), maker.last.size() + 1);
    view0.Clear(&view);
    EXPECT_EQ(view0.ShownCount(), 0u);
    // Every message box the console raised so far becomes a failure with its text, so an error
    // that was merely reported to the user does not pass unnoticed.
    for (const auto& box : console.services.boxes) ADD_FAILURE() << WideToUtf8(box.text);

    // The server knows no error states of a node it does not know.
    CErrorStateView unknown(console.snapIn, 987654, &console.root(), 0xFFFFFFFF, &maker);
    // An empty answer still counts as success: the maker is called a second time, with no records.
    EXPECT_TRUE(unknown.Fill(&view));
    EXPECT_EQ(maker.made, 2);
    EXPECT_TRUE(maker.last.empty());

    // Without a connection nothing is asked and nothing made.
    console.root().Logoff();
    // After the logoff Fill fails before it reaches the maker, so the count stays at 2.
    EXPECT_FALSE(view0.Fill(&view));
    EXPECT_EQ(maker.made, 2);

    // Without a maker of its own the view shows the error-state columns.
    CErrorStateView standard(console.snapIn, 0, &console.root(), 0);
    const size_t before = view.Columns().size();
    EXPECT_TRUE(standard.InsertColumns(&view));
    EXPECT_EQ(view.Columns().size(), before + 5);
    // Its columns can be inserted without a connection, but filling still fails, because the root
    // was logged off above.
    EXPECT_FALSE(standard.Fill(&view));
}

}  // namespace
