// Configuration pages over an item table: loading from the values tree,
// the marks of set values, storing, the context menu and scrolling.

#include "CColorBackgroundWnd.h"
#include "CConfigTreeDlgPropScrollable.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleConfigRecords.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A page with one control of each kind: 1001 check box (true/false), 1002
// edit, 1003 list by data text, 1004/1005 radio buttons of one key, 1006
// list by index, 1007 password; a constant under "general".
class TablePage : public CConfigTreeDlgPropScrollable {
public:
    // SetItemTable comes last, after the controls its rows name by id have been made. A row gives
    // section, key, control id, value type, default text and flags. Rows 1004 and 1005 share the
    // key mode/kind, so one stored text decides between the two buttons.
    explicit TablePage(ConsoleNodeConfigRecord* record) : CConfigTreeDlgPropScrollable(900, record) {
        auto* check = Make<QCheckBox>(1001, 10);
        // A click moves a tristate box from checked to unchecked, but from unchecked to the
        // partial state. The edit test starts from a checked box, so its single click gives
        // "false".
        check->setTristate(true);
        Make<QLineEdit>(1002, 40);
        auto* list = Make<QComboBox>(1003, 70);
        // The second argument is the item data, which is what the tree holds: a stored "high"
        // shows the entry "High".
        list->addItem("Low", "low");
        list->addItem("High", "high");
        auto* first = Make<QRadioButton>(1004, 100);
        auto* second = Make<QRadioButton>(1005, 130);
        // A radio button has no text of its own here; the attached value is what gets compared
        // with the stored text on loading and written on storing.
        SetAttachedValue(first, std::wstring(L"push"));
        SetAttachedValue(second, std::wstring(L"pull"));
        auto* index = Make<QComboBox>(1006, 160);
        index->addItems({"zero", "one", "two"});
        Make<QLineEdit>(1007, 190);
        SetItemTable({
            {L"general", L"enabled", 1001, ConfigTreeItem::kCheckTrueFalse, L"false", ConfigTreeItem::kReportChange},
            {L"general", L"name", 1002, ConfigTreeItem::kEdit, L"default name", 0},
            {L"general", L"level", 1003, ConfigTreeItem::kListDataText, L"low", 0},
            {L"mode", L"kind", 1004, ConfigTreeItem::kRadioText, L"push", 0},
            {L"mode", L"kind", 1005, ConfigTreeItem::kRadioText, L"push", 0},
            {L"general", L"count", 1006, ConfigTreeItem::kListIndex, L"0", 0},
            {L"general", L"secret", 1007, ConfigTreeItem::kPassword, L"", 0},
            {L"general", L"version", 0, ConfigTreeItem::kConstant, L"7", 0},
            {{}, L"", 0, ConfigTreeItem::kEnd, {}, 0},
            {L"general", L"after the end", 1002, ConfigTreeItem::kEdit, L"x", 0},
        });
    }
    // The control becomes a child of the content widget, so it moves when the page scrolls. Its
    // object name is the id in decimal, the same number the item table uses.
    template <class T>
    T* Make(int id, int top) {
        auto* control = new T(ContentWidget());
        control->setObjectName(QString::number(id));
        control->setGeometry(10, top, 150, 20);
        return control;
    }
    // The search goes down through the content widget. It gives null when the id exists but the
    // control is not a T, so a caller has to name the right class.
    template <class T>
    T* Get(int id) {
        return findChild<T*>(QString::number(id));
    }
    // Both lists record the calls of the two overrides below in order, so a test can check which
    // control reported and how often.
    std::vector<std::pair<int, std::wstring>> changes;
    std::vector<int> undefined;

protected:
    void OnValueChanged(int id, const std::wstring& value) override { changes.emplace_back(id, value); }
    void OnValueUndefined(int id) override { undefined.push_back(id); }
};

// An absent section or key gives "<missing>", which keeps it apart from a key that exists with an
// empty text, as "secret" does after loading.
std::wstring Value(const CConfigTree& tree, const wchar_t* section, const wchar_t* key) {
    const CConfigTree* s = tree.GetChild(section);
    const CConfigTree* k = s ? s->GetChild(key) : nullptr;
    return k ? k->GetString() : L"<missing>";
}

class ConfigTreePage : public ::testing::Test {
protected:
    // The name, secret and version keys are left out of the inherited tree on purpose, so that
    // loading has to fill them from the table's defaults.
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
        CConfigTree* general = record.inheritedTree.AddChild(L"general");
        general->AddChild(L"enabled", L"true");
        general->AddChild(L"level", L"high");
        general->AddChild(L"count", L"2");
        record.inheritedTree.AddChild(L"mode")->AddChild(L"kind", L"pull");
        // This is the single key in the own tree, which makes 1003 the one control marked after a
        // load.
        record.ownTree.AddChild(L"general")->AddChild(L"level", L"high");
    }
    // The services are a member of the fixture and die with it, so the process-wide pointer must
    // be cleared first.
    void TearDown() override { SetConsoleServices(nullptr); }

    TestServices services;
    // Pages keep working on this record through a pointer. It is a fixture member and the pages
    // are locals of the test bodies, so it outlives them.
    ConsoleNodeConfigRecord record;
};

TEST_F(ConfigTreePage, LoadingShowsTheValuesAndAddsMissingKeysWithTheirDefaults) {
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    EXPECT_TRUE(page.Get<QCheckBox>(1001)->isChecked());
    EXPECT_EQ(page.Get<QLineEdit>(1002)->text(), "default name");
    EXPECT_EQ(page.Get<QComboBox>(1003)->currentText(), "High");
    EXPECT_FALSE(page.Get<QRadioButton>(1004)->isChecked());
    EXPECT_TRUE(page.Get<QRadioButton>(1005)->isChecked());
    // List by index: the stored "2" counts from zero and selects the third entry.
    EXPECT_EQ(page.Get<QComboBox>(1006)->currentText(), "two");
    // The missing key is in the values tree now, not in the own tree.
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"name"), L"default name");
    EXPECT_EQ(Value(record.ownTree, L"general", L"name"), L"<missing>");
    // Only the key of the own tree is marked; the two radio buttons share one frame.
    EXPECT_TRUE(page.IsHighlighted(1003));
    EXPECT_FALSE(page.IsHighlighted(1002));
    EXPECT_EQ(page.HighlightOf(1004), page.HighlightOf(1005));
    ASSERT_NE(page.HighlightOf(1002), nullptr);
    // The frame stands two pixels outside the control on each side: the edit at 10,40 with size
    // 150 x 20 gets a frame at 8,38 with size 154 x 24.
    EXPECT_EQ(page.HighlightOf(1002)->geometry(), page.Get<QLineEdit>(1002)->geometry().adjusted(-2, -2, 2, 2));
}

// Row 1 is general/name, which the inherited tree lacks. Without a default there is nothing to
// show, so the load fails. An empty default is different: "secret" has one and loads.
TEST_F(ConfigTreePage, AMissingKeyWithoutDefaultFailsTheLoad) {
    TablePage page(&record);
    std::vector<ConfigTreeItem> table = page.ItemTable();
    table[1].defaultValue.reset();
    page.SetItemTable(table);
    EXPECT_FALSE(page.LoadValues());
}

TEST_F(ConfigTreePage, AnEditMarksTheValueAndTheStoreSetsItOnTheNode) {
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    page.show();
    QLineEdit* name = page.Get<QLineEdit>(1002);
    name->setFocus();
    // The text cursor stands at the end after loading, so the typed character is appended and the
    // store later finds "default name!".
    QTest::keyClicks(name, "!");
    EXPECT_TRUE(page.IsHighlighted(1002));
    // The point 6,10 lies on the indicator at the left edge. The buttons and the box have no
    // caption, so a click in the middle of their 150 pixels could miss.
    QTest::mouseClick(page.Get<QRadioButton>(1004), Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
    // The click went to 1004 but 1005 is asked: the mark belongs to the key both buttons share.
    EXPECT_TRUE(page.IsHighlighted(1005));
    QTest::mouseClick(page.Get<QCheckBox>(1001), Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
    ASSERT_EQ(page.changes.size(), 1u);  // only the flagged entry reports
    EXPECT_EQ(page.changes[0], (std::pair<int, std::wstring>(1001, L"false")));
    ASSERT_TRUE(page.StoreValues());
    EXPECT_EQ(Value(record.ownTree, L"general", L"name"), L"default name!");
    EXPECT_EQ(Value(record.ownTree, L"mode", L"kind"), L"push");
    // A store also writes the shown values to the inherited tree, while the constant below goes
    // there without entering the own tree.
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"enabled"), L"false");
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"version"), L"7");
    EXPECT_EQ(Value(record.ownTree, L"general", L"version"), L"<missing>");
    // The password is stored in its encoded form and shown decoded.
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"secret").size(), 100u);
}

TEST_F(ConfigTreePage, ResettingDropsTheKeyFromTheOwnTreeAtTheNextStore) {
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    // The caller owns the menu, hence the unique_ptr. The object names of its actions are the
    // command numbers.
    std::unique_ptr<QMenu> menu(page.MakeContextMenu(1003));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);  // 207 is only offered without marks
    EXPECT_EQ(menu->actions()[0]->objectName(), "201");
    // Loading has already marked 1003, so marking it (201) is greyed and taking the mark away
    // (202) is offered.
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    // The list is moved to "Low" first, to show that 202 brings back the value of the inherited
    // tree as well as dropping the mark.
    page.Get<QComboBox>(1003)->setCurrentIndex(0);
    menu->actions()[1]->trigger();  // 202
    EXPECT_EQ(page.Get<QComboBox>(1003)->currentText(), "High");
    EXPECT_FALSE(page.IsHighlighted(1003));
    ASSERT_TRUE(page.StoreValues());
    EXPECT_EQ(Value(record.ownTree, L"general", L"level"), L"<missing>");
    // 201 marks an unmarked value, which the store then sets.
    page.RunContextCommand(1006, CConfigTreeDlgPropBase::kCommandMarkSet);
    ASSERT_TRUE(page.StoreValues());
    EXPECT_EQ(Value(record.ownTree, L"general", L"count"), L"2");
    // WM_APP+2: everything back, no marks.
    page.Get<QLineEdit>(1002)->setText("changed");
    // The text "changed" was set after the last store, so the inherited tree still holds "default
    // name". A store in between would have made "changed" the value to go back to.
    EXPECT_EQ(page.ResetToValues(), 0);
    EXPECT_EQ(page.Get<QLineEdit>(1002)->text(), "default name");
    EXPECT_FALSE(page.IsHighlighted(1006));
}

TEST_F(ConfigTreePage, WithoutMarksEveryShownValueCountsAndOnlyTheResetIsOffered) {
    // This has to be set before the load, because loading already acts on it by adding missing
    // keys to the own tree too.
    record.noHighlight = true;
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    EXPECT_EQ(Value(record.ownTree, L"general", L"name"), L"default name");  // added to both trees
    // The level key is in the own tree and would be marked otherwise; in this mode presence there
    // shows no frame.
    EXPECT_FALSE(page.IsHighlighted(1003));
    std::unique_ptr<QMenu> menu(page.MakeContextMenu(1002));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), "207");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    QLineEdit* name = page.Get<QLineEdit>(1002);
    QTest::keyClicks(name, "?");
    EXPECT_FALSE(page.IsHighlighted(1002));
    // The menu was made before the edit, yet its action resets the text as it stands when
    // triggered.
    menu->actions()[0]->trigger();
    EXPECT_EQ(name->text(), "default name");
    ASSERT_TRUE(page.StoreValues());
    // Nobody touched the radio buttons and the own tree had no mode section, but in this mode the
    // store writes the shown value there.
    EXPECT_EQ(Value(record.ownTree, L"mode", L"kind"), L"pull");
}

// A page of one key shown by controls made by the case.
class OneKeyPage : public CConfigTreeDlgPropBase {
public:
    // The controls must exist before the table is built from them. Each direct child gives one row
    // for the same key s/k, so two radio buttons give two rows; widgets nested inside a control
    // give none.
    OneKeyPage(ConsoleNodeConfigRecord* record, const std::function<void(QWidget*)>& make, int type)
        : CConfigTreeDlgPropBase(901, record) {
        make(this);
        std::vector<ConfigTreeItem> table;
        for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            table.push_back({L"s", L"k", control->objectName().toInt(), type, L"", 0});
        SetItemTable(table);
    }
};

TEST_F(ConfigTreePage, EveryValueTypeShowsAndStoresItsText) {
    const auto check = [](QWidget* page) { (new QCheckBox(page))->setObjectName("1"); };
    const auto dataList = [](QWidget* page) {
        auto* list = new QComboBox(page);
        list->setObjectName("1");
        list->addItem("ten", 10);
        list->addItem("twenty", 20);
        list->addItem("thirty", 30);
    };
    const auto radios = [](QWidget* page) {
        for (int i = 1; i <= 2; ++i) {
            auto* button = new QRadioButton(page);
            button->setObjectName(QString::number(i));
            // The attached values are the numbers 5 and 10, so a stored "10" checks the second
            // button, and checking the first stores "5".
            CConfigTreeDlgPropBase::SetAttachedValue(button, static_cast<long long>(i) * 5);
        }
    };
    const auto toggle = [](QWidget* page) { page->findChild<QCheckBox*>("1")->toggle(); };
    const auto noChange = [](QWidget*) {};
    // The stored text is loaded, the change is applied to the page, and the expected text is read
    // back after a store. "TRUE" comes back as "true", and "maybe" matches neither word, so the
    // box stays unchecked and stores "no".
    struct Case {
        const char* what;
        std::function<void(QWidget*)> make;
        int type;
        const wchar_t* stored;
        std::function<void(QWidget*)> change;
        const wchar_t* expected;
    } cases[] = {
        {"1/0 checked", check, ConfigTreeItem::kCheck10, L"1", noChange, L"1"},
        {"1/0 toggled", check, ConfigTreeItem::kCheck10, L"1", toggle, L"0"},
        {"true/false without case", check, ConfigTreeItem::kCheckTrueFalse, L"TRUE", noChange, L"true"},
        {"yes/no toggled", check, ConfigTreeItem::kCheckYesNo, L"no", toggle, L"yes"},
        {"another word leaves the box", check, ConfigTreeItem::kCheckYesNo, L"maybe", noChange, L"no"},
        {"list by numeric data", dataList, ConfigTreeItem::kListData, L"20", noChange, L"20"},
        {"list by numeric data, changed", dataList, ConfigTreeItem::kListData, L"20",
         [](QWidget* page) { page->findChild<QComboBox*>("1")->setCurrentIndex(2); }, L"30"},
        {"list by index", dataList, ConfigTreeItem::kListIndex, L"2", noChange, L"2"},
        {"radio by number", radios, ConfigTreeItem::kRadioNumber, L"10", noChange, L"10"},
        {"radio by number, changed", radios, ConfigTreeItem::kRadioNumber, L"10",
         [](QWidget* page) { page->findChild<QRadioButton*>("1")->setChecked(true); }, L"5"},
    };
    for (const Case& c : cases) {
        // A fresh record for each case keeps one case's stored text from reaching the next. The
        // changes are made by program instead of clicks, and the store still picks them up.
        ConsoleNodeConfigRecord one;
        one.inheritedTree.AddChild(L"s")->AddChild(L"k", c.stored);
        OneKeyPage page(&one, c.make, c.type);
        ASSERT_TRUE(page.LoadValues()) << c.what;
        c.change(&page);
        ASSERT_TRUE(page.StoreValues()) << c.what;
        EXPECT_EQ(Value(one.inheritedTree, L"s", L"k"), c.expected) << c.what;
    }
}

// A half-checked box and a list without selection have no text to store. The store fails and
// reports the control's id once through OnValueUndefined.
TEST_F(ConfigTreePage, UndefinedValuesFailTheStore) {
    struct Case {
        const char* what;
        std::function<void(TablePage&)> make;
        int control;
    } cases[] = {
        {"check box in its third state",
         [](TablePage& p) { p.Get<QCheckBox>(1001)->setCheckState(Qt::PartiallyChecked); }, 1001},
        {"list without selection", [](TablePage& p) { p.Get<QComboBox>(1003)->setCurrentIndex(-1); }, 1003},
    };
    for (const Case& c : cases) {
        TablePage page(&record);
        ASSERT_TRUE(page.LoadValues());
        c.make(page);
        EXPECT_FALSE(page.StoreValues()) << c.what;
        EXPECT_EQ(page.undefined, std::vector<int>{c.control}) << c.what;
    }
}

TEST_F(ConfigTreePage, APasswordTooLongForItsStoredFormIsRefusedWithAMessage) {
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    // The limit concerns bytes, not characters: each of the 30 characters takes three bytes in
    // UTF-8.
    page.Get<QLineEdit>(1007)->setText(QString(30, QChar(0x20AC)));  // 90 bytes of UTF-8
    EXPECT_FALSE(page.StoreValues());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_PASSWORD_TOO_LONG));
    // The key keeps the default it was loaded with, not a cut form.
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"secret"), L"");
}

// For takes the content height and the visible height. 1210 in 410 leaves a range of 800, with
// steps of 40 and 80. IntoView leaves 10 pixels above the target, so 500 gives 490, and it stays
// within 0 to 800. A range of 20 would give tiny steps, so both are 5.
TEST(ConfigPageScrollArithmetic, StepsRangeAndIntoView) {
    const ConfigPageScroll none = ConfigPageScroll::For(300, 400);
    EXPECT_FALSE(none.CanScroll());
    // Content that fits gives a range of 0, not -100, and so any wanted position clamps to 0.
    EXPECT_EQ(none.Maximum(), 0);
    EXPECT_EQ(none.Clamp(50), 0);
    const ConfigPageScroll tall = ConfigPageScroll::For(1210, 410);
    EXPECT_TRUE(tall.CanScroll());
    EXPECT_EQ(tall.Maximum(), 800);
    EXPECT_EQ(tall.LineStep(), 40);
    EXPECT_EQ(tall.PageStep(), 80);
    EXPECT_EQ(tall.IntoView(500), 490);
    EXPECT_EQ(tall.IntoView(5), 0);
    EXPECT_EQ(tall.IntoView(1200), 800);
    const ConfigPageScroll little = ConfigPageScroll::For(430, 410);
    EXPECT_EQ(little.LineStep(), 5);
    EXPECT_EQ(little.PageStep(), 5);
}

TEST_F(ConfigTreePage, ATallPageScrollsByWheelAndDrag) {
    TablePage page(&record);
    ASSERT_TRUE(page.LoadValues());
    // The height at InitScrolling becomes the content height. With 1000 taken here and 200 visible
    // after the next resize, the range is 800.
    page.resize(300, 1000);
    page.InitScrolling();
    page.resize(300, 200);
    page.show();
    ASSERT_FALSE(page.ScrollBar()->isHidden());
    EXPECT_EQ(page.ScrollBar()->maximum(), 800);
    EXPECT_EQ(page.cursor().shape(), Qt::OpenHandCursor);
    // A delta of -240 is two wheel notches of 120. Each scrolls one line step of 40, so the
    // position becomes 80.
    QWheelEvent down(QPointF(50, 50), page.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &down);
    EXPECT_EQ(page.ScrollPosition(), 80);
    EXPECT_EQ(page.Get<QLineEdit>(1002)->mapTo(&page, QPoint(0, 0)).y(), 40 - 80);
    // Dragging up by 30 pixels scrolls down by 30.
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, QPoint(250, 150));
    EXPECT_EQ(page.cursor().shape(), Qt::ClosedHandCursor);
    // The move is built by hand so that it carries the left button as held; the changed button is
    // NoButton, as a move changes none. The x of 250 lies right of the controls, which end at 160,
    // so the drag happens on the bare page.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 120), page.mapToGlobal(QPointF(250, 120)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &move);
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::NoModifier, QPoint(250, 120));
    EXPECT_EQ(page.ScrollPosition(), 110);
    page.ScrollIntoView(page.Get<QLineEdit>(1007));
    // Control 1007 has its top at 190, and the 10 pixels kept above it give 180.
    EXPECT_EQ(page.ScrollPosition(), 180);
    // A size change goes back to the top.
    page.resize(300, 250);
    EXPECT_EQ(page.ScrollPosition(), 0);
    // The content height is still the 1000 from InitScrolling, so 250 visible pixels leave 750.
    EXPECT_EQ(page.ScrollBar()->maximum(), 750);
}

}  // namespace
