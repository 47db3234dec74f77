// The configuration sheet: its pages per label, the button row and its
// arithmetic, growth and minimum size, leaving pages, save only, defaults
// and the record it hands back.

#include "CConfigPropertySheetBase.h"
#include "CDynamicConfigDlg.h"
#include "CDynamicPropertyPage.h"
#include "CDynamicPropertySheet.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleConfigRecords.h"
#include "ConsoleHarness.h"
#include "ConsoleMessages.h"
#include "DialogTestSupport.h"
#include "WireEnums.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The name doubles as the label, so a test needs only one text per parameter. The range stays at
// its defaults; a number that needs limits gets them from the caller.
ConsoleConfigParameter Param(int type, const wchar_t* name, const wchar_t* value = L"") {
    ConsoleConfigParameter parameter;
    parameter.type = type;
    parameter.name = name;
    parameter.label = name;
    parameter.value = value;
    return parameter;
}

ConsoleConfigSection Section(const wchar_t* name, const wchar_t* label,
                             std::vector<ConsoleConfigParameter> parameters) {
    ConsoleConfigSection section;
    section.name = name;
    section.label = label;
    section.parameters = std::move(parameters);
    return section;
}

// Walks two levels, section and then key, and answers the marker "<missing>" when either is
// absent. A key that was never written thus differs from one that holds an empty text.
std::wstring Value(const CConfigTree& tree, const wchar_t* section, const wchar_t* key) {
    const CConfigTree* s = tree.GetChild(section);
    const CConfigTree* k = s ? s->GetChild(key) : nullptr;
    return k ? k->GetString() : L"<missing>";
}

TEST(ConfigSheetLayoutArithmetic, ButtonsGripAndMinimumWidth) {
    ConfigSheetLayout layout;
    layout.tab = QRect(7, 7, 400, 300);
    layout.ok = QRect(250, 320, 75, 23);
    layout.cancel = QRect(331, 320, 75, 23);
    // The pitch runs from OK's left edge to Cancel's: 331 - 250 = 81, which is a width of 75 plus
    // the gap of 6.
    EXPECT_EQ(layout.Pitch(), 81);
    // 341 is 10 pixels wider than OK, 213 has OK's size; equal gaps of 6.
    EXPECT_EQ(layout.SaveOnlyButton(), QRect(159, 320, 85, 23));
    // One pitch left of button 341: 159 - 81 = 78.
    EXPECT_EQ(layout.DefaultsButton(), QRect(78, 320, 75, 23));
    // Three margins of the tab's left offset 7, plus the span from the defaults button's left edge
    // 78 to Cancel's right edge 331 + 75 = 406, give 21 + 328 = 349.
    EXPECT_EQ(layout.MinimumWidth(), 3 * 7 + 406 - 78);
    EXPECT_EQ(ConfigSheetLayout::Grip(QSize(500, 400)), QRect(484, 384, 16, 16));
    // Moved() shifts the position and keeps the size, while Stretched() keeps the top left corner
    // and adds the same growth to the size.
    EXPECT_EQ(ConfigSheetLayout::Moved(layout.ok, 10, 20), QRect(260, 340, 75, 23));
    EXPECT_EQ(ConfigSheetLayout::Stretched(layout.tab, 10, 20), QRect(7, 7, 410, 320));
}

// Each test gets fresh members. The sheet is handed the address of record, and tests keep their
// sheets in local variables, so the sheet is gone before the record is.
class DynamicSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
        // The limits 0 and 100 come back as the inserts of the message the refused number raises.
        ConsoleConfigParameter number = Param(MP_NUMBER, L"count", L"3");
        number.minVal = 0;
        number.maxVal = 100;
        // Sections s1 and s3 share label A and so meet on one page, with s2 between them in the
        // list. On that page the control named 10000 edits "name" and 10001 edits "count". The
        // last section has only a hidden parameter and yields no page.
        description.sections = {
            Section(L"s1", L"A", {Param(MP_STRING, L"name", L"n"), number}),
            Section(L"s2", L"B", {Param(MP_STRING, L"host", L"h")}),
            Section(L"s3", L"A", {Param(MP_STRING, L"more", L"m")}),
            Section(L"hidden", L"C", {Param(MP_HIDDEN, L"secret", L"x")}),
        };
    }
    // The services object is a fixture member, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { SetConsoleServices(nullptr); }

    // Shows the sheet at once, because the first page loads its values and the geometry and
    // visibility checks need a shown window. Changes a test wants in the description or the trees
    // must be made before this call.
    std::unique_ptr<CDynamicPropertySheet> Make(int mode = 0) {
        auto sheet = std::make_unique<CDynamicPropertySheet>(description, &record, "Configuration", mode);
        sheet->show();
        return sheet;
    }
    static CDynamicConfigDlg* Hosted(CDynamicPropertySheet& sheet, int page) {
        return sheet.Pages()[static_cast<size_t>(page)]->Hosted();
    }

    TestServices services;
    ConsoleNodeConfigRecord record;
    ConsoleConfigDescription description;
};

TEST_F(DynamicSheetTest, OnePagePerLabelInTheOrderOfItsFirstVisibleSection) {
    // A label whose first section is hidden-only takes its place from the
    // later visible one.
    description.sections.insert(description.sections.begin(), Section(L"h0", L"B", {Param(MP_HIDDEN, L"x", L"1")}));
    auto sheet = Make();
    ASSERT_EQ(sheet->Pages().size(), 2u);
    ASSERT_EQ(sheet->Tabs()->count(), 2);
    EXPECT_EQ(sheet->Tabs()->tabText(0), "A");
    EXPECT_EQ(sheet->Tabs()->tabText(1), "B");
    EXPECT_EQ(sheet->PageOf(L"C"), nullptr);
    const ConsoleConfigDescription& own = sheet->PageOf(L"A")->OwnDescription();
    ASSERT_EQ(own.sections.size(), 2u);
    EXPECT_EQ(own.sections[0].name, L"s1");
    EXPECT_EQ(own.sections[1].name, L"s3");
    // The hidden-only h0 still travels with page B next to s2, although it had no say in the
    // page's place.
    EXPECT_EQ(sheet->PageOf(L"B")->OwnDescription().sections.size(), 2u);
    // Only the page shown so far has loaded its values.
    EXPECT_EQ(Value(record.inheritedTree, L"s1", L"name"), L"n");
    EXPECT_EQ(Value(record.inheritedTree, L"s2", L"host"), L"<missing>");
    // Label C got no page, so nothing has written its hidden value.
    EXPECT_EQ(Value(record.inheritedTree, L"hidden", L"secret"), L"<missing>");
    // Both pages' controls line up on one label measure.
    EXPECT_EQ(Hosted(*sheet, 0)->WidestLabel(), Hosted(*sheet, 1)->WidestLabel());
}

TEST_F(DynamicSheetTest, TheButtonRowAndOkFollowTheMode) {
    // The text and the enabled state vary independently: modes 0 and 3 give OK the configuration
    // text, modes 0 and 1 leave it enabled.
    struct Case {
        int mode;
        bool okText7032;
        bool okEnabled;
    } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}, {3, true, false}};
    for (const Case& c : cases) {
        // Values loaded by the previous mode's sheet must not carry over. That sheet died at the
        // end of its loop pass, so nothing still points at the record here.
        record = ConsoleNodeConfigRecord();
        auto sheet = Make(c.mode);
        // Buttons are looked up by id, and the same ids 341, 1 and 2 come back as the sheet's
        // result.
        QPushButton* defaults = sheet->Button(213);
        QPushButton* saveOnly = sheet->Button(341);
        QPushButton* ok = sheet->Button(1);
        QPushButton* cancel = sheet->Button(2);
        ASSERT_TRUE(defaults && saveOnly && ok && cancel) << c.mode;
        EXPECT_EQ(defaults->text().toStdWString(), FormatText(MSG_SHEET_DEFAULTS));
        EXPECT_EQ(saveOnly->text().toStdWString(), FormatText(MSG_SHEET_SAVE_ONLY));
        EXPECT_EQ(ok->text().toStdWString() == FormatText(MSG_SHEET_OK_CONFIGURATION), c.okText7032) << c.mode;
        EXPECT_EQ(ok->isEnabled(), c.okEnabled) << c.mode;
        // 213, 341, OK, Cancel on one line with equal gaps.
        const int gap = cancel->x() - (ok->x() + ok->width());
        // The gap measured between OK and Cancel is applied leftwards, so the check holds for
        // whatever button sizes the font and style produce.
        EXPECT_EQ(saveOnly->x() + saveOnly->width() + gap, ok->x()) << c.mode;
        EXPECT_EQ(defaults->x() + defaults->width() + gap, saveOnly->x()) << c.mode;
        EXPECT_EQ(defaults->size(), ok->size());
        EXPECT_EQ(saveOnly->width(), ok->width() + 10);
        EXPECT_EQ(defaults->y(), ok->y());
        // The tab order is checked in just those modes that give OK the configuration text.
        if (c.mode == 0 || c.mode == 3) {
            EXPECT_EQ(defaults->nextInFocusChain(), saveOnly) << c.mode;
            EXPECT_EQ(saveOnly->nextInFocusChain(), ok) << c.mode;
            EXPECT_EQ(ok->nextInFocusChain(), cancel) << c.mode;
        }
        EXPECT_EQ(sheet->Button(12321), nullptr);  // no Apply
    }
}

TEST_F(DynamicSheetTest, TheSheetOpensLargerAndKeepsItsCornerOnResize) {
    auto sheet = Make();
    EXPECT_EQ(sheet->size(), sheet->NaturalSize() + QSize(126, 126));
    EXPECT_EQ(sheet->minimumSize(), QSize(sheet->MinimumWidth(), 100));
    EXPECT_EQ(sheet->MinimumWidth(), sheet->Measured().MinimumWidth());
    QSizeGrip* grip = sheet->Grip();
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->objectName(), "32767");
    EXPECT_EQ(grip->geometry(), QRect(sheet->width() - 16, sheet->height() - 16, 16, 16));
    QPushButton* ok = sheet->Button(1);
    // Measured from the bottom right corner, OK's distance must survive the resize, while the tab
    // control takes up the whole growth.
    const QPoint okFromCorner = QPoint(sheet->width(), sheet->height()) - ok->pos();
    const QSize tabs = sheet->Tabs()->size();
    // Different amounts for width and height make a mix-up of the two axes visible.
    sheet->resize(sheet->width() + 40, sheet->height() + 30);
    EXPECT_EQ(QPoint(sheet->width(), sheet->height()) - ok->pos(), okFromCorner);
    EXPECT_EQ(sheet->Tabs()->size(), tabs + QSize(40, 30));
    EXPECT_EQ(grip->geometry(), QRect(sheet->width() - 16, sheet->height() - 16, 16, 16));
    // The page's hosted dialog fills the page.
    CDynamicPropertyPage* page = sheet->Pages()[0];
    EXPECT_EQ(page->Hosted()->geometry(), page->rect());
    // It shrinks no further than the minimum width by 100 pixels.
    sheet->resize(10, 10);
    // Qt limits resize() to the minimum size, so asking for 10 by 10 ends at the floor.
    EXPECT_EQ(sheet->size(), QSize(sheet->MinimumWidth(), 100));
}

TEST_F(DynamicSheetTest, ABadNumberKeepsTheSheetOnItsPageUntilCorrected) {
    auto sheet = Make();
    auto* count = Hosted(*sheet, 0)->findChild<QLineEdit*>("10001");
    ASSERT_NE(count, nullptr);
    // Selecting first makes the typing replace the loaded 3 instead of adding to it.
    count->selectAll();
    QTest::keyClicks(count, "1a");
    sheet->SaveOnly();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->IsPageRefused());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_NUMBER_OUT_OF_RANGE, {L"0", L"100"}));
    // Neither OK nor another tab leaves it.
    sheet->accept();
    EXPECT_TRUE(sheet->isVisible());
    sheet->Tabs()->setCurrentIndex(1);
    // The refused page stays active although the tab control was asked for the second one.
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    count->selectAll();
    QTest::keyClicks(count, "12");
    sheet->SaveOnly();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), 341);
    EXPECT_EQ(Value(record.inheritedTree, L"s1", L"count"), L"12");
    EXPECT_EQ(Value(record.ownTree, L"s1", L"count"), L"12");  // typed: set on the node
}

TEST_F(DynamicSheetTest, DefaultsResetOnlyTheActivePage) {
    record.ownTree.AddChild(L"s1")->AddChild(L"name", L"own");
    record.ownTree.AddChild(L"s2")->AddChild(L"host", L"own");
    // The value stands in both trees, just as a typed value does once it is saved.
    record.inheritedTree.AddChild(L"s1")->AddChild(L"name", L"own");
    record.inheritedTree.AddChild(L"s2")->AddChild(L"host", L"own");
    auto sheet = Make();
    // A page loads its values when first shown, so page B has to be opened once before its
    // highlight can be checked. Going back to A then makes A the page the defaults button acts on.
    sheet->Tabs()->setCurrentIndex(1);
    ASSERT_EQ(sheet->ActiveIndex(), 1);
    ASSERT_TRUE(Hosted(*sheet, 1)->IsHighlighted(10000));
    sheet->Tabs()->setCurrentIndex(0);
    ASSERT_TRUE(Hosted(*sheet, 0)->IsHighlighted(10000));
    sheet->Button(213)->click();
    EXPECT_FALSE(Hosted(*sheet, 0)->IsHighlighted(10000));
    EXPECT_TRUE(Hosted(*sheet, 1)->IsHighlighted(10000));
    // After OK the section whose keys were all reset is gone from the own tree.
    sheet->Button(1)->click();
    EXPECT_EQ(sheet->result(), 1);
    ConsoleNodeConfigRecord* result = sheet->GetConfigRecord();
    // The sheet hands back the very record it was given, not a copy.
    ASSERT_EQ(result, &record);
    EXPECT_EQ(record.ownTree.GetChild(L"s1"), nullptr);
    EXPECT_EQ(Value(record.ownTree, L"s2", L"host"), L"own");
}

TEST_F(DynamicSheetTest, CancelLeavesTheOwnTreeAsItWas) {
    record.ownTree.AddChild(L"s1")->AddChild(L"name", L"own");
    // Copied before the sheet opens, so a change made by loading the page would show as well. The
    // inherited tree is not compared, because loading a page writes its values there.
    const CConfigTree before = record.ownTree;
    auto sheet = Make();
    Hosted(*sheet, 0)->findChild<QLineEdit*>("10000")->setText("typed");
    sheet->Button(2)->click();
    EXPECT_EQ(sheet->result(), 2);
    EXPECT_EQ(record.ownTree, before);
}

}  // namespace
