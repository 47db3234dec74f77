// The permission check list on the offscreen platform: rows from the user
// catalogue, the checked names as text, and the links a mouse click on a
// check box follows (and a key press does not).

#include "CStringCheckListCtrl.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds a fresh check list from the user permission catalogue for a test, then drives it through
// its own calls and through simulated mouse and key input. SetCheckedNames puts the rows into a
// known state, the input changes them, and CheckedNames reads the outcome back as one joined text.
// The widget is sized and shown beforehand because the clicks are aimed at pixel positions in its
// viewport. Rows are looked up by entry name, so the case tables hold no row numbers.
struct StringCheckListTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        GetUserPermissionCatalogue(catalogue);
        list = std::make_unique<CStringCheckListCtrl>();
        list->SetEntries(L"Permission", catalogue);
        list->resize(400, 600);
        list->show();
    }
    int RowOf(const std::wstring& name) const {
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            if (list->EntryOf(row)->name == name) return row;
        // ADD_FAILURE marks the test as failed but lets it go on, so a value is still needed; -1
        // is no valid row.
        ADD_FAILURE() << "no row " << WideToUtf8(name);
        return -1;
    }
    bool Checked(const std::wstring& name) const {
        return list->topLevelItem(RowOf(name))->checkState(0) == Qt::Checked;
    }
    std::wstring CheckedNames() const {
        std::wstring text;
        list->GetCheckedNames(text, L",");
        return text;
    }
    PermissionCatalogue catalogue;
    std::unique_ptr<CStringCheckListCtrl> list;
};

TEST_F(StringCheckListTest, AFilledListShowsEveryEntryCheckedWithItsDescription) {
    // Fatal on purpose: the loop below uses the row number as an index into the catalogue.
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(catalogue.size()));
    EXPECT_EQ(list->headerItem()->text(0), QString("Permission"));
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->checkState(0), Qt::Checked) << row;
        EXPECT_EQ(item->text(0).toStdWString(), catalogue[static_cast<size_t>(row)].text);
        EXPECT_EQ(item->toolTip(0).toStdWString(), catalogue[static_cast<size_t>(row)].description);
        EXPECT_FALSE(item->toolTip(0).isEmpty());
    }
    EXPECT_EQ(CheckedNames(), JoinPermissionNames(catalogue));
}

TEST_F(StringCheckListTest, TheCheckedNamesComeBackInRowOrder) {
    struct Case {
        std::wstring set;
        std::wstring separator;
        std::wstring got;
    };
    // The separator applies to the text going in; what comes out is joined with a comma. Names
    // return in row order whatever order they came in, an empty piece between two separators is
    // passed over, and case counts, so "show_events" checks nothing.
    const Case cases[] = {
        {L"SHOW_EVENTS,REMOVE_EVENTS", L",", L"SHOW_EVENTS,REMOVE_EVENTS"},
        {L"REMOVE_EVENTS,SHOW_EVENTS", L",", L"SHOW_EVENTS,REMOVE_EVENTS"},
        {L"MANAGE_USERS;;BROWSE_NETWORK", L";", L"BROWSE_NETWORK,MANAGE_USERS"},
        {L"show_events,UNKNOWN", L",", L""},
        {L"", L",", L""},
    };
    for (const Case& c : cases) {
        list->SetCheckedNames(c.set, c.separator);
        EXPECT_EQ(CheckedNames(), c.got) << WideToUtf8(c.set);
    }
}

struct LinkCase {
    const char* what;
    std::wstring before;   // checked names before the click
    std::wstring clicked;  // the row whose check box is clicked
    std::wstring after;    // checked names after it
};

TEST_F(StringCheckListTest, AClickOnACheckBoxFollowsTheLinksOfItsEntry) {
    // The links work in both directions: checking MODIFY_REPORTS checks SHOW_REPORTS too, and
    // clearing SHOW_REPORTS clears MODIFY_REPORTS. The expected text is in row order, not in click
    // order.
    const LinkCase cases[] = {
        {"checking a linked entry checks the one that names it", L"", L"MODIFY_REPORTS",
         L"SHOW_REPORTS,MODIFY_REPORTS"},
        {"clearing an entry clears the ones it conditions", L"SHOW_REPORTS,MODIFY_REPORTS", L"SHOW_REPORTS", L""},
        {"checking a condition alone", L"", L"SHOW_REPORTS", L"SHOW_REPORTS"},
        {"checking the browse right leaves creation alone", L"", L"VIRTGROUPS_BROWSE", L"VIRTGROUPS_BROWSE"},
        {"checking creation checks browsing", L"", L"VIRTGROUPS_CREATE", L"VIRTGROUPS_CREATE,VIRTGROUPS_BROWSE"},
        {"clearing browsing clears creation", L"VIRTGROUPS_CREATE,VIRTGROUPS_BROWSE", L"VIRTGROUPS_BROWSE", L""},
        {"checking user management checks changing the password", L"", L"MANAGE_USERS",
         L"MANAGE_USERS,CHANGE_PASSWORD"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->SetCheckedNames(c.before, L",");
        const int row = RowOf(c.clicked);
        // The click takes viewport coordinates, so the row has to be in view before its box is
        // measured.
        list->scrollToItem(list->topLevelItem(row));
        const QRect box = list->CheckBoxRect(row);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(CheckedNames(), c.after);
    }
}

TEST_F(StringCheckListTest, AClickBesideTheBoxOrAKeyChangesNoLinkedEntry) {
    list->SetCheckedNames(L"", L",");
    const int row = RowOf(L"MODIFY_REPORTS");
    QRect text = list->visualItemRect(list->topLevelItem(row));
    // Five pixels inside the right end of the row, so on the item but away from its box.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 5, text.center().y()));
    EXPECT_EQ(CheckedNames(), L"") << "the text is no check box";

    list->setFocus();
    // The space key acts on the current item, so the row is made current first.
    list->setCurrentItem(list->topLevelItem(row));
    QTest::keyClick(list.get(), Qt::Key_Space);
    EXPECT_TRUE(Checked(L"MODIFY_REPORTS"));
    EXPECT_FALSE(Checked(L"SHOW_REPORTS"));
}

}  // namespace
