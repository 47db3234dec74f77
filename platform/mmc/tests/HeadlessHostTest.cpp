// The headless host against a small snap-in of the test: the rules snap-ins
// rely on (expand once, rename on S_OK, default verb, paste and move, view
// changes to every view, sort).

#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessView.h"
#include "mmc/IExtendContextMenu.h"
#include "mmc/IResultDataCompare.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// A data object naming cookies (more than one for a multi-selection).
class FakeDataObject : public IDataObject {
public:
    // The object starts with one reference, which belongs to whoever asked for it, and counts
    // itself in *live so that a test can tell whether the objects were released.
    explicit FakeDataObject(std::vector<MMC_COOKIE> cookies, int* live) : cookies(std::move(cookies)), m_live(live) {
        ++*m_live;
    }
    HRESULT GetDataHere(CLIPFORMAT, std::vector<uint8_t>&) override { return DV_E_CLIPFORMAT; }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        const uint32_t left = --m_refs;
        if (left == 0) {
            --*m_live;
            delete this;
        }
        return left;
    }
    std::vector<MMC_COOKIE> cookies;

private:
    uint32_t m_refs = 1;
    int* m_live;
};

// The cast is unchecked, so the argument must be a data object made by this snap-in, never null or
// a special one.
std::vector<MMC_COOKIE> CookiesOf(IDataObject* object) { return static_cast<FakeDataObject*>(object)->cookies; }

struct Record {
    std::wstring name;
    int number = 0;
};

// Scope items 1..3 under the root (cookie 0); result items 100.. in every
// scope item's list.
struct SnapInState {
    std::map<MMC_COOKIE, Record> scope{{0, {L"Root", 0}}, {1, {L"Alpha", 3}}, {2, {L"Beta", 1}}, {3, {L"Gamma", 2}}};
    // Text and number order differ on purpose: by text a-item, b-item, c-item; by number a-item
    // (2), c-item (7), b-item (10). The sort test can thus tell which comparison ran.
    std::map<MMC_COOKIE, Record> results{{100, {L"b-item", 10}}, {101, {L"a-item", 2}}, {102, {L"c-item", 7}}};
    std::map<MMC_NOTIFY_TYPE, int> notified;
    std::vector<std::vector<MMC_COOKIE>> pasted, moved;
    // The tests set these answers to choose how the component replies to a rename commit, a double
    // click and a paste query.
    HRESULT renameAnswer = S_OK;
    HRESULT doubleClickAnswer = E_NOTIMPL;
    HRESULT queryPasteAnswer = S_OK;
    // Nothing resets this flag, so a test must check that it is still false before it selects
    // several items.
    bool multiSelectAsked = false;
    bool compareByNumber = false;
    std::vector<long> commands;
    int viewChanges = 0;
    int liveObjects = 0;
};

// The component of one view. All components write to the same SnapInState, so counts add up over
// the views, while the console, verb and text members belong to one view.
class FakeComponent : public IComponent, public IResultDataCompare {
public:
    explicit FakeComponent(SnapInState& state) : m_state(state) {}
    // The view releases its component when it goes.
    uint32_t Release() override {
        // The inherited Release frees nothing, and CreateComponent made this object with new.
        // There is no count here, so the first Release ends the component.
        delete this;
        return 0;
    }
    HRESULT Initialize(IConsole2* console) override {
        m_console = console;
        return S_OK;
    }
    HRESULT Notify(IDataObject* object, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override {
        // Counted before the switch, so notifications that are declined or not handled count as
        // well.
        ++m_state.notified[event];
        switch (event) {
        case MMCN_SHOW:
            if (arg) {
                m_console->Header()->InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
                // The map runs in cookie order, so the list starts as b-item, a-item, c-item,
                // followed by the scope rows Alpha and Beta: five rows in all.
                for (const auto& [cookie, record] : m_state.results) {
                    RESULTDATAITEM item;
                    item.mask = RDI_STR | RDI_PARAM;
                    // The row holds a marker instead of a text: the host asks GetDisplayInfo for
                    // the name, which is thus stored in the state alone.
                    item.str = MMC_CALLBACK;
                    item.lParam = cookie;
                    m_console->ResultData()->InsertItem(&item);
                }
                for (MMC_COOKIE cookie : {1, 2}) {
                    RESULTDATAITEM item;
                    item.mask = RDI_STR | RDI_PARAM;
                    // This flag makes GetDisplayInfo look up cookies 1 and 2 in the scope table;
                    // in the results table at() would throw for them.
                    item.bScopeItem = 1;
                    item.str = MMC_CALLBACK;
                    item.lParam = cookie;
                    m_console->ResultData()->InsertItem(&item);
                }
            }
            return S_OK;
        case MMCN_RENAME:
            // Arg 0 asks whether the item may be renamed; param is a new name to read on the
            // commit alone.
            if (arg == 0) return S_OK;
            // S_FALSE also counts as success for SUCCEEDED, so the comparison is with S_OK itself;
            // any other answer leaves the old name.
            if (m_state.renameAnswer == S_OK)
                m_state.results[CookiesOf(object).front()].name = reinterpret_cast<const wchar_t*>(param);
            return m_state.renameAnswer;
        case MMCN_DBLCLICK: return m_state.doubleClickAnswer;
        case MMCN_QUERY_PASTE: return m_state.queryPasteAnswer;
        case MMCN_PASTE: {
            m_state.pasted.push_back(CookiesOf(reinterpret_cast<IDataObject*>(arg)));
            // A non-null param asks for an object naming the items that were taken over. It lists
            // the same cookies as the source, and its first reference passes to the receiver,
            // which must release it.
            if (param)
                *reinterpret_cast<IDataObject**>(param) =
                    new FakeDataObject(CookiesOf(reinterpret_cast<IDataObject*>(arg)), &m_state.liveObjects);
            return S_OK;
        }
        case MMCN_CUTORMOVE: m_state.moved.push_back(CookiesOf(reinterpret_cast<IDataObject*>(arg))); return S_OK;
        case MMCN_VIEW_CHANGE: ++m_state.viewChanges; return S_OK;
        case MMCN_SELECT:
            // The high word says whether the item is being selected: 0x10000 gives 1, and a
            // deselection gives 0 and leaves the verbs alone. The comma makes the query fill
            // m_verb before it is used.
            if (HIWORD(arg)) m_console->QueryConsoleVerb(&m_verb), m_verb->SetVerbState(MMC_VERB_RENAME, ENABLED, 1);
            return S_OK;
        default: return S_FALSE;
        }
    }
    HRESULT Destroy(MMC_COOKIE) override { return S_OK; }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES, IDataObject** object) override {
        if (cookie == MMC_MULTI_SELECT_COOKIE) {
            m_state.multiSelectAsked = true;
            std::vector<MMC_COOKIE> selected;
            RESULTDATAITEM item;
            // The walk starts before the first row and reuses one record: each call moves nIndex
            // on and leaves nState as the filter. It ends at S_FALSE, so with a-item and c-item
            // selected it collects 101 and 102.
            item.nIndex = -1;
            item.nState = LVIS_SELECTED;
            while (m_console->ResultData()->GetNextItem(&item) == S_OK) selected.push_back(item.lParam);
            *object = new FakeDataObject(selected, &m_state.liveObjects);
            return S_OK;
        }
        *object = new FakeDataObject({cookie}, &m_state.liveObjects);
        return S_OK;
    }
    HRESULT GetResultViewType(MMC_COOKIE cookie, std::wstring& viewType, long* options) override {
        *options = MMC_VIEW_OPTIONS_MULTISELECT;
        // Gamma alone answers with a page; the empty text keeps the list for the other scope
        // items. The pane kind test needs both.
        viewType = cookie == 3 ? L"file:///page.html" : L"";
        return S_OK;
    }
    HRESULT GetDisplayInfo(RESULTDATAITEM* item) override {
        const auto& table = item->bScopeItem ? m_state.scope : m_state.results;
        // The text is copied into a member because item->str points into it after the return; it
        // holds until the next call. An unknown cookie makes at() throw.
        m_text = table.at(item->lParam).name;
        item->str = m_text.data();
        return S_OK;
    }
    HRESULT CompareObjects(IDataObject* a, IDataObject* b) override {
        return CookiesOf(a) == CookiesOf(b) ? S_OK : S_FALSE;
    }
    // E_NOTIMPL leaves the order to the host's text comparison. Otherwise the result is always the
    // ascending one, such as 7 - 10 = -3 for c-item before b-item; reversing it for a descending
    // sort is left to the host.
    HRESULT Compare(LPARAM, MMC_COOKIE a, MMC_COOKIE b, int* result) override {
        if (!m_state.compareByNumber) return E_NOTIMPL;
        *result = m_state.results.at(a).number - m_state.results.at(b).number;
        return S_OK;
    }

private:
    SnapInState& m_state;
    // Set by Initialize, which must therefore come before the first MMCN_SHOW, MMCN_SELECT or
    // multi-selection query.
    IConsole2* m_console = nullptr;
    IConsoleVerb* m_verb = nullptr;
    std::wstring m_text;
};

// The snap-in object, which also provides the menu entries. It keeps the inherited Release that
// frees nothing, so the fixture can hold it as a plain member.
class FakeSnapIn : public IComponentData, public IExtendContextMenu {
public:
    explicit FakeSnapIn(SnapInState& state) : m_state(state) {}
    HRESULT Initialize(IConsoleNameSpace2* nameSpace, IConsole2*) override {
        m_nameSpace = nameSpace;
        return S_OK;
    }
    HRESULT CreateComponent(IComponent** component) override {
        *component = new FakeComponent(m_state);
        return S_OK;
    }
    HRESULT Notify(IDataObject* object, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) override {
        ++m_state.notified[event];
        // Children are added under the root alone (cookie 0) and not on a collapse. Without the
        // cookie check, expanding Alpha would insert the same three items below it.
        if (event == MMCN_EXPAND && arg && CookiesOf(object).front() == 0) {
            for (MMC_COOKIE cookie : {1, 2, 3}) {
                SCOPEDATAITEM item;
                // SDI_PARENT is 0 and sets no bit; it spells out that relativeID, here the
                // expanded item from param, is the parent.
                item.mask = SDI_STR | SDI_PARAM | SDI_PARENT;
                item.displayname = MMC_CALLBACK;
                item.lParam = cookie;
                item.relativeID = static_cast<HSCOPEITEM>(param);
                m_nameSpace->InsertItem(&item);
            }
        }
        return S_OK;
    }
    HRESULT Destroy() override { return S_OK; }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES, IDataObject** object) override {
        *object = new FakeDataObject({cookie}, &m_state.liveObjects);
        return S_OK;
    }
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) override {
        m_text = m_state.scope.at(item->lParam).name;
        item->displayname = m_text.data();
        return S_OK;
    }
    HRESULT CompareObjects(IDataObject* a, IDataObject* b) override {
        return CookiesOf(a) == CookiesOf(b) ? S_OK : S_FALSE;
    }
    HRESULT AddMenuItems(IDataObject*, IContextMenuCallback* callback, long*) override {
        // The record lives on the stack, so AddItem has to take what it needs before it returns.
        // Id 7 is what Command later records.
        CONTEXTMENUITEM item;
        item.strName = L"Connect";
        item.strStatusBarText = L"Connects";
        item.lCommandID = 7;
        item.lInsertionPointID = CCM_INSERTIONPOINTID_PRIMARY_TOP;
        return callback->AddItem(&item);
    }
    HRESULT Command(long id, IDataObject*) override {
        m_state.commands.push_back(id);
        return S_OK;
    }

private:
    SnapInState& m_state;
    IConsoleNameSpace2* m_nameSpace = nullptr;
    std::wstring m_text;
};

class HeadlessHostTest : public ::testing::Test {
protected:
    // The order matters: expanding the root inserts the children, only then can Alpha be found,
    // and selecting it fills the result list that the tests work on.
    void SetUp() override {
        ASSERT_EQ(host.Start(), S_OK);
        ASSERT_EQ(host.Expand(host.Root()), S_OK);
        alpha = host.FindChild(host.Root(), L"Alpha");
        ASSERT_NE(alpha, 0);
        ASSERT_EQ(view().SelectScope(alpha), S_OK);
    }
    CHeadlessView& view() { return host.View(0); }
    size_t Result(const std::wstring& name) {
        const int index = view().FindResult(name);
        // An ASSERT cannot be used in a function that returns a value, so a missing name is
        // reported here and the test goes on.
        EXPECT_GE(index, 0) << "no result item";
        return static_cast<size_t>(index);
    }

    // Members are destroyed in reverse order, so the host goes first, while the snap-in and the
    // state that its components refer to still exist.
    SnapInState state;
    FakeSnapIn snapIn{state};
    CHeadlessHost host{&snapIn};
    HSCOPEITEM alpha = 0;
};

TEST_F(HeadlessHostTest, AScopeItemIsExpandedOnceAndNamedByTheSnapIn) {
    EXPECT_EQ(host.DisplayName(host.Root()), L"Root");
    ASSERT_EQ(host.Expand(host.Root()), S_OK);
    // SetUp has already expanded the root once, so the second call must not have sent another
    // notification.
    EXPECT_EQ(state.notified[MMCN_EXPAND], 1);
    std::vector<std::wstring> names;
    for (HSCOPEITEM child : host.Children(host.Root())) names.push_back(host.DisplayName(child));
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}));
    SCOPEDATAITEM item;
    item.ID = host.Root();
    ASSERT_EQ(host.GetItem(&item), S_OK);
    // EXPANDEDONCE is 0x3 and shares its bits with NORMAL (0x1) and BOLD (0x2), so both bits are
    // compared; a test for non-zero would pass for a normal item.
    EXPECT_EQ(item.nState & MMC_SCOPE_ITEM_STATE_EXPANDEDONCE, MMC_SCOPE_ITEM_STATE_EXPANDEDONCE);
}

TEST_F(HeadlessHostTest, ARenameIsKeptOnlyWhenTheSnapInAnswersSOk) {
    struct Case {
        HRESULT answer;
        const wchar_t* expected;
    };
    // S_OK has to come last: it really renames the item, after which no row called a-item is left
    // to look up.
    for (const Case& c : {Case{S_FALSE, L"a-item"}, Case{E_FAIL, L"a-item"}, Case{S_OK, L"renamed"}}) {
        state.renameAnswer = c.answer;
        EXPECT_EQ(view().RenameResult(Result(L"a-item"), L"renamed"), c.answer);
        EXPECT_EQ(state.results[101].name, c.expected);
    }
    EXPECT_GE(view().FindResult(L"renamed"), 0);
}

TEST_F(HeadlessHostTest, ADoubleClickThatTheSnapInDoesNotHandleRunsTheDefaultVerb) {
    HRESULT hr = S_OK;
    // The handled click comes first because the second one moves the scope selection away from
    // Alpha.
    state.doubleClickAnswer = S_OK;
    EXPECT_EQ(view().DoubleClick(Result(L"Beta"), &hr), MMC_VERB_NONE);
    EXPECT_EQ(view().SelectedScope(), alpha);
    state.doubleClickAnswer = E_NOTIMPL;
    EXPECT_EQ(view().DoubleClick(Result(L"Beta"), &hr), MMC_VERB_OPEN);
    EXPECT_EQ(hr, E_NOTIMPL);
    // Beta's row stands for a scope item, so opening it selects that item in the tree.
    EXPECT_EQ(view().SelectedScope(), host.FindChild(host.Root(), L"Beta"));
}

TEST_F(HeadlessHostTest, PasteSendsTheSingleOrTheMultiSelectionObjectAndMovesAfterACut) {
    const HSCOPEITEM gamma = host.FindChild(host.Root(), L"Gamma");
    ASSERT_EQ(view().SelectResults({Result(L"a-item")}), S_OK);
    view().Copy();
    ASSERT_EQ(view().Paste(gamma), S_OK);
    EXPECT_FALSE(state.multiSelectAsked);
    EXPECT_TRUE(state.moved.empty()) << "a copy moved its source";

    ASSERT_EQ(view().SelectResults({Result(L"a-item"), Result(L"c-item")}), S_OK);
    EXPECT_TRUE(state.multiSelectAsked);
    view().Cut();
    state.queryPasteAnswer = S_FALSE;
    // The declined paste must also keep the cut pending, since the next paste is expected to
    // complete it as a move.
    EXPECT_EQ(view().Paste(gamma), S_FALSE);
    EXPECT_EQ(state.pasted.size(), 1u) << "pasted although the query declined";
    state.queryPasteAnswer = S_OK;
    ASSERT_EQ(view().Paste(gamma), S_OK);
    ASSERT_EQ(state.pasted.size(), 2u);
    // Compared as sets because the order of the selected rows does not matter here.
    EXPECT_EQ(std::set<MMC_COOKIE>(state.pasted.back().begin(), state.pasted.back().end()),
              (std::set<MMC_COOKIE>{101, 102}));
    ASSERT_EQ(state.moved.size(), 1u);
    // The component handed back an object with the pasted cookies in the same order, so the two
    // vectors must match exactly.
    EXPECT_EQ(state.moved.front(), state.pasted.back());
}

TEST_F(HeadlessHostTest, AViewChangeReachesEveryViewAndDataObjectsAreReleased) {
    const size_t second = host.OpenView();
    ASSERT_EQ(host.View(second).SelectScope(host.FindChild(host.Root(), L"Beta")), S_OK);
    ASSERT_EQ(view().UpdateAllViews(nullptr, 2, 0), S_OK);
    // Two views are open and each component adds one to the shared counter.
    EXPECT_EQ(state.viewChanges, 2);
    EXPECT_EQ(host.View(second).LastViewChange().data, 2);
    // The menu and the two-row selection ask for further data objects, so the count below covers
    // these paths as well as SetUp.
    view().ScopeMenu(alpha);
    view().SelectResults({0, 1});
    EXPECT_EQ(state.liveObjects, 0) << "the host leaks data objects";
}

TEST_F(HeadlessHostTest, SortUsesTheComponentsComparisonElseTheText) {
    // compareByNumber is still false, so Compare declines and the text decides.
    view().Sort(0, 0, 0);
    EXPECT_EQ(view().ResultText(0, 0), L"Alpha");
    EXPECT_EQ(view().ResultText(2, 0), L"a-item");
    // Only the result items: their numbers decide.
    std::vector<HRESULTITEM> scopeRows;
    // The handles are collected first because deleting rows inside this loop would change the list
    // it walks.
    for (const auto& row : view().Results())
        if (row.scopeItem) scopeRows.push_back(row.id);
    // Compare looks cookies up in the results table, where those of Alpha and Beta are missing and
    // at() would throw, so their rows must go before the numeric sort.
    for (HRESULTITEM id : scopeRows) view().DeleteItem(id, 0);
    state.compareByNumber = true;
    view().Sort(0, RSI_DESCENDING, 0);
    std::vector<std::wstring> order;
    for (size_t i = 0; i < view().Results().size(); ++i) order.push_back(view().ResultText(i, 0));
    // Numbers 10, 7, 2 give this order; a descending sort by text would start with c-item.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"b-item", L"c-item", L"a-item"}));
}

TEST_F(HeadlessHostTest, MenusCommandsAndPaneKinds) {
    CHeadlessMenu menu = view().ScopeMenu(alpha);
    const CHeadlessMenu::Entry* connect = menu.Find(L"Connect");
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->statusText, L"Connects");
    ASSERT_EQ(view().RunScopeCommand(alpha, connect->commandId), S_OK);
    EXPECT_EQ(state.commands, (std::vector<long>{7}));
    EXPECT_EQ(view().PaneKind(), EResultPaneKind::List);
    ASSERT_EQ(view().SelectScope(host.FindChild(host.Root(), L"Gamma")), S_OK);
    EXPECT_EQ(view().PaneKind(), EResultPaneKind::Url);
    // The component enabled this verb when it was told of a selection; the mask ignores other
    // state bits.
    EXPECT_EQ(view().VerbStates(MMC_VERB_RENAME) & ENABLED, ENABLED);
}

}  // namespace
