// Controls of a resizable dialog follow its size by their anchor factors.

#include "CResizeDialog.h"
#include "CResizeFormView.h"
#include "CResizePropertyPage.h"
#include "CResizePropertySheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Widgets need a running application object, so each test calls this first. QApplication keeps
// references to argc and argv for its whole life, which is why they are static and not locals.
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so a second call changes nothing. The last
    // argument 0 of setenv leaves a platform already chosen in the environment in force. The
    // object is not deleted here, so later tests find it through instance().
    if (!QApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// The id becomes the object name in decimal, the same form in which the tests look up the size
// grip. The parent owns the label, so callers keep a plain pointer for reading its geometry.
QLabel* Control(QWidget* parent, int id, const QRect& geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setGeometry(geometry);
    return label;
}

TEST(Resize, ControlsMoveAndStretchByTheirFactors) {
    EnsureApplication();
    CResizeDialog dialog(500, nullptr, CResize::NoGrip);
    dialog.resize(300, 200);
    QLabel* follows = Control(&dialog, 10, QRect(10, 10, 50, 20));
    QLabel* stretches = Control(&dialog, 11, QRect(10, 40, 100, 50));
    QLabel* halfway = Control(&dialog, 12, QRect(10, 100, 60, 20));
    QLabel* twice = Control(&dialog, 13, QRect(10, 130, 60, 20));
    // Init comes after the dialog has its starting size, because 300 by 200 becomes the minimum
    // checked at the end of this test.
    dialog.Init();
    // The factors stand for the left, top, right and bottom edge; each edge moves by its factor
    // times the growth. With all four at 1 the control moves and keeps its size: growth of 40 by
    // 20 takes (10, 10) to (50, 30).
    dialog.AddItem(10, 1, 1, 1, 1);
    // Left and top stay while right and bottom follow in full, so 100 by 50 becomes 140 by 70.
    dialog.AddItem(11, 0, 0, 1, 1);
    // Both side edges take half the growth in width: 40 * 0.5 = 20, so left goes from 10 to 30 and
    // the width stays 60.
    dialog.AddItem(12, 0.5f, 0, 0.5f, 0);
    dialog.AddItem(13, 0.5f, 0, 0.5f, 0);
    // Registering the same id again adds the factors to the entry it has: 0.5 + 0.5 = 1. The
    // control then moves by the full 40, from 10 to 50.
    dialog.AddItem(13, 0.5f, 0, 0.5f, 0);
    EXPECT_EQ(dialog.Items().back().factors, (std::array<float, 4>{1, 0, 1, 0}));
    dialog.show();
    dialog.resize(340, 220);
    EXPECT_EQ(follows->geometry(), QRect(50, 30, 50, 20));
    EXPECT_EQ(stretches->geometry(), QRect(10, 40, 140, 70));
    EXPECT_EQ(halfway->geometry(), QRect(30, 100, 60, 20));
    EXPECT_EQ(twice->geometry(), QRect(50, 130, 60, 20));
    // Half pixels are carried along: two growths by 1 move by 1.
    dialog.resize(341, 220);
    // The total growth is now 42, so left is 10 + 42 * 0.5 = 31. If each step dropped its half
    // pixel, the control would still stand at 30.
    dialog.resize(342, 220);
    EXPECT_EQ(halfway->geometry().left(), 31);
    // It cannot be made smaller than at the start.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
}

TEST(Resize, HiddenControlsStayHiddenWithTheFlagAndFixedWidthKeepsTheWidth) {
    EnsureApplication();
    for (bool skipHidden : {true, false}) {
        CResizeDialog dialog(501, nullptr,
                             CResize::NoGrip | CResize::FixedWidth | (skipHidden ? CResize::SkipHidden : 0));
        dialog.resize(300, 200);
        QLabel* hidden = Control(&dialog, 20, QRect(10, 10, 50, 20));
        dialog.Init();
        dialog.AddItem(20, 1, 1, 1, 1);
        dialog.show();
        // Hidden after show() and before the resize, so the state read below is what the resize
        // made of an explicitly hidden control.
        hidden->hide();
        dialog.resize(300, 240);
        // With the flag the control stays hidden; without it the resize makes it visible again, so
        // the expected value is the flag itself.
        EXPECT_EQ(hidden->isHidden(), skipHidden);
        EXPECT_EQ(dialog.maximumWidth(), 300);
    }
    // No minimum is set here, so minimumSize() keeps Qt's default of 0 by 0. As NoGrip is absent
    // too, Init adds the grip as a child.
    CResizeDialog free(502, nullptr, CResize::NoMinimum);
    free.resize(300, 200);
    free.Init();
    EXPECT_EQ(free.minimumSize(), QSize(0, 0));
    EXPECT_NE(free.findChild<QWidget*>(QString::number(CResize::kGripId)), nullptr) << "no size grip";
}

// A page with a field that stretches with the width and a label that keeps
// its distance to the bottom-right corner.
class StretchPage : public CResizePropertyPage {
public:
    explicit StretchPage(uint32_t flags = 0) : CResizePropertyPage(401, 0, flags) {
        field = Control(this, 30, QRect(10, 10, 100, 20));
        corner = Control(this, 31, QRect(120, 60, 40, 20));
    }
    // The base class is initialised before the items are added, the same order as Init and AddItem
    // in the dialog tests.
    void OnInitDialog() override {
        CResizePropertyPage::OnInitDialog();
        AddItem(30, 0, 0, 1, 0);
        AddItem(31, 1, 1, 1, 1);
    }
    QLabel* field;
    QLabel* corner;
};

TEST(Resize, ASheetsButtonsKeepTheCornerAndItsPagesStretchWithIt) {
    EnsureApplication();
    CResizePropertySheet sheet("sheet", nullptr, 0, 0);
    auto* page = new StretchPage();
    sheet.AddPage(page);
    sheet.AddPage(new StretchPage(CResize::NoMinimum));
    sheet.resize(400, 300);
    sheet.show();
    ASSERT_TRUE(sheet.IsInitialised());
    ASSERT_TRUE(page->IsInitialised());
    EXPECT_NE(sheet.findChild<QWidget*>(QString::number(CResize::kGripId), Qt::FindDirectChildrenOnly), nullptr);
    // A page never has a grip, whatever its flags.
    EXPECT_EQ(page->findChild<QWidget*>(QString::number(CResize::kGripId)), nullptr);
    // The starting values are read after show(), when sheet and pages are laid out. The checks
    // below compare differences with them, so they don't depend on the platform's button or tab
    // sizes.
    const QSize start = sheet.size();
    const QRect ok = sheet.SheetButton(1)->geometry(), cancel = sheet.SheetButton(2)->geometry();
    // geometry() is relative to the button's own parent; mapTo gives the place within the sheet,
    // which is what has to follow the corner.
    const QPoint okAt = sheet.SheetButton(1)->mapTo(&sheet, QPoint(0, 0));
    const QSize pageSize = page->size();
    const QRect field = page->field->geometry(), corner = page->corner->geometry();

    sheet.resize(start + QSize(40, 20));
    EXPECT_EQ(sheet.SheetButton(1)->mapTo(&sheet, QPoint(0, 0)), okAt + QPoint(40, 20));
    EXPECT_EQ(sheet.SheetButton(1)->size(), ok.size());
    EXPECT_EQ(sheet.SheetButton(2)->size(), cancel.size());
    EXPECT_EQ(page->size(), pageSize + QSize(40, 20));
    // The field's factors are 0, 0, 1, 0, so its right edge alone moves, by the 40 the page grew.
    EXPECT_EQ(page->field->geometry(), field.adjusted(0, 0, 40, 0));
    EXPECT_EQ(page->corner->geometry(), corner.translated(40, 20));
    // The sheet cannot become smaller than it started.
    EXPECT_EQ(sheet.minimumSize(), start);
}

TEST(Resize, ASheetTakesItsWindowFlagsBeforeItIsShown) {
    EnsureApplication();
    CResizePropertySheet sheet("sheet", nullptr, 0, CResize::NoGrip);
    sheet.AddPage(new StretchPage());
    sheet.SetStylesToAdd(Qt::WindowMaximizeButtonHint);
    sheet.SetStylesToRemove(Qt::WindowContextHelpButtonHint);
    sheet.show();
    // Changing the window flags of a Qt widget hides it, so this checks that the sheet still ends
    // up shown after its flags are applied.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(sheet.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(sheet.findChild<QWidget*>(QString::number(CResize::kGripId), Qt::FindDirectChildrenOnly), nullptr);
    // Initialised once: the tab control and the buttons are registered once.
    EXPECT_EQ(sheet.Items().size(), 2u);
}

TEST(Resize, AFormViewMakesItsFrameFitAndItsControlsFollowIt) {
    EnsureApplication();
    // One frame starts larger than the view needs and one smaller; both must end at the same size.
    // That is the view's 300 by 200 plus a margin of 3 on each side: 306 by 206.
    for (const QSize frameSize : {QSize(500, 400), QSize(100, 80)}) {
        QWidget frame;
        frame.setContentsMargins(3, 3, 3, 3);
        frame.resize(frameSize);
        auto* view = new CResizeFormView(600, 0, &frame);
        view->setGeometry(3, 3, 300, 200);
        QLabel* stretched = Control(view, 40, QRect(10, 10, 200, 150));
        view->OnInitialUpdate();
        view->AddItem(40, 0, 0, 1, 1);
        frame.show();
        EXPECT_EQ(frame.size(), QSize(306, 206)) << frameSize.width();
        EXPECT_EQ(view->size(), QSize(300, 200));
        EXPECT_EQ(view->findChild<QWidget*>(QString::number(CResize::kGripId)), nullptr);
        // The view is resized directly, by 40 by 20, and the label's right and bottom edges
        // follow: 200 + 40 = 240 and 150 + 20 = 170.
        view->resize(340, 220);
        EXPECT_EQ(stretched->geometry(), QRect(10, 10, 240, 170));
        EXPECT_EQ(view->minimumSize(), QSize(300, 200));
    }
}

TEST(Resize, ADialogInitialisesItselfWhenFirstShownAndOnlyOnce) {
    EnsureApplication();
    CResizeDialog dialog(503, nullptr, 0);
    dialog.resize(300, 200);
    dialog.show();
    EXPECT_TRUE(dialog.IsInitialised());
    EXPECT_EQ(dialog.Items().size(), 1u);  // the grip
    // A second Init after the one made by show() must change nothing; otherwise the grip would be
    // registered twice.
    dialog.Init();
    EXPECT_EQ(dialog.Items().size(), 1u);
    EXPECT_EQ(dialog.objectName(), "503");
}

}  // namespace
