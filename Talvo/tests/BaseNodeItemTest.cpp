// The item base: the split of notifications into handlers (with delete,
// paste and query paste of single and multi-selection objects), the context
// menu walked from a menu resource with its placeholders, the toolbars, the
// records handed to the host and the column tables.

#include "CBaseNodeItem.h"
#include "CConsoleResources.h"
#include "CHelperNode.h"
#include "CSnapInDataObject.h"
#include "mmc/CHeadlessHost.h"
#include "mmc/CHeadlessMenu.h"
#include "mmc/CHeadlessToolbar.h"
#include "mmc/CHeadlessView.h"

#include "ConsoleHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An item that records which handler ran and answers what the test set.
class RecordingItem : public CBaseNodeItem {
public:
    // Every handler returns this value, so a test can see how Notify passes a handler's result on
    // and what it does after an answer other than S_OK.
    HRESULT answer = S_OK;
    // Grows over the life of the item; a test that reuses an item clears it or looks at the last
    // entry.
    std::vector<std::string> calls;
    // The selection of the latest multi handler, in the order it was passed. The pointers are not
    // owned.
    std::vector<CBaseNodeItem*> lastSelection;
    CBaseNodeItem* lastSource = nullptr;

    // Shared by all the handlers: notes the name and gives back the answer set by the test.
    HRESULT Record(const char* name) {
        calls.emplace_back(name);
        return answer;
    }
    HRESULT OnActivate(IConsole2*, bool) override { return Record("activate"); }
    HRESULT OnAddImages(IImageList*) override { return Record("images"); }
    HRESULT OnCutOrMove(IConsole2*) override { return Record("cut"); }
    HRESULT OnExpand(bool, IConsole2*, HSCOPEITEM) override { return Record("expand"); }
    HRESULT OnRefresh(IConsole2*) override { return Record("refresh"); }
    HRESULT OnRemoveChildren(IConsole2*) override { return Record("remove children"); }
    HRESULT OnRename(IConsole2*, const wchar_t*) override { return Record("rename"); }
    HRESULT OnSelect(IConsole2*, bool, bool) override { return Record("select"); }
    HRESULT OnShow(IConsole2*, bool) override { return Record("show"); }
    HRESULT OnViewChange(IConsole2*, LPARAM, LONG_PTR) override { return Record("view change"); }
    HRESULT OnContextHelp() override { return Record("context help"); }
    HRESULT OnInitOcx(IUnknown*) override { return Record("init ocx"); }
    HRESULT OnListpad(IConsole2*, LPARAM) override { return Record("listpad"); }
    HRESULT OnDelete(IConsole2*) override { return Record("delete"); }
    HRESULT OnDeleteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) override {
        lastSelection = selection;
        return Record("delete multi");
    }
    // Keeps the source item, so a test can check that Notify resolved the data object to the item
    // it was made for.
    HRESULT OnPaste(IConsole2*, CBaseNodeItem* source) override {
        lastSource = source;
        return Record("paste");
    }
    HRESULT OnPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) override {
        lastSelection = selection;
        return Record("paste multi");
    }
    HRESULT OnQueryPaste(IConsole2*, CBaseNodeItem* source) override {
        lastSource = source;
        return Record("query paste");
    }
    HRESULT OnQueryPasteMulti(IConsole2*, const std::vector<CBaseNodeItem*>& selection) override {
        lastSelection = selection;
        return Record("query paste multi");
    }
};

// Sends a notification with null in the interface arguments and with CCT_SCOPE as the type. An
// event that needs a view, such as the double click, is therefore sent through Notify directly.
HRESULT Send(CBaseNodeItem& item, MMC_NOTIFY_TYPE event, LPARAM arg = 0, LPARAM param = 0) {
    return item.Notify(event, arg, param, nullptr, nullptr, CCT_SCOPE, nullptr);
}

// Checks both the answer and the calls: a handled event runs exactly one handler, and one without
// a handler leaves calls empty.
TEST(BaseNodeItem, EachNotificationReachesItsOneHandler) {
    struct Case {
        MMC_NOTIFY_TYPE event;
        LPARAM arg;
        const char* handler;  // null: no handler runs
        HRESULT answer;
    };
    // The argument is picked so that the event is well formed: MAKELONG(1, 1) for a selection puts
    // scope in the low word and selected in the high word. A delete with argument 0 reaches the
    // plain delete handler, while one with a data object is treated differently.
    const Case cases[] = {
        {MMCN_ACTIVATE, 1, "activate", S_OK},
        {MMCN_ADD_IMAGES, 0, "images", S_OK},
        {MMCN_CUTORMOVE, 0, "cut", S_OK},
        {MMCN_DELETE, 0, "delete", S_OK},
        {MMCN_EXPAND, 1, "expand", S_OK},
        {MMCN_REFRESH, 0, "refresh", S_OK},
        {MMCN_REMOVE_CHILDREN, 0, "remove children", S_OK},
        {MMCN_RENAME, 1, "rename", S_OK},
        {MMCN_SELECT, MAKELONG(1, 1), "select", S_OK},
        {MMCN_SHOW, 1, "show", S_OK},
        {MMCN_VIEW_CHANGE, 2, "view change", S_OK},
        {MMCN_CONTEXTHELP, 0, "context help", S_OK},
        {MMCN_INITOCX, 0, "init ocx", S_OK},
        {MMCN_LISTPAD, 1, "listpad", S_OK},
        {MMCN_SNAPINHELP, 0, nullptr, S_FALSE},
        {MMCN_CLICK, 0, nullptr, E_NOTIMPL},
        {MMCN_COLUMN_CLICK, 0, nullptr, E_NOTIMPL},
        // A paste without a place for the moved object is not one.
        {MMCN_PASTE, 0, nullptr, E_NOTIMPL},
    };
    // A new item for each row, so that the size check sees only this row's calls.
    for (const Case& c : cases) {
        RecordingItem item;
        item.answer = S_OK;
        // The last argument is always 0, which for MMCN_PASTE means that there is no place to
        // return the moved object.
        EXPECT_EQ(Send(item, c.event, c.arg, 0), c.answer) << std::hex << c.event;
        if (c.handler) {
            ASSERT_EQ(item.calls.size(), 1u) << std::hex << c.event;
            EXPECT_EQ(item.calls[0], c.handler);
        } else {
            EXPECT_TRUE(item.calls.empty()) << std::hex << c.event;
        }
    }
}

// Covers MMCN_DELETE with an object in its argument: one made for a single item is refused with
// E_NOTIMPL and runs no handler, not even the plain delete.
TEST(BaseNodeItem, DeleteOfADataObjectTakesOnlyAMultiSelection) {
    RecordingItem item, other;
    auto* single = new CSnapInDataObject(&other, CCT_RESULT);
    EXPECT_EQ(Send(item, MMCN_DELETE, reinterpret_cast<LPARAM>(single)), E_NOTIMPL);
    EXPECT_TRUE(item.calls.empty());
    single->Release();

    // The selection contains the receiving item too, and that does not stop the delete. Both
    // pointers must arrive in the order given.
    auto* multi = new CSnapInDataObject(std::vector<CBaseNodeItem*>{&other, &item});
    EXPECT_EQ(Send(item, MMCN_DELETE, reinterpret_cast<LPARAM>(multi)), S_OK);
    ASSERT_EQ(item.calls, std::vector<std::string>{"delete multi"});
    EXPECT_EQ(item.lastSelection, (std::vector<CBaseNodeItem*>{&other, &item}));
    multi->Release();
}

// Follows the moved pointer and the reference count through a paste. The object is handed back
// only when the handler answers S_OK.
TEST(BaseNodeItem, ASuccessfulPasteHandsThePastedObjectBack) {
    RecordingItem target, source;
    auto* pasted = new CSnapInDataObject(&source, CCT_SCOPE);

    IDataObject* moved = nullptr;
    // S_FALSE counts as success for the SUCCEEDED macro, so this case shows that the handing back
    // depends on S_OK itself: moved stays null although the handler ran.
    target.answer = S_FALSE;
    EXPECT_EQ(Send(target, MMCN_PASTE, reinterpret_cast<LPARAM>(pasted), reinterpret_cast<LPARAM>(&moved)), S_FALSE);
    EXPECT_EQ(moved, nullptr);
    EXPECT_EQ(target.lastSource, &source);

    target.answer = S_OK;
    EXPECT_EQ(Send(target, MMCN_PASTE, reinterpret_cast<LPARAM>(pasted), reinterpret_cast<LPARAM>(&moved)), S_OK);
    ASSERT_EQ(moved, pasted);
    // The object handed back holds a reference of its own.
    EXPECT_EQ(pasted->Release(), 1u);
    // The count goes from 1 at creation to 2 when the object is handed back, then to 1 and 0 with
    // the two releases. The object ends here and neither pointer may be used as an object again.
    EXPECT_EQ(moved->Release(), 0u);

    // A null object gives E_UNEXPECTED. DOBJ_CUSTOMOCX is one of MMC's marker values and no
    // address of an object, so it has to be recognised before anything is called on it.
    EXPECT_EQ(Send(target, MMCN_PASTE, 0, reinterpret_cast<LPARAM>(&moved)), E_UNEXPECTED);
    EXPECT_EQ(Send(target, MMCN_PASTE, reinterpret_cast<LPARAM>(DOBJ_CUSTOMOCX), reinterpret_cast<LPARAM>(&moved)),
              E_NOTIMPL);

    auto* multi = new CSnapInDataObject(std::vector<CBaseNodeItem*>{&source});
    // Cleared so that the comparison below proves a new assignment.
    moved = nullptr;
    EXPECT_EQ(Send(target, MMCN_PASTE, reinterpret_cast<LPARAM>(multi), reinterpret_cast<LPARAM>(&moved)), S_OK);
    // The earlier pastes are still in calls, so only the last entry is looked at.
    EXPECT_EQ(target.calls.back(), "paste multi");
    EXPECT_EQ(moved, multi);
    // Two releases again, one for the reference handed back and one for that of the creation.
    moved->Release();
    multi->Release();
}

// An item may not be pasted onto itself, alone or as part of a selection. The refusal comes before
// the handler, so the item is not even asked.
TEST(BaseNodeItem, QueryPasteRefusesTheItemOntoItself) {
    RecordingItem target, source;
    // When multi is empty the object is made from single, otherwise from multi and single is
    // ignored. A null handler means that no handler may run.
    struct Case {
        std::vector<CBaseNodeItem*> multi;  // empty: a single object of single
        CBaseNodeItem* single;
        HRESULT answer;
        const char* handler;
    };
    // In the third row one of the two selected items is the target, and that is enough to refuse
    // the whole selection. Without the target in it, the fourth row reaches the multi handler.
    const Case cases[] = {
        {{}, &target, S_FALSE, nullptr},
        {{}, &source, S_OK, "query paste"},
        {{&source, &target}, nullptr, S_FALSE, nullptr},
        {{&source}, nullptr, S_OK, "query paste multi"},
    };
    for (const Case& c : cases) {
        // The target serves all rows, so its calls must be emptied for the checks on one row to
        // hold.
        target.calls.clear();
        auto* object = c.multi.empty() ? new CSnapInDataObject(c.single, CCT_SCOPE) : new CSnapInDataObject(c.multi);
        EXPECT_EQ(Send(target, MMCN_QUERY_PASTE, reinterpret_cast<LPARAM>(object)), c.answer);
        if (c.handler)
            EXPECT_EQ(target.calls, std::vector<std::string>{c.handler});
        else
            EXPECT_TRUE(target.calls.empty());
        // The test holds the reference from the creation and gives it up once the answer is
        // checked.
        object->Release();
    }
    // As with a paste, a null object and a marker value get different errors: E_UNEXPECTED for the
    // first, E_NOTIMPL for the second.
    EXPECT_EQ(Send(target, MMCN_QUERY_PASTE, 0), E_UNEXPECTED);
    EXPECT_EQ(Send(target, MMCN_QUERY_PASTE, reinterpret_cast<LPARAM>(DOBJ_CUSTOMWEB)), E_NOTIMPL);
}

// A double click is answered by selecting the item's own scope node in the view, so the outcome
// depends on whether the item has a place in the tree.
TEST(BaseNodeItem, ADoubleClickNotTakenSelectsTheItemsScopeNode) {
    LoadTestCatalogue();
    TestConsole console;
    // Never inserted into the tree, so it has no scope node to select and the click ends in
    // E_NOTIMPL.
    CBaseNodeItem loose;
    CHeadlessView& view = console.host.View(0);
    EXPECT_EQ(loose.Notify(MMCN_DBLCLICK, 0, 0, nullptr, nullptr, CCT_RESULT, &view), E_NOTIMPL);

    const HSCOPEITEM root = console.host.Root();
    CBaseNodeItem& rootItem = console.root();
    EXPECT_EQ(rootItem.Notify(MMCN_DBLCLICK, 0, 0, nullptr, nullptr, CCT_RESULT, &view), S_OK);
    // The selection is checked on both sides, in the view and in what the item itself reports.
    EXPECT_EQ(view.SelectedScope(), root);
    EXPECT_EQ(rootItem.GetSelectedScopeItem(), root);
}

// The item keeps a scope record and a result record. They get different values here (images 4 and
// 9, parameters 77 and 78), so each check shows which record an answer was read from.
TEST(BaseNodeItem, RecordsAndDataObjectsAreHandedOutWithTheirErrors) {
    CBaseNodeItem item;
    item.SetDisplayName(L"Büro");
    item.ScopeData().nImage = 4;
    item.ScopeData().nOpenImage = 5;
    item.ScopeData().lParam = 77;
    item.ResultData().nImage = 9;
    item.ResultData().lParam = 78;
    item.ResultData().nIndex = 3;

    SCOPEDATAITEM scope;
    // The mask names the fields the host asks for.
    scope.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM;
    ASSERT_EQ(item.GetScopePaneInfo(&scope), S_OK);
    EXPECT_EQ(std::wstring(scope.displayname), L"Büro");
    EXPECT_EQ(scope.nImage, 4);
    EXPECT_EQ(scope.nOpenImage, 5);
    EXPECT_EQ(scope.lParam, 77);

    RESULTDATAITEM asScope;
    asScope.mask = RDI_STR | RDI_IMAGE | RDI_PARAM | RDI_INDEX;
    // With bScopeItem set, the same call answers from the scope record: image 4 and parameter 77
    // instead of 9 and 78.
    asScope.bScopeItem = 1;
    // A value that cannot come from the item. It must still be -5 afterwards: a scope item's index
    // is left alone although the mask asks for it.
    asScope.nIndex = -5;
    ASSERT_EQ(item.GetResultPaneInfo(&asScope), S_OK);
    EXPECT_EQ(std::wstring(asScope.str), L"Büro");
    EXPECT_EQ(asScope.nImage, 4);
    EXPECT_EQ(asScope.lParam, 77);
    EXPECT_EQ(asScope.nIndex, -5);
    // Without bScopeItem the result record is used, and its index 3 is filled in.
    RESULTDATAITEM asResult;
    asResult.mask = RDI_STR | RDI_IMAGE | RDI_PARAM | RDI_INDEX;
    ASSERT_EQ(item.GetResultPaneInfo(&asResult), S_OK);
    EXPECT_EQ(asResult.nImage, 9);
    EXPECT_EQ(asResult.lParam, 78);
    EXPECT_EQ(asResult.nIndex, 3);

    // A missing out pointer gives E_FAIL from the two record getters but E_POINTER from
    // GetDataObject further down.
    EXPECT_EQ(item.GetScopeData(nullptr), E_FAIL);
    EXPECT_EQ(item.GetResultData(nullptr), E_FAIL);
    SCOPEDATAITEM* scopeRecord = nullptr;
    ASSERT_EQ(item.GetScopeData(&scopeRecord), S_OK);
    // The caller gets the address of the item's own record and no copy, so a write through it
    // changes the item.
    EXPECT_EQ(scopeRecord, &item.ScopeData());
    EXPECT_EQ(item.GetDataObject(nullptr, CCT_SCOPE), E_POINTER);
    IDataObject* object = nullptr;
    ASSERT_EQ(item.GetDataObject(&object, CCT_RESULT), S_OK);
    CBaseNodeItem* found = nullptr;
    // Preset to a type that differs from the expected one, so the check on CCT_RESULT shows that
    // GetDataClass wrote it.
    DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
    EXPECT_EQ(CSnapInDataObject::GetDataClass(object, &found, &type), S_OK);
    EXPECT_EQ(found, &item);
    EXPECT_EQ(type, CCT_RESULT);
    std::vector<uint8_t> name;
    EXPECT_EQ(object->GetDataHere(RegisterClipboardFormat(CCF_DISPLAY_NAME), name), S_OK);
    // The name travels as UTF-16, low byte first, with its terminator: four characters and the
    // zero make 10 bytes, and U+00FC becomes FC 00. The width of wchar_t on the platform must not
    // show in this format.
    EXPECT_EQ(name, (std::vector<uint8_t>{'B', 0, 0xFC, 0, 'r', 0, 'o', 0, 0, 0}));
    object->Release();
}

// A menu resource with all kinds of entries, and an item that fills its
// placeholders and hides one entry.
class MenuItem : public CBaseNodeItem {
public:
    // A copy of what a placeholder said about itself, taken during the call so that the test need
    // not keep the placeholder.
    struct Seen {
        long id;
        long insertionPoint;
        std::wstring submenuText;
    };
    std::vector<Seen> placeholders;

    // The id under which MenuWalk stores its menu resource; the two must stay equal.
    int GetMenuID() const override { return 9101; }
    // The hidden flag alone leaves 33003 out of the menu. Combined with MF_GRAYED on 33010 it does
    // not: that entry is still added, with both flags.
    void UpdateMenuState(long commandId, const std::wstring&, long& flags) override {
        if (commandId == 33003) flags = kMenuItemHidden;
        if (commandId == 33010) flags = kMenuItemHidden | MF_GRAYED;
    }
    // Called once for each placeholder entry in the resource. Only 33100 is filled; 33202 is
    // recorded but gets no items, which shows that an unfilled placeholder leaves nothing in the
    // menu.
    void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) override {
        placeholders.push_back({placeholder.GetId(), placeholder.GetInsertionPoint(), placeholder.GetSubmenuText()});
        if (placeholder.GetId() == 33100) {
            placeholder.AddItem(35001, L"Verb", L"Runs the verb", MF_CHECKED);
            // Items added through the returned placeholder go below the new submenu, so "Inner"
            // has 35002 as its insertion point.
            std::unique_ptr<CMenuPlaceholder> sub = placeholder.AddSubMenu(35002, L"Verbs", L"", 0);
            sub->AddItem(35003, L"Inner", L"", 0);
        }
    }
};

// Puts a menu and its status texts into the shared resources before each test and takes them out
// afterwards.
class MenuWalk : public ::testing::Test {
protected:
    void SetUp() override {
        LoadTestCatalogue();
        auto& resources = CConsoleResources::Instance();
        using E = MenuResourceEntry;
        // The first popup goes to the top, the second to new and the fourth to view. The third
        // entry is no popup and the fifth popup lies beyond the four insertion points, so neither
        // may produce anything.
        MenuResource menu;
        menu.topLevel = {
            E::Popup(1, L"top",
                     {E::Item(33001, L"Open"), E::Separator(), E::Item(33100, kMenuPlaceholderText),
                      E::Popup(33200, L"More", {E::Item(33201, L"Deep"), E::Item(33202, kMenuPlaceholderText)}),
                      E::Item(33003, L"Hidden"), E::Item(33004, std::wstring(200, L'x'), MF_GRAYED)}),
            E::Popup(2, L"new", {E::Item(33010, L"Grayed new")}),
            E::Item(3, L"not a popup"),
            E::Popup(4, L"view", {E::Item(33030, L"View entry")}),
            E::Popup(5, L"fifth", {E::Item(33040, L"Never")}),
        };
        resources.SetMenu(9101, menu);
        resources.SetString(33001, L"Opens it");
        // Longer than the status text the menu takes, as the 200 characters of the item's name are
        // longer than its name.
        resources.SetString(33004, std::wstring(300, L's'));
    }
    // The resources are a single instance for the whole process, so anything left here would be
    // seen by later tests.
    void TearDown() override {
        CConsoleResources::Instance().Remove(9101);
        CConsoleResources::Instance().Remove(33001);
        CConsoleResources::Instance().Remove(33004);
    }
};

// Compares the complete menu in order: entries, separator, submenus and the items that the
// placeholders brought in.
TEST_F(MenuWalk, EntriesGoToTheirInsertionPointsWithPlaceholdersFilled) {
    MenuItem item;
    CHeadlessMenu menu;
    // All four insertion points are allowed, so whatever is missing from the result was left out
    // for another reason.
    long allowed =
        CCM_INSERTIONALLOWED_TOP | CCM_INSERTIONALLOWED_NEW | CCM_INSERTIONALLOWED_TASK | CCM_INSERTIONALLOWED_VIEW;
    EXPECT_EQ(item.AddMenuItems(&menu, &allowed, CCT_SCOPE), S_OK);

    const long top = CCM_INSERTIONPOINTID_PRIMARY_TOP;
    struct Expected {
        long id;
        std::wstring name;
        long point;
        long flags;
        long special;
    };
    // The placeholders do not appear themselves; the items of 33100 stand in its position, between
    // the separator and "More". Entries inside a submenu carry the submenu's id as their insertion
    // point, so "Deep" has 33200. The name of 33004 is cut from 200 to 127 characters.
    const std::vector<Expected> expected = {
        {33001, L"Open", top, MF_STRING, 0},
        {0, L"", top, MF_SEPARATOR, CCM_SPECIAL_SEPARATOR},
        {35001, L"Verb", top, MF_CHECKED, 0},
        {35002, L"Verbs", top, MF_POPUP, CCM_SPECIAL_SUBMENU},
        {35003, L"Inner", 35002, 0, 0},
        {33200, L"More", top, MF_POPUP, CCM_SPECIAL_SUBMENU},
        {33201, L"Deep", 33200, MF_STRING, 0},
        {33004, std::wstring(127, L'x'), top, MF_GRAYED, 0},
        {33010, L"Grayed new", CCM_INSERTIONPOINTID_PRIMARY_NEW, item.kMenuItemHidden | MF_GRAYED, 0},
        {33030, L"View entry", CCM_INSERTIONPOINTID_PRIMARY_VIEW, MF_STRING, 0},
    };
    // Stops the test on a wrong count, because the loop and the checks after it index the entries.
    ASSERT_EQ(menu.Entries().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = menu.Entries()[i];
        EXPECT_EQ(entry.commandId, expected[i].id) << i;
        EXPECT_EQ(entry.name, expected[i].name) << i;
        EXPECT_EQ(entry.insertionPoint, expected[i].point) << i;
        EXPECT_EQ(entry.flags, expected[i].flags) << i;
        EXPECT_EQ(entry.specialFlags, expected[i].special) << i;
    }
    EXPECT_EQ(menu.Entries()[0].statusText, L"Opens it");
    EXPECT_EQ(menu.Entries()[2].statusText, L"Runs the verb");
    // Entry 7 is 33004, whose status text of 300 characters is cut to 255.
    EXPECT_EQ(menu.Entries()[7].statusText, std::wstring(255, L's'));

    // Both placeholders are offered to the item, also the one nested in "More". The nested one
    // names the submenu's id and text; the one at the top has an empty text.
    ASSERT_EQ(item.placeholders.size(), 2u);
    EXPECT_EQ(item.placeholders[0].id, 33100);
    EXPECT_EQ(item.placeholders[0].insertionPoint, top);
    EXPECT_EQ(item.placeholders[0].submenuText, L"");
    EXPECT_EQ(item.placeholders[1].id, 33202);
    EXPECT_EQ(item.placeholders[1].insertionPoint, 33200);
    EXPECT_EQ(item.placeholders[1].submenuText, L"More");
}

// Only the view bit is set, so one entry remains. Both placeholders sit in the first popup, and an
// item is not asked to fill a popup that is not walked.
TEST_F(MenuWalk, OnlyAllowedInsertionPointsAreWalked) {
    MenuItem item;
    CHeadlessMenu menu;
    long allowed = CCM_INSERTIONALLOWED_VIEW;
    EXPECT_EQ(item.AddMenuItems(&menu, &allowed, CCT_SCOPE), S_OK);
    ASSERT_EQ(menu.Entries().size(), 1u);
    EXPECT_EQ(menu.Entries()[0].commandId, 33030);
    EXPECT_TRUE(item.placeholders.empty());
}

// An id of 0 and an id without a resource both count as an empty menu: S_OK and no entries, not an
// error.
TEST_F(MenuWalk, NoMenuIdOrNoResourceGivesNoEntries) {
    struct NoMenu : CBaseNodeItem {
        int GetMenuID() const override { return 0; }
    } none;
    struct Missing : CBaseNodeItem {
        int GetMenuID() const override { return 9199; }
    } missing;
    long allowed = CCM_INSERTIONALLOWED_TOP;
    CHeadlessMenu menu;
    EXPECT_EQ(none.AddMenuItems(&menu, &allowed, CCT_SCOPE), S_OK);
    EXPECT_EQ(missing.AddMenuItems(&menu, &allowed, CCT_SCOPE), S_OK);
    EXPECT_TRUE(menu.Entries().empty());
}

// An item with one toolbar (and one whose resource is missing).
class ToolbarItem : public CBaseNodeItem {
public:
    std::vector<long> commands;
    bool selected = true;
    // No toolbar resource is stored for 9499, so only 9452 can be made.
    std::vector<int> GetToolbarInfo() const override { return {9452, 9499}; }
    // Answers per button and state: all but 33002 are enabled, only 33003 is checked, and any
    // other state is off.
    bool UpdateToolbarButton(long id, MMC_BUTTON_STATE state) override {
        if (state == ENABLED) return id != 33002;
        return state == CHECKED && id == 33003;
    }
    void SetToolbarButtonInfo(long id, uint8_t& state, uint8_t& style) override {
        // The base sets the state first; the checked bit is then added to it, so the enabled bit
        // of 33003 survives.
        CBaseNodeItem::SetToolbarButtonInfo(id, state, style);
        if (id == 33003) state |= TBSTATE_CHECKED;
    }
    HRESULT ProcessCommand(long id, bool& handled, DATA_OBJECT_TYPES) override {
        commands.push_back(id);
        handled = true;
        return S_OK;
    }
};

// Takes one toolbar through its life in order: made by SetControlbar, attached and updated on a
// selection, disabled on the deselection, then clicked.
TEST(BaseNodeItemToolbar, ToolbarsAreMadeOnceAttachedAndTheirButtonsFollowTheItem) {
    LoadTestCatalogue();
    ToolbarResource toolbar;
    // 48 pixels of width give three images of 16, one for each command that is no separator.
    toolbar.bitmap.width = 48;
    toolbar.bitmap.height = 16;
    toolbar.bitmap.pixels.assign(48 * 16, RGB(192, 192, 192));
    // The 0 stands for a separator and uses up no image. Hence 33002 is button 2 but has image 1.
    toolbar.commands = {33001, 0, 33002, 33003};
    CConsoleResources::Instance().SetToolbar(9452, toolbar);
    // The part before the line break is the button's text and the part after it the tooltip. A
    // string without a break, like the next one, serves as both.
    CConsoleResources::Instance().SetString(33001, L"Run\nRuns the thing");
    CConsoleResources::Instance().SetString(33002, L"Stop");

    TestConsole console;
    CHeadlessView& view = console.host.View(0);
    ToolbarItem item;
    ToolbarMap map;
    EXPECT_EQ(item.SetControlbar(&view, nullptr, map), S_OK);
    // The toolbar without a resource is skipped: it gets no map entry and does not make the call
    // fail.
    ASSERT_EQ(map.size(), 1u);
    auto* made = dynamic_cast<CHeadlessToolbar*>(map.at(9452));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ImageCount(), 3);
    ASSERT_EQ(made->Buttons().size(), 4u);
    EXPECT_EQ(made->Buttons()[0].text, L"Run");
    EXPECT_EQ(made->Buttons()[0].tooltip, L"Runs the thing");
    EXPECT_EQ(made->Buttons()[1].type, TBSTYLE_SEP);
    EXPECT_EQ(made->Buttons()[2].text, L"Stop");
    EXPECT_EQ(made->Buttons()[2].tooltip, L"Stop");
    EXPECT_EQ(made->Buttons()[2].image, 1);
    EXPECT_EQ(made->Buttons()[3].state, TBSTATE_ENABLED | TBSTATE_CHECKED);

    // Known toolbars are not made again.
    EXPECT_EQ(item.SetControlbar(&view, nullptr, map), S_OK);
    // The same pointer shows that the second call found the toolbar in the map and made no new
    // one.
    EXPECT_EQ(map.at(9452), made);

    // Low word 1 for scope, high word 1 for selected: the toolbar is attached, then each button
    // takes the state that UpdateToolbarButton gives.
    EXPECT_EQ(item.ControlbarNotify(&view, nullptr, map, MMCN_SELECT, MAKELONG(1, 1), 0, CCT_SCOPE), S_OK);
    EXPECT_EQ(view.AttachedToolbars(), std::vector<CHeadlessToolbar*>{made});
    EXPECT_TRUE(made->HasState(33001, ENABLED));
    EXPECT_FALSE(made->HasState(33002, ENABLED));
    EXPECT_TRUE(made->HasState(33003, CHECKED));
    EXPECT_FALSE(made->HasState(33001, CHECKED));

    // The high word is now 0, a deselection. Buttons are disabled without regard to the item's
    // answers, which would still be enabled for 33001 and 33003.
    EXPECT_EQ(item.ControlbarNotify(&view, nullptr, map, MMCN_SELECT, MAKELONG(1, 0), 0, CCT_SCOPE), S_OK);
    EXPECT_FALSE(made->HasState(33001, ENABLED));
    EXPECT_FALSE(made->HasState(33003, ENABLED));

    // For a click the command id is in the second of the two parameters; the first is 0 here.
    EXPECT_EQ(item.ControlbarNotify(&view, nullptr, map, MMCN_BTN_CLICK, 0, 33003, CCT_SCOPE), S_OK);
    EXPECT_EQ(item.commands, std::vector<long>{33003});

    // The resources outlive the test, so the toolbar and its two strings are removed by id.
    for (int id : {9452, 33001, 33002}) CConsoleResources::Instance().Remove(id);
}

// A scope node with the toolbar of ToolbarItem, shown through the console's
// own component.
class ToolbarNode : public CHelperNode {
public:
    explicit ToolbarNode(CManagementCenter* snapIn) : CHelperNode(snapIn) { m_displayName = L"Tools"; }
    std::vector<long> commands;
    std::vector<int> GetToolbarInfo() const override { return {9452}; }
    // No button is ever checked here; 33002 is the disabled one that the click test needs.
    bool UpdateToolbarButton(long id, MMC_BUTTON_STATE state) override { return state == ENABLED && id != 33002; }
    // Notes the id, so the test can tell a click that reached the node from one that stopped
    // earlier.
    HRESULT ProcessCommand(long id, bool& handled, DATA_OBJECT_TYPES) override {
        commands.push_back(id);
        handled = true;
        return S_OK;
    }
};

// Here the clicks start at the host's view and pass the console's component, where the test above
// calls the item directly.
TEST(BaseNodeItemToolbar, TheHostsButtonsReachTheSelectedNodeThroughTheComponent) {
    LoadTestCatalogue();
    ToolbarResource toolbar;
    // Two images of 16 pixels for the two commands.
    toolbar.bitmap.width = 32;
    toolbar.bitmap.height = 16;
    toolbar.bitmap.pixels.assign(32 * 16, RGB(192, 192, 192));
    toolbar.commands = {33001, 33002};
    CConsoleResources::Instance().SetToolbar(9452, toolbar);

    TestConsole console;
    CHeadlessView& view = console.host.View(0);
    EXPECT_EQ(view.ClickToolbarButton(33001), S_FALSE) << "no toolbar is attached yet";
    ToolbarNode node(console.snapIn);
    // The node needs a scope item before it can be selected, and selecting it is what attaches its
    // toolbar.
    ASSERT_EQ(node.InsertInto(console.snapIn->NameSpace(), console.host.Root(), false), S_OK);
    ASSERT_EQ(view.SelectScope(node.GetScopeItem()), S_OK);
    ASSERT_EQ(view.AttachedToolbars().size(), 1u);
    EXPECT_EQ(view.ClickToolbarButton(33001), S_OK);
    EXPECT_EQ(view.ClickToolbarButton(33002), S_FALSE) << "a disabled button does nothing";
    // No attached toolbar has this id, and the answer is S_FALSE as for a disabled button.
    EXPECT_EQ(view.ClickToolbarButton(34444), S_FALSE);
    // Of the four clicks only the one on the enabled button of the attached toolbar may have run a
    // command.
    EXPECT_EQ(node.commands, std::vector<long>{33001});
    // The node is a local object that ends before the console does, so it is taken out of the tree
    // first.
    node.RemoveFromTree(console.snapIn->NameSpace());
    CConsoleResources::Instance().Remove(9452);
}

// Covers both ways a table stops: at its end row, which is a success, and at a column the header
// refuses, which is a failure.
TEST(BaseNodeItemColumns, ATableGoesInUpToItsEndRowOrItsFirstRefusedColumn) {
    LoadTestCatalogue();
    TestConsole console;
    CHeadlessView& view = console.host.View(0);
    // The row with index -1 ends the table, so the fourth row is neither counted nor inserted
    // although its index 2 would be the next free one.
    const ResultColumnTable table = {
        {0, L"Name", 130, L""}, {1, L"Os", 0, L"Os"}, {-1, L"", 0, L""}, {2, L"after the end", 10, L""}};
    EXPECT_EQ(ResultColumnCount(table), 2);
    ASSERT_TRUE(InsertResultColumns(view.Header(), table));
    ASSERT_EQ(view.Columns().size(), 2u);
    EXPECT_EQ(view.Columns()[0].title, L"Name");
    EXPECT_EQ(view.Columns()[0].width, 130);
    // A width of 0 in the table asks for automatic width and reaches the header as MMCLV_AUTO.
    EXPECT_EQ(view.Columns()[1].width, MMCLV_AUTO);
    EXPECT_EQ(view.Columns()[1].format, LVCFMT_LEFT);

    // The header refuses a column beyond its last one.
    const ResultColumnTable gap = {{5, L"far", 10, L""}, {2, L"never", 10, L""}, {-1, L"", 0, L""}};
    // The view has columns 0 and 1, so index 5 is refused. The next row has the fitting index 2
    // but is not tried any more, and the count stays at 2.
    EXPECT_FALSE(InsertResultColumns(view.Header(), gap));
    EXPECT_EQ(view.Columns().size(), 2u);
    // A table without an end row is counted to its real end.
    EXPECT_EQ(ResultColumnCount({{0, L"no end row", 1, L""}}), 1);
}

}  // namespace
