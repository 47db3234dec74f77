// The report list control on the offscreen platform: columns from a
// description, sorting by the cell rules, row records and states, and the
// in-place edit driven by mouse and keys.

#include "CReportCtrl.h"
#include "DialogTestSupport.h"
#include "SnapInUtilities.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using SnapIn::FormatDateTime;

// The application exists before the fixture's widgets.
struct WithApp {
    // Base classes are constructed in order before any member, so this constructor runs ahead of
    // the list member of the fixture below. A member of that type declared after the list would
    // come too late, because a Qt widget needs the application object first.
    WithApp() { DialogTestApp(); }
};

// Each test gets its own fixture object, so columns, sort, edit and handlers set on the list do
// not carry over from one test to the next.
struct ReportCtrl : ::testing::Test, WithApp {
    void SetUp() override {
        list.resize(600, 300);
        // Three columns of 120 pixels take 360 of the 600 pixels of width, so the mouse clicks of
        // the tests land on cells that are inside the viewport.
        list.SetColumnsFromSpec(L"Name,120;Value,120;Other,120");
        list.SetEditable(true);
        list.show();
        // A fatal failure here keeps the test body from running, so the mouse tests never click
        // into a window that is not yet on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Fills column 1 with the texts (column 0 their position).
    void Fill(const std::vector<std::wstring>& texts) {
        // Old rows go first, because the loop inserts at fixed positions from 0 and the sort tests
        // call this once per case.
        list.DeleteRows(RowAll);
        for (size_t i = 0; i < texts.size(); ++i)
            list.InsertRow(static_cast<int>(i), {std::to_wstring(i), texts[i], L"x"});
    }
    // Reads from the top row down as the list stands now, so after a sort the result is the sorted
    // order and not the order of insertion.
    std::vector<std::wstring> Column(int column) const {
        std::vector<std::wstring> texts;
        for (int row = 0; row < list.GetRowCount(); ++row) texts.push_back(list.GetCellText(row, column));
        return texts;
    }
    // The rectangle is in viewport coordinates, so a click at this point has to be sent to
    // list.viewport() and not to the list itself.
    QPoint CellCentre(int row, int column) { return list.visualRect(list.model()->index(row, column)).center(); }
    CReportCtrl list;
};

// An entry is title, width, alignment. "Name,200;;Path" gives two columns: the empty entry is
// skipped, and Path falls back to width 100 and alignment 0. ";;,;" holds no title at all, so no
// column is made and the call answers false.
TEST_F(ReportCtrl, ColumnsComeFromTheDescription) {
    struct Case {
        std::wstring spec;
        bool inserted;
        std::vector<std::wstring> titles;
        std::vector<int> widths;
        std::vector<int> alignments;
    };
    const Case cases[] = {
        {L"Name,200;;Path", true, {L"Name", L"Path"}, {200, 100}, {0, 0}},
        {L"A,50,1;B,60,2;C", true, {L"A", L"B", L"C"}, {50, 60, 100}, {1, 2, 0}},
        {L";;,;", false, {}, {}, {}},
        {L"", false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A row is put in before the description changes, so that the row count of 0 below shows
        // the change dropping it.
        list.InsertRow(0, {L"row"});
        EXPECT_EQ(list.SetColumnsFromSpec(c.spec), c.inserted) << c.spec;
        EXPECT_EQ(list.GetRowCount(), 0) << "the rows go with the old columns";
        // This has to be fatal: the loop below indexes the expected titles, widths and alignments
        // by the list's own column count.
        ASSERT_EQ(list.GetColumnCount(), static_cast<int>(c.titles.size())) << c.spec;
        for (int i = 0; i < list.GetColumnCount(); ++i) {
            EXPECT_EQ(list.horizontalHeaderItem(i)->text().toStdWString(), c.titles[i]);
            EXPECT_EQ(list.columnWidth(i), c.widths[i]);
            // The header item's alignment can carry vertical bits as well, so the mask leaves just
            // the horizontal part to compare.
            const int align = int(list.horizontalHeaderItem(i)->textAlignment()) & Qt::AlignHorizontal_Mask;
            const int expected[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
            EXPECT_EQ(align, expected[c.alignments[i]]) << c.spec << " column " << i;
        }
    }
}

// The rule is chosen for the two texts being compared. "100", "1F" and "A" all read as hex, 256,
// 31 and 10, so A comes first; "B" and "a" are hex too, 11 and 10. "20%" is not hex, so it meets
// "3" as a decimal number, 20 against 3. "Zeta" and "alpha" fit no number rule and sort as texts,
// with the capital first.
TEST_F(ReportCtrl, CellsSortByTheFirstRuleBothTextsFit) {
    std::setlocale(LC_TIME, "C");
    struct Case {
        std::vector<std::wstring> texts;
        std::vector<std::wstring> ascending;
    };
    // In UTC these are 11/14/23, 11/15/23 and 01/15/27. As texts the last would sort first, so the
    // expected order can come only from comparing them as times.
    const std::wstring early = FormatDateTime(1700000000), later = FormatDateTime(1700086400),
                       latest = FormatDateTime(1800000000);
    // In the case with FFFFFFFF, 123456789 read as hex exceeds 32 bits and is held at 0xFFFFFFFF,
    // so the two are equal as hex values. Their expected order therefore does not come from those
    // values.
    const Case cases[] = {
        {{L"100", L"9", L"10"}, {L"9", L"10", L"100"}},
        {{L"100", L"1F", L"A"}, {L"A", L"1F", L"100"}},
        {{L"20%", L"1.5", L"3"}, {L"1.5", L"3", L"20%"}},
        {{L"alpha", L"", L"Zeta"}, {L"", L"Zeta", L"alpha"}},
        {{L"B", L"a"}, {L"a", L"B"}},
        {{L"FFFFFFFF", L"123456789", L"0x10"}, {L"0x10", L"123456789", L"FFFFFFFF"}},
        {{latest, early, later}, {early, later, latest}},
        // 2026 text order differs from time order: 12/31/26 before 01/02/27.
        {{FormatDateTime(1798675200), FormatDateTime(1798502400)},
         {FormatDateTime(1798502400), FormatDateTime(1798675200)}},
    };
    for (const Case& c : cases) {
        Fill(c.texts);
        list.SortByColumn(1, true);
        EXPECT_EQ(Column(1), c.ascending) << "first " << std::string(c.texts[0].begin(), c.texts[0].end());
        list.SortByColumn(1, false);
        // Descending must be the exact mirror of ascending, including the pair whose hex values
        // are equal.
        const std::vector<std::wstring> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(Column(1), descending);
    }
}

// The hex rule accepts leading blanks and a 0x prefix but needs at least one digit and nothing
// after the number, so "0x" and "12 " are refused. Values above 32 bits stay at the maximum:
// "100000000" is 2^32 and gives 0xFFFFFFFF. A minus sign wraps around, so "-2" gives 0xFFFFFFFE.
TEST_F(ReportCtrl, TheCellRulesReadNumbersAsTheCLibraryDoes) {
    struct Case {
        std::wstring text;
        bool hex;
        uint32_t value;
    };
    const Case cases[] = {
        {L"ff", true, 0xFF},
        {L" 0x1F", true, 0x1F},
        {L"FFFFFFFF", true, 0xFFFFFFFF},
        {L"100000000", true, 0xFFFFFFFF},
        {L"123456789ABCDEF", true, 0xFFFFFFFF},
        {L"-1", true, 0xFFFFFFFF},
        {L"-2", true, 0xFFFFFFFE},
        {L"1.5", false, 0},
        {L"", false, 0},
        {L"0x", false, 0},
        {L"G", false, 0},
        {L"12 ", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(CReportCtrl::ParseHex(c.text, value), c.hex) << std::string(c.text.begin(), c.text.end());
        // The value is compared just for accepted texts; for a refused text the test makes no
        // demand on what the output holds.
        if (c.hex) {
            EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
        }
    }
    // Decimal with a final per cent sign; a date in another format is text.
    EXPECT_EQ(CReportCtrl::CompareTexts(L"2.5%", L"10.25"), -1);
    // The line before shows the number rule at work: 2.5 is below 10.25, while as texts "2" would
    // come after "1" and give 1.
    EXPECT_EQ(CReportCtrl::CompareTexts(L"1%%", L"0.5"), 1) << "two per cent signs are text";
    std::setlocale(LC_TIME, "C");
    // A formatted time must parse back to the same second, since the sort of date cells depends on
    // that round trip.
    int64_t when = 0;
    EXPECT_TRUE(CReportCtrl::ParseDate(FormatDateTime(1700000000), when));
    EXPECT_EQ(when, 1700000000);
    EXPECT_FALSE(CReportCtrl::ParseDate(L"2023-11-14 22:13:20", when));
    // Both texts name the same moment, so a comparison as times would give 0. The first is not in
    // the list's date format, which leaves a text comparison, where "2" is above "1".
    EXPECT_EQ(CReportCtrl::CompareTexts(L"2023-11-14 22:13:20", L"11/14/23 22:13:20"), 1) << "as texts";
}

TEST_F(ReportCtrl, HeaderClicksAlternateAndAnEditForgetsTheSort) {
    Fill({L"3", L"1", L"2"});
    std::vector<std::pair<int, bool>> notices;
    list.onSorted = [&](int column, bool ascending) { notices.emplace_back(column, ascending); };
    // Ten pixels into section 1 keeps the click away from the border between two sections, where a
    // header starts a resize instead of a click.
    const QPoint header(list.horizontalHeader()->sectionViewportPosition(1) + 10, 5);
    for (int click = 0; click < 3; ++click)
        QTest::mouseClick(list.horizontalHeader()->viewport(), Qt::LeftButton, {}, header);
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {1, false}, {1, true}};
    EXPECT_EQ(notices, expected);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"1", L"2", L"3"}));

    // The edit is in column 2 while the list is sorted by column 1: a stored change in another
    // column forgets the sort too, and the sort column becomes -1.
    ASSERT_TRUE(list.StartCellEdit(0, 2));
    list.GetEditBox()->setText("changed");
    EXPECT_TRUE(list.EndCellEdit(true));
    EXPECT_EQ(list.GetSortColumn(), -1);
    // The last sort was ascending, so had it been remembered, this click would have turned it to
    // descending. It also sends the fourth notice.
    list.OnColumnClick(1);
    EXPECT_TRUE(list.IsSortAscending()) << "after an edit the old column sorts ascending again";

    EXPECT_TRUE(list.SetSortable(false));
    list.SortByColumn(1, false);
    EXPECT_EQ(list.GetSortColumn(), -1) << "an unsortable list does not sort";
    list.SortByColumn(7, true);
    // Three header clicks and the one OnColumnClick make four; the two sorts asked of the
    // unsortable list send no notice.
    EXPECT_EQ(notices.size(), 4u);
}

TEST_F(ReportCtrl, RowsKeepTheirWordStateAndImageWhenSorted) {
    Fill({L"c", L"a", L"b"});
    int marker = 0;
    const auto address = reinterpret_cast<uintptr_t>(&marker);
    // The word is the address of a local variable, so on a 64-bit platform a row that kept only 32
    // bits would lose its upper half and fail the comparison below.
    list.SetRowData(0, address);  // the whole pointer, beyond 32 bits
    list.SetRowStates(0, RowSelected | RowChecked);
    list.SetCellImage(0, 2, list.style()->standardIcon(QStyle::SP_FileIcon));
    list.SortByColumn(1, true);
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    // "c" starts in row 0 and sorts to row 2, so its word, states and icon are looked for there.
    // Row 0 now holds "a", which was never given a word and answers 0. A row number outside the
    // list, such as 99, answers 0 as well.
    EXPECT_EQ(list.GetRowData(2), address);
    EXPECT_EQ(list.GetRowData(0), 0u);
    EXPECT_EQ(list.GetRowStates(2) & (RowSelected | RowChecked), unsigned(RowSelected | RowChecked));
    EXPECT_FALSE(list.item(2, 2)->icon().isNull());
    EXPECT_EQ(list.CountRows(RowSelected), 1);
    EXPECT_EQ(list.GetRowData(99), 0u);

    std::vector<int> selected;
    // The first argument picks the rows, the second is the state they get. After this all three
    // are selected, and the next call matches the one checked row, "c", and unselects it, hence
    // the result 1.
    list.SetAllRowStates(RowAll, RowSelected);
    list.GetSelectedRows(selected);
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.SetAllRowStates(RowChecked, RowUnselected), 1);
    // An empty set of states matches no row; it does not mean every row.
    EXPECT_FALSE(list.RowMatchesStates(0, 0));
    // Two rows are still selected and go. The checked row "c" remains, and its word moves with it
    // from row 2 to row 0.
    EXPECT_EQ(list.DeleteRows(RowSelected), 2);
    EXPECT_EQ(list.GetRowCount(), 1);
    EXPECT_EQ(list.GetRowData(0), address);
}

TEST_F(ReportCtrl, ASecondClickOnASelectedRowEditsTheCellOverItsRectangle) {
    Fill({L"one", L"two"});
    // The image is in the column after the one clicked, ready for the Tab step at the end of the
    // test.
    list.SetCellImage(1, 2, list.style()->standardIcon(QStyle::SP_FileIcon));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_FALSE(list.IsEditingCell()) << "the first click selects";
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    ASSERT_TRUE(list.IsEditingCell());
    EXPECT_EQ(list.GetEditRow(), 1);
    EXPECT_EQ(list.GetEditColumn(), 1);
    const QRect cell = list.visualRect(list.model()->index(1, 1));
    // The box starts 5 pixels above the cell and is flush with its left edge. An image in the cell
    // shifts the left edge, as the last check shows.
    EXPECT_EQ(list.GetEditBox()->geometry().top(), cell.top() - 5);
    EXPECT_EQ(list.GetEditBox()->geometry().left(), cell.left());
    EXPECT_EQ(list.GetEditBox()->text(), QString("two"));

    // Tab moves on; the cell with an image puts the box 16 pixels right.
    QTest::keyClick(list.GetEditBox(), Qt::Key_Tab);
    ASSERT_EQ(list.GetEditColumn(), 2);
    const QRect imageCell = list.visualRect(list.model()->index(1, 2));
    EXPECT_EQ(list.GetEditBox()->geometry().left(), imageCell.left() + 16);
}

// Moving the edit stores the text first, and a move past the first or last row leaves the edit
// where it is. Tab wraps from the last column to the first in the same row: the edit at (0, 2)
// goes to (0, 0).
TEST_F(ReportCtrl, EditKeysMoveStoreOrDiscard) {
    Fill({L"a", L"b", L"c"});
    std::vector<std::pair<int, int>> edited;
    list.onEdited = [&](int row, int column) { edited.emplace_back(row, column); };
    struct Step {
        Qt::Key key;
        const char* typed;
        int row, column;  // the edit afterwards; -1 when closed
    };
    ASSERT_TRUE(list.StartCellEdit(0, 2));
    const Step steps[] = {
        {Qt::Key_Tab, "t", 0, 0},       // after the last column the first
        {Qt::Key_Up, nullptr, 0, 0},    // the first row: the edit stays
        {Qt::Key_Down, "d", 1, 0},      //
        {Qt::Key_Down, nullptr, 2, 0},  //
        {Qt::Key_Down, nullptr, 2, 0},  // the last row: the edit stays
        {Qt::Key_Escape, "lost", -1, -1},
    };
    for (const Step& step : steps) {
        // A null text leaves the box untouched, so such a step moves the edit without changing a
        // cell.
        if (step.typed) list.GetEditBox()->setText(step.typed);
        QTest::keyClick(list.GetEditBox(), step.key);
        EXPECT_EQ(list.GetEditRow(), step.row) << step.key;
        EXPECT_EQ(list.GetEditColumn(), step.column) << step.key;
    }
    EXPECT_EQ(list.GetCellText(0, 2), L"t");
    EXPECT_EQ(list.GetCellText(0, 0), L"d") << "stored before the move";
    EXPECT_EQ(list.GetCellText(2, 0), L"2") << "Escape discards";
    // Six keys give two notices, for the cells that received "t" and "d". Moves over unchanged
    // text and the discarded "lost" give none.
    EXPECT_EQ(edited, (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}}));

    ASSERT_TRUE(list.StartCellEdit(2, 1));
    list.GetEditBox()->setText("entered");
    QTest::keyClick(list.GetEditBox(), Qt::Key_Return);
    EXPECT_FALSE(list.IsEditingCell());
    EXPECT_EQ(list.GetCellText(2, 1), L"entered");
}

// A validator that refuses one text, as a derived list copies or checks
// what the user typed.
class RefusingList : public CReportCtrl {
public:
    // The text is recorded before the decision, so a refused text shows up in the list as well as
    // an accepted one.
    bool ValidateCellText(int, int, const std::wstring& text) override {
        offered.push_back(text);
        return text != L"bad";
    }
    std::vector<std::wstring> offered;
};

TEST_F(ReportCtrl, TheValidatorSeesOnlyChangedTexts) {
    RefusingList refusing;
    refusing.SetColumnsFromSpec(L"A");
    refusing.SetEditable(true);
    refusing.InsertRow(0, {L"same"});
    struct Case {
        const char* typed;
        bool differs;
        const wchar_t* stored;
    };
    const Case cases[] = {{"same", false, L"same"}, {"bad", true, L"same"}, {"good", true, L"good"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(refusing.StartCellEdit(0, 0));
        refusing.GetEditBox()->setText(c.typed);
        // The result tells whether the typed text differed from the cell, not whether it was
        // stored: "bad" answers true although the validator refuses it and the cell keeps "same".
        EXPECT_EQ(refusing.EndCellEdit(true), c.differs) << c.typed;
        EXPECT_EQ(refusing.GetCellText(0, 0), c.stored) << c.typed;
    }
    // "same" is absent because an unchanged text ends the edit before the validator is asked.
    EXPECT_EQ(refusing.offered, (std::vector<std::wstring>{L"bad", L"good"}));
    EXPECT_FALSE(refusing.EndCellEdit(true)) << "no edit open";
    refusing.SetEditable(false);
    EXPECT_FALSE(refusing.StartCellEdit(0, 0));
}

// The two changes treat an open edit in opposite ways. Deleting the edited row drops the typed
// text, since its cell is gone; inserting a row first stores it, so "kept" is in the cell
// afterwards.
TEST_F(ReportCtrl, DeletingTheEditedRowDiscardsTheEdit) {
    Fill({L"a", L"b"});
    ASSERT_TRUE(list.StartCellEdit(1, 1));
    list.GetEditBox()->setText("typed");
    EXPECT_TRUE(list.DeleteRow(1));
    EXPECT_FALSE(list.IsEditingCell());
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"a"}));
    ASSERT_TRUE(list.StartCellEdit(0, 1));
    list.GetEditBox()->setText("kept");
    list.InsertRow(1, {L"new"});
    EXPECT_EQ(list.GetCellText(0, 1), L"kept") << "a new row stores the open edit";
}

}  // namespace
