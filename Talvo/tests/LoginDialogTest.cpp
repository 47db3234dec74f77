// The login dialog (113) on the offscreen platform: the server choice, the
// checks of OK, and a refused login that still closes the dialog.

#include "CLoginDialog.h"
#include "ConsoleHarness.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QApplication& App() {
    // One application object for every test of the program.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static int argc = 1;
    static char name[] = "talvo-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

template <class T>
T* Control(QWidget& dialog, const char* id) {
    T* control = dialog.findChild<T*>(id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

struct LoginDialogTest : ::testing::Test {
    void SetUp() override {
        App();
        LoadTestCatalogue();
    }
    TestConsole console;
};

TEST_F(LoginDialogTest, AnEmptyServerNameChoosesThisComputerAndTypingChoosesANamedServer) {
    console.root().Settings().SetServerName(L"");
    console.root().Settings().SetServerLogin(L"Administrator");
    CLoginDialog dialog(console.root());
    dialog.show();
    EXPECT_TRUE(Control<QRadioButton>(dialog, "114")->isChecked());
    EXPECT_TRUE(Control<QLineEdit>(dialog, "116")->text().isEmpty());
    EXPECT_EQ(Control<QLineEdit>(dialog, "119")->text(), QString("Administrator"));
    QTest::keyClicks(Control<QLineEdit>(dialog, "116"), "server-1");
    EXPECT_TRUE(Control<QRadioButton>(dialog, "115")->isChecked());
    Control<QRadioButton>(dialog, "114")->click();
    EXPECT_TRUE(Control<QLineEdit>(dialog, "116")->text().isEmpty());
}

TEST_F(LoginDialogTest, OkChecksTheInputAndKeepsTheDialogOpen) {
    struct Case {
        bool named;
        const char* server;
        const char* login;
        const char* password;
        uint32_t message;
    };
    const Case cases[] = {
        {true, "", "Administrator", "pw", 7069},
        {false, "", "", "pw", 7071},
        {false, "", "Administrator", "", 7072},
    };
    for (const Case& c : cases) {
        console.services.boxes.clear();
        CLoginDialog dialog(console.root());
        dialog.show();
        Control<QRadioButton>(dialog, c.named ? "115" : "114")->click();
        Control<QLineEdit>(dialog, "116")->setText(c.server);
        Control<QLineEdit>(dialog, "119")->setText(c.login);
        Control<QLineEdit>(dialog, "122")->setText(c.password);
        Control<QPushButton>(dialog, "1")->click();
        EXPECT_TRUE(dialog.isVisible()) << c.message;
        EXPECT_FALSE(dialog.LoginRan());
        ASSERT_EQ(console.services.boxes.size(), 1u) << c.message;
        EXPECT_EQ(console.services.boxes[0].text, FormatText(c.message));
        EXPECT_EQ(console.services.boxes[0].caption, FormatText(7017));
    }
}

TEST_F(LoginDialogTest, ARefusedLoginStillClosesTheDialog) {
    console.root().Settings().SetSyncPort(1);  // nothing listens there
    CLoginDialog dialog(console.root());
    dialog.show();
    Control<QRadioButton>(dialog, "115")->click();
    Control<QLineEdit>(dialog, "116")->setText("127.0.0.1");
    Control<QLineEdit>(dialog, "119")->setText("someone");
    Control<QLineEdit>(dialog, "122")->setText("pw");
    Control<QPushButton>(dialog, "1")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.LoginFailed());
    EXPECT_TRUE(dialog.SettingsChanged());
    EXPECT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.root().GetServerConnection(), nullptr);
}

}  // namespace
