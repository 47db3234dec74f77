// The password dialogs and the console settings sheet on the offscreen
// platform, against the fixture's real server where the user's rights or
// the password change matter.

#include "CSetPasswordDlg.h"
#include "CSettingsPropertySheet.h"
#include "CStaticNode.h"
#include "ConsoleHarness.h"
#include "DialogMessageIds.h"
#include "DialogTestSupport.h"
#include "TalvosFixture.h"
#include "mmc/CHeadlessMenu.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <deque>

namespace {

// Message boxes answered from a list (then IDOK), recorded as the
// harness's services do.
class AnsweringServices : public TestServices {
public:
    int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) override {
        TestServices::MessageBox(owner, text, caption, flags);
        if (answers.empty()) return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<int> answers;
};

TEST(SetPasswordDialog, OkIsEnabledOnlyForTwoEqualPasswords) {
    DialogTestApp();
    struct Case {
        const char *password, *confirmation;
        bool enabled;
    };
    const Case cases[] = {{"", "", false},   {"a", "", false},   {"", "a", false},
                          {"a", "b", false}, {"ab", "a", false}, {"secret", "secret", true}};
    for (const Case& c : cases) {
        CSetPasswordDlg dialog;
        dialog.show();
        EXPECT_EQ(dialog.objectName(), "424");
        EXPECT_EQ(dialog.focusWidget(), Control<QWidget>(dialog, "270"));
        QTest::keyClicks(Control<QLineEdit>(dialog, "270"), c.password);
        QTest::keyClicks(Control<QLineEdit>(dialog, "271"), c.confirmation);
        EXPECT_EQ(Control<QPushButton>(dialog, "1")->isEnabled(), c.enabled) << c.password << "/" << c.confirmation;
        QTest::keyClick(Control<QLineEdit>(dialog, "271"), Qt::Key_Return);
        EXPECT_EQ(dialog.isVisible(), !c.enabled) << c.password << "/" << c.confirmation;
        if (c.enabled) {
            EXPECT_EQ(dialog.result(), 1);
            EXPECT_EQ(dialog.GetPassword(), L"secret");
        }
    }
}

// The change-password page in a sheet of its own beside a second page.
struct ChangePasswordPageTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
        services.boxes.clear();
        sheet = std::make_unique<CMMCPropertySheet>("t", nullptr);
        page = new CSettingsChangePasswordPage();
        sheet->AddPage(page);
        sheet->AddPage(new CSafePropertyPage(190, 0));
        sheet->show();
    }
    void TearDown() override {
        sheet.reset();
        SetConsoleServices(nullptr);
    }
    void Type(const char* current, const char* fresh, const char* confirmation) {
        QTest::keyClicks(Control<QLineEdit>(*sheet, "230"), current);
        QTest::keyClicks(Control<QLineEdit>(*sheet, "222"), fresh);
        QTest::keyClicks(Control<QLineEdit>(*sheet, "227"), confirmation);
    }
    AnsweringServices services;
    std::unique_ptr<CMMCPropertySheet> sheet;
    CSettingsChangePasswordPage* page = nullptr;
};

TEST_F(ChangePasswordPageTest, APasswordThatDiffersFromItsConfirmationKeepsThePage) {
    EXPECT_EQ(sheet->focusWidget(), Control<QWidget>(*sheet, "230"));
    Type("old", "new-one", "new-two");
    EXPECT_TRUE(sheet->IsModified());
    EXPECT_FALSE(sheet->SetActivePage(1));
    EXPECT_EQ(sheet->ActiveIndex(), 0);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, FormatText(MSG_PASSWORDS_DIFFER));
    EXPECT_EQ(services.boxes[0].caption, FormatText(7017));
    EXPECT_EQ(sheet->focusWidget(), Control<QWidget>(*sheet, "227"));
    sheet->SheetButton(1)->click();  // OK leaves the page first: refused as well
    EXPECT_TRUE(sheet->isVisible());
    Control<QLineEdit>(*sheet, "227")->clear();
    QTest::keyClicks(Control<QLineEdit>(*sheet, "227"), "new-one");
    EXPECT_TRUE(sheet->SetActivePage(1));
}

TEST_F(ChangePasswordPageTest, TheQuestionDecidesWhetherThePasswordChanges) {
    struct Case {
        int answer;
        bool closed, wanted;
    };
    const Case cases[] = {{IDYES, true, true}, {IDNO, true, false}, {IDCANCEL, false, false}};
    for (const Case& c : cases) {
        SetUp();
        services.answers = {c.answer};
        Type("old", "new", "new");
        EXPECT_TRUE(page->IsReady());
        sheet->SheetButton(1)->click();
        ASSERT_EQ(services.boxes.size(), 1u) << c.answer;
        EXPECT_EQ(services.boxes[0].text, FormatText(MSG_CHANGE_PASSWORD_QUESTION));
        EXPECT_EQ(services.boxes[0].caption, FormatText(7018));
        EXPECT_EQ(!sheet->isVisible(), c.closed) << c.answer;
        EXPECT_EQ(page->IsChangeWanted(), c.wanted) << c.answer;
        if (c.wanted) {
            EXPECT_EQ(page->GetCurrentPassword(), L"old");
            EXPECT_EQ(page->GetNewPassword(), L"new");
        }
        TearDown();
    }
}

TEST_F(ChangePasswordPageTest, AnUntouchedOrEmptyPasswordAsksNothing) {
    sheet->SheetButton(1)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_FALSE(page->IsChangeWanted());
    // Typed and taken back: both fields empty, no empty password is set.
    SetUp();
    QTest::keyClicks(Control<QLineEdit>(*sheet, "222"), "x");
    QTest::keyClick(Control<QLineEdit>(*sheet, "222"), Qt::Key_Backspace);
    QTest::keyClicks(Control<QLineEdit>(*sheet, "227"), "x");
    QTest::keyClick(Control<QLineEdit>(*sheet, "227"), Qt::Key_Backspace);
    EXPECT_FALSE(page->IsReady());
    sheet->SheetButton(1)->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_FALSE(page->IsChangeWanted());
}

struct ConsoleSettingsSheetTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override { server.WriteConsoleSettings(); }
    // An account of the server with these rights (made once per name).
    void MakeAccount(const std::wstring& name, const std::wstring& rights, const std::wstring& password) {
        TestConsole admin;
        ASSERT_EQ(admin.Connect(L"Administrator", kAdmin), S_OK);
        UserAccountRecord account;
        account.name = name;
        account.permissions.FromString(rights);
        ASSERT_TRUE(admin.root().GetServerConnection()->AddUserAccount(account, password));
    }
    // Runs the settings command's sheet; "edit" works on it, then OK.
    int Run(TestConsole& console, const std::function<void(CSettingsPropertySheet&)>& edit) {
        bool found = false;
        WhenModal<CSettingsPropertySheet>(
            [edit](CSettingsPropertySheet& sheet) {
                edit(sheet);
                sheet.SheetButton(1)->click();
                if (sheet.isVisible()) sheet.SheetButton(2)->click();
            },
            &found);
        const int result = RunConsoleSettings(console.root());
        EXPECT_TRUE(found);
        return result;
    }
    const std::wstring kAdmin = Utf8ToWide(TalvosFixture::kAdminPassword);
    TalvosFixture& server = TalvosFixture::Get();
};

TEST_F(ConsoleSettingsSheetTest, ThePasswordPageNeedsTheRightToChangeThePassword) {
    MakeAccount(L"settingsreader", L"SHOW_EVENTS", L"reader-secret");
    struct Case {
        const wchar_t *login, *password;
        int pages;
    };
    const Case cases[] = {{L"Administrator", kAdmin.c_str(), 2}, {L"settingsreader", L"reader-secret", 1}};
    for (const Case& c : cases) {
        TestConsole console;
        ASSERT_EQ(console.Connect(c.login, c.password), S_OK);
        CSettingsPropertySheet sheet(console.root().Settings(), "t", nullptr);
        EXPECT_EQ(sheet.PageCount(), c.pages) << c.login;
        EXPECT_EQ(sheet.PasswordPage() != nullptr, c.pages == 2);
        EXPECT_EQ(sheet.Page(c.pages - 1)->objectName(), "190");
        if (c.pages == 2) {
            EXPECT_EQ(sheet.Page(0)->objectName(), "228");
        }
        EXPECT_EQ(sheet.SheetButton(12321), nullptr);  // no Apply button
        EXPECT_NE(sheet.SheetButton(1), nullptr);
    }
}

TEST_F(ConsoleSettingsSheetTest, AWantedChangeReachesTheServerAndTheNewPasswordLogsIn) {
    MakeAccount(L"changer", L"CHANGE_PASSWORD", L"first-secret");
    {
        TestConsole console;
        AnsweringServices answering;
        ASSERT_EQ(console.Connect(L"changer", L"first-secret"), S_OK);
        SetConsoleServices(&answering);
        answering.answers = {IDYES};
        EXPECT_EQ(Run(console,
                      [](CSettingsPropertySheet& sheet) {
                          QTest::keyClicks(Control<QLineEdit>(sheet, "230"), "first-secret");
                          QTest::keyClicks(Control<QLineEdit>(sheet, "222"), "second-secret");
                          QTest::keyClicks(Control<QLineEdit>(sheet, "227"), "second-secret");
                      }),
                  IDOK);
        ASSERT_EQ(answering.boxes.size(), 1u) << WideToUtf8(answering.boxes.back().text);
        SetConsoleServices(&console.services);
        // No is no change.
        console.services.boxes.clear();
        AnsweringServices declining;
        SetConsoleServices(&declining);
        declining.answers = {IDNO};
        EXPECT_EQ(Run(console,
                      [](CSettingsPropertySheet& sheet) {
                          QTest::keyClicks(Control<QLineEdit>(sheet, "230"), "second-secret");
                          QTest::keyClicks(Control<QLineEdit>(sheet, "222"), "third-secret");
                          QTest::keyClicks(Control<QLineEdit>(sheet, "227"), "third-secret");
                      }),
                  IDOK);
        SetConsoleServices(&console.services);
    }
    TestConsole old;
    EXPECT_NE(old.Connect(L"changer", L"first-secret"), S_OK);
    TestConsole console;
    EXPECT_EQ(console.Connect(L"changer", L"second-secret"), S_OK);
}

TEST_F(ConsoleSettingsSheetTest, WithoutAConnectionAWantedChangeIsRefusedWithItsMessage) {
    MakeAccount(L"lostchanger", L"CHANGE_PASSWORD", L"kept-secret");
    TestConsole console;
    AnsweringServices answering;
    ASSERT_EQ(console.Connect(L"lostchanger", L"kept-secret"), S_OK);
    SetConsoleServices(&answering);
    answering.answers = {IDYES};
    EXPECT_EQ(Run(console,
                  [&](CSettingsPropertySheet& sheet) {
                      QTest::keyClicks(Control<QLineEdit>(sheet, "230"), "kept-secret");
                      QTest::keyClicks(Control<QLineEdit>(sheet, "222"), "never-sent");
                      QTest::keyClicks(Control<QLineEdit>(sheet, "227"), "never-sent");
                      // The connection goes while the sheet is open.
                      console.root().Logoff();
                  }),
              IDOK);
    SetConsoleServices(&console.services);
    ASSERT_EQ(answering.boxes.size(), 2u);
    EXPECT_EQ(answering.boxes[1].text, FormatText(MSG_PASSWORD_NO_CONNECTION));
    EXPECT_EQ(answering.boxes[1].caption, FormatText(7017));
    TestConsole again;
    EXPECT_EQ(again.Connect(L"lostchanger", L"kept-secret"), S_OK);
}

TEST_F(ConsoleSettingsSheetTest, AChangedClientPageMarksTheSettingsAndKeepsItsPassword) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdmin), S_OK);
    console.root().Settings().SetModified(false);
    EXPECT_EQ(Run(console,
                  [](CSettingsPropertySheet& sheet) {
                      sheet.SetActivePage(1);
                      Control<QRadioButton>(sheet, "162")->click();
                      QTest::keyClicks(Control<QLineEdit>(sheet, "160"), "root");
                      QTest::keyClicks(Control<QLineEdit>(sheet, "135"), "client-secret");
                  }),
              IDOK);
    EXPECT_TRUE(console.root().Settings().IsModified());
    EXPECT_EQ(console.root().GetSessionPassword(), L"client-secret");
    EXPECT_EQ(console.root().Settings().GetAccountName(), L"root");
    // Untouched, nothing changes.
    console.root().Settings().SetModified(false);
    EXPECT_EQ(Run(console, [](CSettingsPropertySheet&) {}), IDOK);
    EXPECT_FALSE(console.root().Settings().IsModified());
    EXPECT_EQ(console.root().GetSessionPassword(), L"client-secret");
}

// The root's settings command through the host: its menu entry, the sheet
// it opens (answered here) and what the answer changes.
TEST_F(ConsoleSettingsSheetTest, TheRootsSettingsCommandOpensTheSheet) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdmin), S_OK);
    const CHeadlessMenu menu = console.host.View(0).ScopeMenu(console.host.Root());
    const CHeadlessMenu::Entry* entry = menu.Find(FormatText(7940));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->commandId, CStaticNode::kSettingsCommand);
    EXPECT_NE(menu.Find(FormatText(7910)), nullptr);

    // Without a host that has dialogs the command does nothing.
    CStaticNode::SetSettingsSheetRunner(nullptr);
    EXPECT_EQ(console.host.View(0).RunScopeCommand(console.host.Root(), CStaticNode::kSettingsCommand), S_FALSE);

    CStaticNode::SetSettingsSheetRunner(&RunConsoleSettings);
    struct Case {
        int button;  // 1 OK, 2 Cancel
        HRESULT result;
        bool changed;
    };
    const Case cases[] = {{2, S_FALSE, false}, {1, S_OK, true}};
    for (const Case& c : cases) {
        console.root().Settings().SetModified(false);
        console.root().SetSessionPassword(L"before");
        bool found = false;
        QString title;
        WhenModal<CSettingsPropertySheet>(
            [&title, c](CSettingsPropertySheet& sheet) {
                title = sheet.windowTitle();
                sheet.SetActivePage(1);
                Control<QRadioButton>(sheet, "162")->click();
                QTest::keyClicks(Control<QLineEdit>(sheet, "160"), "root");
                QTest::keyClicks(Control<QLineEdit>(sheet, "135"), "menu-secret");
                sheet.SheetButton(c.button)->click();
                if (sheet.isVisible()) sheet.SheetButton(2)->click();
            },
            &found);
        EXPECT_EQ(console.host.View(0).RunScopeCommand(console.host.Root(), CStaticNode::kSettingsCommand), c.result)
            << c.button;
        EXPECT_TRUE(found) << c.button;
        EXPECT_EQ(title.toStdWString(), FormatText(MSG_CONSOLE_SETTINGS_TITLE));
        EXPECT_EQ(console.root().Settings().IsModified(), c.changed) << c.button;
        EXPECT_EQ(console.root().GetSessionPassword(), c.changed ? L"menu-secret" : L"before") << c.button;
    }
    CStaticNode::SetSettingsSheetRunner(nullptr);
}

}  // namespace
