// Controls of a resizable dialog follow its size by their anchor factors.

#include "CResizeDialog.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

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
    dialog.Init();
    dialog.AddItem(10, 1, 1, 1, 1);
    dialog.AddItem(11, 0, 0, 1, 1);
    dialog.AddItem(12, 0.5f, 0, 0.5f, 0);
    dialog.AddItem(13, 0.5f, 0, 0.5f, 0);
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
    dialog.resize(342, 220);
    EXPECT_EQ(halfway->geometry().left(), 31);
    // It cannot be made smaller than at the start.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
}

TEST(Resize, HiddenControlsStayHiddenWithTheFlagAndFixedWidthKeepsTheWidth) {
    EnsureApplication();
    for (bool skipHidden : {true, false}) {
        CResizeDialog dialog(501, nullptr, CResize::NoGrip | CResize::FixedWidth | (skipHidden ? CResize::SkipHidden : 0));
        dialog.resize(300, 200);
        QLabel* hidden = Control(&dialog, 20, QRect(10, 10, 50, 20));
        dialog.Init();
        dialog.AddItem(20, 1, 1, 1, 1);
        dialog.show();
        hidden->hide();
        dialog.resize(300, 240);
        EXPECT_EQ(hidden->isHidden(), skipHidden);
        EXPECT_EQ(dialog.maximumWidth(), 300);
    }
    CResizeDialog free(502, nullptr, CResize::NoMinimum);
    free.resize(300, 200);
    free.Init();
    EXPECT_EQ(free.minimumSize(), QSize(0, 0));
    EXPECT_NE(free.findChild<QWidget*>(QString::number(CResize::kGripId)), nullptr) << "no size grip";
}

}  // namespace
