// Configuration pages made from a description: ids, layout, lists,
// tooltips, read-only and master controls, and the checks when saving.

#include "CColorBackgroundWnd.h"
#include "CDynamicConfigDlg.h"
#include "CValidateControlBase.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleConfigRecords.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogTestSupport.h"
#include "WireEnums.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The label is derived from the name, so name "a" gets the label "Label of a". Fields without an
// argument here, such as flags, listelements, validation, minVal and maxVal, stay as
// ConsoleConfigParameter sets them until a test changes them. The name must not be null, because
// it is appended to a std::wstring.
ConsoleConfigParameter Param(int type, const wchar_t* name, const wchar_t* value = L"",
                             const wchar_t* subsection = L"") {
    ConsoleConfigParameter parameter;
    parameter.type = type;
    parameter.name = name;
    parameter.label = std::wstring(L"Label of ") + name;
    parameter.value = value;
    parameter.subsection = subsection;
    return parameter;
}

// Takes the parameters by value and moves them in, so a caller can pass a braced list or keep its
// own vector. An empty list is a valid section too.
ConsoleConfigSection Section(const wchar_t* name, std::vector<ConsoleConfigParameter> parameters,
                             const wchar_t* label = L"Page") {
    ConsoleConfigSection section;
    section.name = name;
    section.label = label;
    section.parameters = std::move(parameters);
    return section;
}

// Where a check box without text takes a click.
const QPoint kIndicator(6, 10);

// Walks two levels down, section then key. An absent section or key gives "<missing>", which keeps
// it apart from a key that is present with an empty text; the test of switched-off defaults relies
// on that difference.
std::wstring Value(const CConfigTree& tree, const wchar_t* section, const wchar_t* key) {
    const CConfigTree* s = tree.GetChild(section);
    const CConfigTree* k = s ? s->GetChild(key) : nullptr;
    return k ? k->GetString() : L"<missing>";
}

// Rows step by 30 from 10, so "a" ends at 40. A new group pushes its first row down by 20 (40 to
// 60) and its box starts 15 above that row, at 45. The second section goes on with caption G, so
// the group runs across the section border and ends at 90 + 30 = 120. H repeats the steps: row
// 140, box 125 to 170, and a margin of 10 makes the content 180 high.
TEST(DynamicConfigLayoutArithmetic, RowsGroupsAndIds) {
    ConsoleConfigDescription description;
    description.sections = {
        Section(L"s1",
                {Param(MP_STRING, L"a"), Param(MP_HIDDEN, L"h", L"x", L"G"), Param(MP_MASTER, L"m", L"1", L"G")}),
        Section(L"s2", {Param(MP_NUMBER, L"n", L"", L"G"), Param(MP_LIST, L"l", L"", L"H")}),
    };
    const DynamicConfigLayout layout = DynamicConfigLayout::For(description);
    // Pairs of control id and top. Ids count through the sections from 10000 without a restart;
    // the hidden parameter uses up 10001 but gets -1 as its top, so adding one shifts the ids of
    // the later controls and not their rows.
    const std::vector<std::pair<int, int>> expected = {
        {10000, 10}, {10001, -1}, {10002, 60}, {10003, 90}, {10004, 140}};
    ASSERT_EQ(layout.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.rows[i].controlId, expected[i].first) << i;
        EXPECT_EQ(layout.rows[i].top, expected[i].second) << i;
    }
    ASSERT_EQ(layout.groups.size(), 2u);
    EXPECT_EQ(layout.groups[0].caption, L"G");
    EXPECT_EQ(layout.groups[0].top, 45);
    EXPECT_EQ(layout.groups[0].bottom, 120);
    EXPECT_EQ(layout.groups[1].caption, L"H");
    EXPECT_EQ(layout.groups[1].top, 125);
    EXPECT_EQ(layout.groups[1].bottom, 170);
    EXPECT_EQ(layout.contentHeight, 180);
}

// Two rules compete. The fixed rule puts a control of 175 at the right with a margin of 10: for
// 400 that is 400 - 10 - 175 = 215, which leaves 195 for the label. The label rule makes the label
// 10 wider than the widest text: for 600 and 100 that is 110, the control starts at 10 + 110 + 10
// = 130 and gets 600 - 130 - 10 = 460. The label rule applies while its label is narrower than the
// fixed one. At 305 and 90 both rules give the same columns.
TEST(DynamicConfigLayoutArithmetic, ColumnsFollowTheWidthAndTheWidestLabel) {
    struct Case {
        int width, widest;
        int labelWidth, controlLeft, controlWidth, groupRight;
    } cases[] = {
        {400, 0, 195, 215, 175, 400},    // not measured: the fixed control column
        {600, 100, 110, 130, 460, 600},  // narrow labels: the controls take the rest
        {300, 100, 95, 115, 175, 300},   // labels too wide: the fixed column again
        {305, 89, 99, 119, 176, 305},    // 99 < 100: by the label
        {305, 90, 100, 120, 175, 305},   // 100 is not less than 100
    };
    for (const Case& c : cases) {
        const DynamicConfigLayout::Columns columns = DynamicConfigLayout::ColumnsFor(c.width, c.widest);
        EXPECT_EQ(columns.labelLeft, 10);
        EXPECT_EQ(columns.labelWidth, c.labelWidth) << c.width << "/" << c.widest;
        EXPECT_EQ(columns.controlLeft, c.controlLeft) << c.width << "/" << c.widest;
        EXPECT_EQ(columns.controlWidth, c.controlWidth) << c.width << "/" << c.widest;
        EXPECT_EQ(columns.groupRight, c.groupRight) << c.width << "/" << c.widest;
    }
}

// A closing semicolon adds no empty item, and an empty text gives no items at all. Without data
// each item carries its own text as data. With data an entry is cut at its first equals sign, so
// "a=b=c" becomes "a" with "b=c", and an entry without one, such as "plain", is dropped.
TEST(DynamicListElements, SplitsPlainAndDataLists) {
    struct Case {
        const wchar_t* elements;
        bool withData;
        std::vector<std::pair<std::wstring, std::wstring>> items;
    } cases[] = {
        {L"one;two;three;", false, {{L"one", L"one"}, {L"two", L"two"}, {L"three", L"three"}}},
        {L"one;two;three", false, {{L"one", L"one"}, {L"two", L"two"}, {L"three", L"three"}}},
        {L"", false, {}},
        {L"Low=1;High=2;", true, {{L"Low", L"1"}, {L"High", L"2"}}},
        {L"Low=1;plain;a=b=c", true, {{L"Low", L"1"}, {L"a", L"b=c"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::wstring, std::wstring>> got;
        for (const DynamicListItem& item : SplitListElements(c.elements, c.withData))
            got.emplace_back(item.text, item.data);
        EXPECT_EQ(got, c.items);
    }
}

// The tests fill the description first and then call Make, which builds the page from it and from
// the record. Dialogs are locals of the test bodies, so they are gone before the record they point
// to.
class DynamicConfigDlgTest : public ::testing::Test {
protected:
    // The application object has to exist before a widget is made, and the services have to be
    // registered before a page can report a message.
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    // Runs before the fixture's members are destroyed, so the registered pointer never outlives
    // the services object.
    void TearDown() override { SetConsoleServices(nullptr); }

    // A page of the given size, its labels measured as 50 pixels.
    std::unique_ptr<CDynamicConfigDlg> Make(int width = 500, int height = 800) {
        // The page gets the address of the record, so pages made one after the other in a test
        // share its values: a second page opens with what the first one stored.
        auto dialog = std::make_unique<CDynamicConfigDlg>(description, &record);
        dialog->resize(width, height);
        // A fixed measure makes the columns independent of the installed fonts. With 50 the label
        // is 60 wide, the controls start at 80, and at a width of 500 they are 410 wide.
        dialog->SetLabelMeasure(QSize(50, 14));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_TRUE(dialog->OnInitDialog());
        // Sized again after the initialisation, so that the geometry checks hold for the requested
        // size whatever OnInitDialog did to it.
        dialog->resize(width, height);
        dialog->show();
        return dialog;
    }

    // Records the message boxes in its list "boxes"; a test that runs several cases has to empty
    // the list between them.
    TestServices services;
    // Its inheritedTree receives the defaults when a page opens and the controls' contents on
    // StoreValues.
    ConsoleNodeConfigRecord record;
    ConsoleConfigDescription description;
};

// Eight parameters take the ids 10000 to 10007 in the order of the list, the hidden and the
// unknown kind included. That is why the date is 10006, although its row is the sixth: 10 + 5 * 30
// = 160.
TEST_F(DynamicConfigDlgTest, EveryKindGetsItsControlAtItsRow) {
    ConsoleConfigParameter password = Param(MP_PASSWORD, L"pw");
    // For a list the value is the index from zero, so "1" selects "one".
    ConsoleConfigParameter list = Param(MP_LIST, L"list", L"1");
    list.listelements = L"zero;one;two;";
    // For a combo the value is the data after the equals sign, so "b" selects "Beta".
    ConsoleConfigParameter combo = Param(MP_COMBO, L"combo", L"b");
    combo.listelements = L"Alpha=a;Beta=b";
    description.sections = {Section(L"general", {Param(MP_STRING, L"name", L"n"), Param(MP_HIDDEN, L"ver", L"7"),
                                                 password, list, combo, Param(MP_BOOLEAN, L"flag", L"yes"),
                                                 Param(MP_DATE, L"day", L"2026-12-31"), Param(99, L"odd")})};
    auto dialog = Make();
    EXPECT_NE(dialog->findChild<QLineEdit*>("10000"), nullptr);
    EXPECT_EQ(dialog->findChild<QWidget*>("10001"), nullptr);  // hidden: an id but no control
    auto* pw = dialog->findChild<QLineEdit*>("10002");
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    auto* listBox = dialog->findChild<QComboBox*>("10003");
    ASSERT_NE(listBox, nullptr);
    EXPECT_EQ(listBox->count(), 3);
    EXPECT_EQ(listBox->currentText(), "one");
    auto* comboBox = dialog->findChild<QComboBox*>("10004");
    ASSERT_NE(comboBox, nullptr);
    EXPECT_EQ(comboBox->count(), 2);
    EXPECT_EQ(comboBox->itemText(0), "Alpha");
    EXPECT_EQ(comboBox->currentText(), "Beta");
    auto* flag = dialog->findChild<QCheckBox*>("10005");
    ASSERT_NE(flag, nullptr);
    EXPECT_TRUE(flag->isChecked());
    auto* day = dialog->findChild<QLineEdit*>("10006");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->text(), "2026-12-31");
    EXPECT_EQ(dialog->findChild<QWidget*>("10007"), nullptr);  // unknown kind: a label only
    // Labels for every parameter but the hidden one.
    EXPECT_EQ(dialog->findChildren<QLabel*>("65535").size(), 7);
    // Rows from 10 down by 30 (the hidden one takes none); columns by the label measure.
    EXPECT_EQ(dialog->findChild<QWidget*>("10000")->geometry(), QRect(80, 10, 410, 20));
    EXPECT_EQ(pw->geometry(), QRect(80, 40, 410, 20));
    EXPECT_EQ(day->geometry(), QRect(80, 160, 410, 20));
    // Storing: the list by index, the combo by data text, the flag in the
    // default's words, the hidden value as a constant.
    listBox->setCurrentIndex(2);
    comboBox->setCurrentIndex(0);
    flag->setChecked(false);
    // Moves the state of the controls into the tree of the record; the checks below read the tree
    // and not the widgets.
    ASSERT_TRUE(dialog->StoreValues());
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"list"), L"2");
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"combo"), L"a");
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"flag"), L"no");
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"ver"), L"7");
    EXPECT_EQ(Value(record.inheritedTree, L"general", L"name"), L"n");
}

// Both parameters share one group, so the rows are 10 + 20 = 30 and 60, and the box runs from 15
// to 90, a height of 75.
TEST_F(DynamicConfigDlgTest, ANarrowPageKeepsTheFixedControlColumnAndGroupBoxesSpanIt) {
    description.sections = {
        Section(L"s", {Param(MP_STRING, L"a", L"", L"Group"), Param(MP_STRING, L"b", L"", L"Group")})};
    auto dialog = Make(300, 400);
    // Replaces the measure set by Make on a page that is already shown; the columns must follow
    // without a resize. A label of 150 + 10 = 160 does not fit the 95 that a width of 300 leaves,
    // so the fixed column applies.
    dialog->SetLabelMeasure(QSize(150, 14));
    EXPECT_EQ(dialog->findChild<QWidget*>("10000")->geometry(), QRect(115, 30, 175, 20));
    EXPECT_EQ(dialog->findChild<QWidget*>("10001")->geometry(), QRect(115, 60, 175, 20));
    const QList<QGroupBox*> boxes = dialog->findChildren<QGroupBox*>("65535");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->title(), "Group");
    EXPECT_EQ(boxes[0]->geometry(), QRect(0, 15, 300, 75));
    // The highlight frames follow their controls.
    dialog->resize(400, 400);
    const QRect moved = dialog->findChild<QWidget*>("10000")->geometry();
    // At 400 the fixed rule leaves 195 for the label, 160 is less, and the label rule takes over:
    // 10 + 160 + 10 = 180 for the left edge and 400 - 180 - 10 = 210 for the width.
    EXPECT_EQ(moved, QRect(180, 30, 210, 20));
    // The frame is two pixels larger than its control on each side, so it has to move and grow
    // with it.
    EXPECT_EQ(dialog->HighlightOf(10000)->geometry(), moved.adjusted(-2, -2, 2, 2));
}

TEST_F(DynamicConfigDlgTest, HelpBecomesAMultiLineTooltipAndReadOnlyControlsAreNotChecked) {
    ConsoleConfigParameter number = Param(MP_NUMBER, L"count", L"abc");
    // The doubled backslash puts a backslash and the letter n into the help text, two characters;
    // the page turns them into a real line break.
    number.help = L"first line\\nsecond line";
    number.flags = READ_ONLY;
    description.sections = {Section(L"s", {number})};
    auto dialog = Make();
    QWidget* control = dialog->findChild<QWidget*>("10000");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->toolTip(), "first line\nsecond line");
    EXPECT_FALSE(control->isEnabled());
    // "abc" is no number, and still the page passes without a message.
    EXPECT_TRUE(dialog->SaveData());
    EXPECT_TRUE(services.boxes.empty());
}

// The ids are "before" 10000, the master 10001, "a" 10002, "locked" 10003 and "other" 10004. A
// control has a master when it comes after it in the same subsection; 0 means none, which holds
// for "before" by its position and for "other" by its subsection.
TEST_F(DynamicConfigDlgTest, AMasterEnablesTheLaterControlsOfItsSubsectionOnly) {
    ConsoleConfigParameter locked = Param(MP_STRING, L"locked", L"", L"G");
    locked.flags = READ_ONLY;
    description.sections = {
        Section(L"s", {Param(MP_STRING, L"before", L"", L"G"), Param(MP_MASTER, L"on", L"true", L"G"),
                       Param(MP_STRING, L"a", L"", L"G"), locked, Param(MP_STRING, L"other", L"", L"H")})};
    auto dialog = Make();
    EXPECT_EQ(dialog->MasterOf(10002), 10001);
    EXPECT_EQ(dialog->MasterOf(10000), 0);
    EXPECT_EQ(dialog->MasterOf(10004), 0);
    auto* master = dialog->findChild<QCheckBox*>("10001");
    ASSERT_TRUE(master->isChecked());
    EXPECT_TRUE(dialog->findChild<QWidget*>("10002")->isEnabled());
    // A real click emits clicked as well as toggled, whereas setChecked would leave out clicked,
    // so this takes the same path as a user.
    QTest::mouseClick(master, Qt::LeftButton, Qt::NoModifier, kIndicator);
    EXPECT_FALSE(master->isChecked());
    EXPECT_FALSE(dialog->findChild<QWidget*>("10002")->isEnabled());
    EXPECT_TRUE(dialog->findChild<QWidget*>("10000")->isEnabled());
    EXPECT_TRUE(dialog->findChild<QWidget*>("10004")->isEnabled());
    QTest::mouseClick(master, Qt::LeftButton, Qt::NoModifier, kIndicator);
    EXPECT_TRUE(dialog->findChild<QWidget*>("10002")->isEnabled());
    EXPECT_FALSE(dialog->findChild<QWidget*>("10003")->isEnabled());  // read-only stays so
    // The master's stored state applies when the page opens.
    record.inheritedTree.GetChild(L"s")->SetChild(L"on", L"false");
    // The section node exists by now because the first page wrote the defaults into the record.
    // The new page must prefer the stored "false" to the "true" of the description.
    auto reopened = Make();
    EXPECT_FALSE(reopened->findChild<QWidget*>("10002")->isEnabled());
}

TEST_F(DynamicConfigDlgTest, TheChecksRunOnTheStoredValues) {
    ConsoleConfigParameter number = Param(MP_NUMBER, L"count", L"5");
    // The cast turns -10 into 4294967286. The expected message shows "-10" again, so the bounds
    // have to be read back as signed numbers; taken as unsigned, the lower bound would lie above
    // the upper one.
    number.minVal = static_cast<uint32_t>(-10);
    number.maxVal = 10;
    number.validation = L"(";  // never tried while the number check fails
    // The host text "ok" matches this pattern in all the cases, so the expected boxes come from
    // the count alone.
    ConsoleConfigParameter host = Param(MP_HOST, L"host", L"ok");
    host.validation = L"^[a-z]+$";
    host.err = L"Enter a host name.";
    description.sections = {Section(L"s", {number, host})};
    // For "-5" the range check passes and the pattern is tried; it does not compile, which gives a
    // box but leaves the result valid. "1a" is no whole number and "11" is above 10: both give the
    // range message alone, because the pattern is then skipped.
    struct Case {
        const wchar_t* count;
        const wchar_t* host;
        bool valid;
        std::vector<std::wstring> boxes;
    } cases[] = {
        {L"-5", L"ok", true, {FormatText(MSG_PATTERN_NOT_COMPILED, {L"(", L"missing closing parenthesis", L"1"})}},
        {L"1a", L"ok", false, {FormatText(MSG_NUMBER_OUT_OF_RANGE, {L"-10", L"10"})}},
        {L"11", L"ok", false, {FormatText(MSG_NUMBER_OUT_OF_RANGE, {L"-10", L"10"})}},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        // Without a fresh record the page would open with the count of the case before instead of
        // the default "5". The previous dialog, which points to this record, ended with its turn
        // of the loop.
        record = ConsoleNodeConfigRecord();
        auto dialog = Make();
        dialog->findChild<QLineEdit*>("10000")->setText(QString::fromWCharArray(c.count));
        dialog->findChild<QLineEdit*>("10001")->setText(QString::fromWCharArray(c.host));
        // Storing comes first, since SaveData judges the stored values. It succeeds even for "1a":
        // refusing a bad number is left to SaveData.
        ASSERT_TRUE(dialog->StoreValues());
        EXPECT_EQ(dialog->SaveData(), c.valid) << c.count;
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : services.boxes) {
            texts.push_back(box.text);
            EXPECT_EQ(box.caption, FormatText(MSG_ERROR_CAPTION));
        }
        // The pattern compiler's wording is its own: compare the start.
        ASSERT_EQ(texts.size(), c.boxes.size()) << c.count;
        // The sizes are asserted to be equal before, so the index is valid in both lists.
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].substr(0, 20), c.boxes[i].substr(0, 20)) << c.count;
    }
}

// Two boxes come in the order of the parameters. The pattern that does not compile has no say in
// the result; the page is refused because "x" is not made of digits, and "42" alone is enough to
// let it pass.
TEST_F(DynamicConfigDlgTest, ABrokenPatternIsReportedAndTheNextCheckStillRuns) {
    ConsoleConfigParameter broken = Param(MP_STRING, L"a", L"x");
    broken.validation = L"([";
    ConsoleConfigParameter strict = Param(MP_STRING, L"b", L"x");
    strict.validation = L"^[0-9]+$";
    strict.err = L"Digits only.";
    description.sections = {Section(L"s", {broken, strict})};
    auto dialog = Make();
    ASSERT_TRUE(dialog->StoreValues());
    EXPECT_FALSE(dialog->SaveData());
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_NE(services.boxes[0].text.find(L"(["), std::wstring::npos);
    EXPECT_EQ(services.boxes[1].text, L"Digits only.");
    // Corrected, the page passes (the broken pattern is reported again).
    dialog->findChild<QLineEdit*>("10001")->setText("42");
    ASSERT_TRUE(dialog->StoreValues());
    EXPECT_TRUE(dialog->SaveData());
}

// A list is stored as an index, and -1 stands for no selection, so there is nothing to store. The
// refusal comes from StoreValues itself, before any check by SaveData.
TEST_F(DynamicConfigDlgTest, AListWithoutSelectionRefusesTheStoreWithAMessage) {
    ConsoleConfigParameter list = Param(MP_LIST, L"l", L"0");
    list.listelements = L"a;b";
    description.sections = {Section(L"s", {list})};
    auto dialog = Make();
    dialog->findChild<QComboBox*>("10000")->setCurrentIndex(-1);
    EXPECT_FALSE(dialog->StoreValues());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_LIST_WITHOUT_SELECTION));
}

TEST_F(DynamicConfigDlgTest, DefaultsComeFromTheDescriptionUnlessSwitchedOff) {
    description.sections = {Section(L"s", {Param(MP_STRING, L"a", L"from description")})};
    {
        auto dialog = Make();
        EXPECT_EQ(dialog->findChild<QLineEdit*>("10000")->text(), "from description");
        EXPECT_EQ(Value(record.inheritedTree, L"s", L"a"), L"from description");
    }
    // The first page ended with its block, so no dialog points to the record while it is replaced.
    record = ConsoleNodeConfigRecord();
    // Made without Make, because the switch has to be set before OnInitDialog writes the initial
    // values.
    CDynamicConfigDlg dialog(description, &record);
    dialog.SetDefaultsFromDescription(false);
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.findChild<QLineEdit*>("10000")->text(), "");
    // The key is written with an empty text and not left out, otherwise Value would give
    // "<missing>".
    EXPECT_EQ(Value(record.inheritedTree, L"s", L"a"), L"");
}

// The content is 10 + 40 * 30 + 10 = 1220 high, so a window of 300 leaves 1220 - 300 = 920 to
// scroll.
TEST_F(DynamicConfigDlgTest, FortyParametersMakeAPageThatScrolls) {
    std::vector<ConsoleConfigParameter> parameters;
    for (int i = 0; i < 40; ++i) parameters.push_back(Param(MP_STRING, (L"p" + std::to_wstring(i)).c_str()));
    description.sections = {Section(L"s", parameters)};
    auto dialog = Make(500, 300);
    EXPECT_EQ(dialog->ContentHeight(), 10 + 40 * 30 + 10);
    EXPECT_TRUE(dialog->Scroll().CanScroll());
    EXPECT_EQ(dialog->ScrollBar()->maximum(), dialog->ContentHeight() - 300);
    // A failing check scrolls its control into view.
    dialog->findChild<QLineEdit*>("10039")->setFocus();
    dialog->ScrollIntoView(dialog->findChild<QLineEdit*>("10039"));
    // The last edit lies from 1180 to 1200 and would be visible at 900 already; the page is
    // expected to go to the end of its range.
    EXPECT_EQ(dialog->ScrollPosition(), dialog->Scroll().Maximum());
}

// A host in an ordinary colour hands that colour to the page. A host in the button colour leaves
// the page without a colour of its own, shown by an empty optional.
TEST_F(DynamicConfigDlgTest, ThePageTakesTheBackgroundItLiesOnAtItsFirstPaint) {
    description.sections = {Section(L"s", {Param(MP_STRING, L"a")})};
    QWidget probe;
    // Read from a plain widget, so that the second case matches the palette in use instead of a
    // fixed value.
    const QColor buttonFace = probe.palette().color(QPalette::Button);
    struct Case {
        QColor host;
        std::optional<QColor> expected;
    } cases[] = {{QColor(0x20, 0x40, 0x60), QColor(0x20, 0x40, 0x60)}, {buttonFace, std::nullopt}};
    for (const Case& c : cases) {
        QWidget host;
        QPalette colours = host.palette();
        colours.setColor(QPalette::Window, c.host);
        host.setPalette(colours);
        host.setAutoFillBackground(true);
        host.resize(400, 300);
        // The host is the parent and deletes the page at the end of each turn of the loop. Make is
        // not used because it creates pages without a parent.
        auto* dialog = new CDynamicConfigDlg(description, &record, &host);
        // Has to be asked for before the host is shown, as the colour is taken at the first paint.
        dialog->SetBackgroundFromFirstPaint();
        dialog->setGeometry(0, 0, 400, 300);
        ASSERT_TRUE(dialog->OnInitDialog());
        host.show();
        // Several turns of painting and event handling let work that the first paint may have
        // queued finish before the colour is read.
        for (int turn = 0; turn < 5; ++turn) {
            host.repaint();
            QApplication::processEvents();
        }
        EXPECT_EQ(dialog->BackgroundColor(), c.expected) << c.host.name().toStdString();
        if (c.expected) {
            EXPECT_EQ(dialog->palette().color(QPalette::Window), *c.expected);
        }
    }
}

// Both functions are static and need no page, so this test runs without the fixture. A section
// without parameters does not count against "only hidden", and it still gets its node in the tree.
TEST(DynamicConfigHiddenOnly, ValuesGoStraightIntoTheTree) {
    ConsoleConfigDescription description;
    description.sections = {Section(L"s", {Param(MP_HIDDEN, L"a", L"1"), Param(MP_HIDDEN, L"b", L"2")}),
                            Section(L"empty", {})};
    EXPECT_TRUE(CDynamicConfigDlg::HasOnlyHiddenParameters(description));
    CConfigTree tree;
    CDynamicConfigDlg::WriteValuesInto(description, tree);
    EXPECT_EQ(Value(tree, L"s", L"a"), L"1");
    EXPECT_EQ(Value(tree, L"s", L"b"), L"2");
    ASSERT_NE(tree.GetChild(L"empty"), nullptr);
    EXPECT_TRUE(tree.GetChild(L"empty")->HasNoChildren());
    // The visible parameter goes into the second section, so the answer has to come from looking
    // at all sections and not just the first.
    description.sections[1].parameters.push_back(Param(MP_STRING, L"c"));
    EXPECT_FALSE(CDynamicConfigDlg::HasOnlyHiddenParameters(description));
}

}  // namespace
