// The dialog bases on Qt: the modal-window registration around a modal
// loop (also when it throws), pages in a sheet and embedded in a window, the
// sheet's page protocol (a page that refuses its data keeps the focus and
// the sheet open) and the modified flag.

#include "CMMCDialogs.h"
#include "ConsoleHarness.h"
#include "ModalWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

QApplication& App() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A page with one edit that accepts its data when the edit is not empty,
// and its own OK and Cancel buttons.
class TextPage : public CDialogPropertyPage {
public:
    TextPage(int templateId, int mode = kModeUnknown) : CDialogPropertyPage(templateId, 0, mode) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        edit->setObjectName("1001");
        layout->addWidget(edit);
        for (const char* id : {"1", "2"}) {
            auto* button = new QPushButton(id, this);
            button->setObjectName(id);
            layout->addWidget(button);
        }
    }
    bool SaveData() override {
        ++saves;
        if (edit->text().isEmpty()) return false;
        saved = edit->text();
        return true;
    }
    QWidget* Button(const char* id) { return findChild<QWidget*>(id); }

    QLineEdit* edit;
    QString saved;
    int saves = 0;
};

TEST(DialogBases, AModalDialogIsTheModalWindowOnlyWhileItRuns) {
    App();
    struct Probe : CMMCModalDialog {
        Probe() : CMMCModalDialog(190, nullptr) {}
        void* seen = nullptr;
        bool fail = false;
        int RunModalLoop() override {
            seen = GetCurrentModalWnd();
            if (fail) throw std::runtime_error("loop failed");
            return 1;
        }
    } dialog;
    EXPECT_EQ(dialog.objectName(), "190");
    EXPECT_EQ(dialog.DoModal(), 1);
    EXPECT_EQ(dialog.seen, &dialog);
    EXPECT_EQ(GetCurrentModalWnd(), nullptr);
    dialog.fail = true;
    EXPECT_THROW(dialog.DoModal(), std::runtime_error);
    EXPECT_EQ(GetCurrentModalWnd(), nullptr);

    // A real loop: Cancel gives IDCANCEL.
    CMMCModalDialog real(472, nullptr);
    QTimer::singleShot(0, &real, [&] { real.reject(); });
    EXPECT_EQ(real.DoModal(), 2);
    EXPECT_EQ(GetCurrentModalWnd(), nullptr);
}

TEST(DialogBases, PagesShowTheirOwnButtonsOnlyOutsideASheet) {
    App();
    struct Case {
        int mode;
        bool inSheet;
        int expectedMode;
    };
    const Case cases[] = {{CDialogPropertyPage::kModeUnknown, true, CDialogPropertyPage::kModeInSheet},
                          {CDialogPropertyPage::kModeUnknown, false, CDialogPropertyPage::kModeEmbedded},
                          {CDialogPropertyPage::kModeEmbedded, true, CDialogPropertyPage::kModeEmbedded},
                          {CDialogPropertyPage::kModeInSheet, false, CDialogPropertyPage::kModeInSheet}};
    for (const Case& c : cases) {
        CMMCPropertySheet sheet(QStringLiteral("Sheet"));
        QWidget plain;
        auto* page = new TextPage(401, c.mode);
        if (c.inSheet) {
            sheet.AddPage(page);
        } else {
            page->setParent(&plain);
            page->AttachTo(&plain);
        }
        EXPECT_EQ(page->GetMode(), c.expectedMode) << c.mode << " " << c.inSheet;
        const bool shown = c.expectedMode == CDialogPropertyPage::kModeEmbedded;
        EXPECT_EQ(!page->Button("1")->isHidden(), shown);
        EXPECT_EQ(!page->Button("2")->isHidden(), shown);
    }
}

TEST(DialogBases, AnEmbeddedPageEndsItsWindowOnlyWithAcceptedData) {
    App();
    QDialog host;
    auto* page = new TextPage(402);
    page->setParent(&host);
    page->AttachTo(&host);
    QTimer::singleShot(0, &host, [&] {
        static_cast<QPushButton*>(page->Button("1"))->click();  // empty: refused, stays open
        page->edit->setText("kept");
        static_cast<QPushButton*>(page->Button("1"))->click();
    });
    EXPECT_EQ(host.exec(), 1);
    EXPECT_EQ(page->saves, 2);
    EXPECT_EQ(page->saved, "kept");
    // Cancel ends with IDCANCEL and stores nothing.
    QTimer::singleShot(0, &host, [&] { static_cast<QPushButton*>(page->Button("2"))->click(); });
    EXPECT_EQ(host.exec(), 2);
    EXPECT_EQ(page->saves, 2);
    // Its modified flag means nothing outside a sheet.
    page->SetPageModified(true);
}

TEST(DialogBases, ASheetKeepsARefusingPageActiveAndEndsWithOkOnlyWhenAllAccept) {
    App();
    CMMCPropertySheet sheet(QStringLiteral("Settings"));
    auto* first = new TextPage(401);
    auto* second = new TextPage(402);
    sheet.AddPage(first);
    sheet.AddPage(second);
    EXPECT_EQ(sheet.PageCount(), 2);
    EXPECT_EQ(sheet.ActiveIndex(), 0);

    // Leaving a page whose data is refused keeps it active.
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    first->edit->setText("one");
    EXPECT_TRUE(sheet.SetActivePage(1));

    // OK: the second page refuses and becomes active; the sheet stays.
    sheet.SetActivePage(0);
    EXPECT_FALSE(sheet.Apply());
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    second->edit->setText("two");

    EXPECT_FALSE(sheet.IsModified());
    second->SetPageModified(true);
    EXPECT_TRUE(sheet.IsModified());
    EXPECT_TRUE(sheet.findChild<QPushButton*>("12321")->isEnabled());
    second->SetPageModified(false);
    EXPECT_FALSE(sheet.findChild<QPushButton*>("12321")->isEnabled());

    // The pages' own OK buttons do nothing inside the sheet.
    const int saves = first->saves;
    static_cast<QPushButton*>(first->Button("1"))->click();
    EXPECT_EQ(first->saves, saves);
    QTimer::singleShot(0, &sheet, [&] { sheet.findChild<QDialogButtonBox*>()->findChild<QPushButton*>("1")->click(); });
    EXPECT_EQ(sheet.DoModal(), 1);
    EXPECT_EQ(first->saved, "one");
    EXPECT_EQ(second->saved, "two");
    EXPECT_EQ(GetCurrentModalWnd(), nullptr);
}

TEST(DialogBases, ASheetOpensOnItsFirstPage) {
    App();
    CMMCPropertySheet sheet(QStringLiteral("Settings"), nullptr, 1);
    sheet.AddPage(new TextPage(401));
    sheet.AddPage(new TextPage(402));
    QTimer::singleShot(0, &sheet, [&] { sheet.reject(); });
    EXPECT_EQ(sheet.DoModal(), 2);
    EXPECT_EQ(sheet.ActiveIndex(), 1);
}

}  // namespace
