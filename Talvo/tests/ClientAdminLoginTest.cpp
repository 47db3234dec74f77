// The client administrator page (190) with its key-file check and the
// pass-phrase dialog (472) on the offscreen platform: the opening state
// from the settings, the three ways, what is refused (and that a refused
// page stores nothing), and when the key file is checked again.

#include "CClientAdminLoginDlg.h"
#include "CIniConfigData.h"
#include "CPuttyKeyFileChecker.h"
#include "CSSHKeyFilePasswordDialog.h"
#include "ConsoleHarness.h"
#include "DialogMessageIds.h"
#include "DialogServices.h"
#include "DialogTestSupport.h"
#include "corlibw/CKvLogger.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>

namespace {

// Binary mode keeps line ends and control bytes as they are given, so a "\r\n" case reaches the
// checker unchanged. An existing file is truncated, which lets a test reuse one name, and the
// stream closes on return, so the content can be read straight after the call.
void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The second line is deliberately untidy, with capitals and a blank at each end. It must still be
// read as "encryption: none", so every test that uses this key also covers the lenient comparison.
const char kPlainKey[] = "PuTTY-User-Key-File-2: ssh-rsa\n ENCRYPTION: NONE \nComment: plain\n";
const char kEncryptedKey[] = "PuTTY-User-Key-File-2: ssh-rsa\nEncryption: aes256-cbc\nComment: locked\n";

// Check answers two things: its return value says whether the file looks like a key file at all,
// and the reference argument says whether that key needs a pass phrase. The second answer is
// compared only when the first is true.
TEST(PuttyKeyFileChecker, TheSecondLineTellsWhetherTheKeyHasAPassPhrase) {
    CTestTempDir dir;
    struct Case {
        const char* what;
        std::string content;
        bool ok;
        bool hasPassPhrase;
    };
    // Only exactly "none" after trimming and ignoring case means no pass phrase, so "none please"
    // counts as encrypted. A file without a second line is refused. The binary row gives its
    // length, 16, because a string built from the bare literal would end at the first zero byte,
    // after 7 characters. Its literal is split after \x7f because the E that follows is a hex
    // digit and would be taken into the escape.
    const Case cases[] = {
        {"upper case with blanks", kPlainKey, true, false},
        {"windows line ends", "PuTTY-User-Key-File-2: ssh-rsa\r\nEncryption: none\r\nx\r\n", true, false},
        {"tabs round it", "a\n\tencryption: None\t", true, false},
        {"encrypted", kEncryptedKey, true, true},
        {"another text", "a\nEncryption: none please\n", true, true},
        {"one line", "PuTTY-User-Key-File-2: ssh-rsa\n", false, false},
        {"empty", "", false, false},
        {"binary",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0\n\0\x03\0>\n",
                     16),
         false, false},
        {"a line longer than a key file's", "a\n" + std::string(5000, 'x') + "\n", false, false},
        {"larger than a key file", "a\nEncryption: none\n" + std::string(2 * 1024 * 1024, 'x'), false, false},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "key.ppk", c.content);
        // Starts as the opposite of the expected answer, so the comparison below passes only if
        // Check really wrote the value. For the plain key it starts true and has to come back
        // false.
        bool hasPassPhrase = !c.hasPassPhrase;
        EXPECT_EQ(CPuttyKeyFileChecker(dir.WPath("key.ppk")).Check(hasPassPhrase), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(hasPassPhrase, c.hasPassPhrase) << c.what;
        }
    }
    bool hasPassPhrase = false;
    // A file that cannot be found is an ordinary false, the same answer as for a file with the
    // wrong content.
    EXPECT_FALSE(CPuttyKeyFileChecker(dir.WPath("missing.ppk")).Check(hasPassPhrase));
    EXPECT_FALSE(CPuttyKeyFileChecker(dir.WPath("")).Check(hasPassPhrase));
}

// Gives each test its own settings, folder, key files and recorded message boxes. The key files
// cover both usable kinds and the refused ones; "missing.ppk" is deliberately not written, since a
// test relies on its absence.
struct ClientAdminTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        // From here on the message boxes of the page and the dialog are recorded in
        // services.boxes, where the tests read them. The pointer refers to a member of this
        // fixture, so TearDown has to take it back before the fixture is destroyed.
        SetConsoleServices(&services);
        // A failed assertion here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(settings.Load(dir.WPath("Talvo.ini")));
        WriteFile(dir / "plain.ppk", kPlainKey);
        WriteFile(dir / "locked.ppk", kEncryptedKey);
        WriteFile(dir / "one-line.ppk", "PuTTY-User-Key-File-2: ssh-rsa\n");
        // The length 17 takes in the literal's closing zero byte as well, one more than in the
        // checker's own test. The file is refused either way.
        WriteFile(dir / "binary.ppk", std::string("\x7f"
                                                  "ELF\x02\x01\x01\0\0\0\n\0\x03\0>\n",
                                                  17));
        WriteFile(dir / "large.ppk", "a\nEncryption: none\n" + std::string(2 * 1024 * 1024, 'x'));
    }
    void TearDown() override {
        // The chooser a test installs captures the fixture by reference, so it must not outlive
        // the test.
        SetOpenFileChooser({});
        SetConsoleServices(nullptr);
    }
    // The page as the settings sheet holds it (optional) or as the
    // commands ask it, shown in a plain window.
    std::unique_ptr<CClientAdminLoginDlg> Page(bool optional, const std::wstring& sessionPassword = L"") {
        // The page works on the fixture's settings object, so a test has to set the values before
        // it calls this. The caller owns the page, which is gone before the host because the host
        // is a member of the fixture.
        auto page = std::make_unique<CClientAdminLoginDlg>(settings, sessionPassword, optional);
        page->AttachTo(&host);
        page->show();
        return page;
    }
    // Texts come in the order the boxes appeared. Comparing the whole list with a single text
    // checks the wording and also that no further box came up.
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : services.boxes) texts.push_back(box.text);
        return texts;
    }
    // Runs SaveData; a pass-phrase dialog that opens gets "answer" typed and
    // OK, or Cancel when answer is null. Whether one opened is handed back.
    bool SaveWithPassPhrase(CClientAdminLoginDlg& page, const char* answer, bool& saved) {
        // The watch has to be set before SaveData, because SaveData does not return while the
        // modal dialog is open. It is given the address of this local, which is why the events are
        // run down before the function returns.
        bool asked = false;
        WhenModal<CSSHKeyFilePasswordDialog>(
            [answer](CSSHKeyFilePasswordDialog& dialog) {
                if (!answer) return dialog.reject();
                QTest::keyClicks(Control<QLineEdit>(dialog, "420"), answer);
                Control<QPushButton>(dialog, "1")->click();
            },
            &asked, 200);
        saved = page.SaveData();
        for (int i = 0; i < 300; ++i) QCoreApplication::processEvents();  // lets an unused watch end
        return asked;
    }

    // Members are initialised in the order they are declared and before SetUp runs. A QWidget
    // needs an application object to exist, so this line must stay above host. The value itself is
    // always true; only the call matters.
    bool applicationMade = (DialogTestApp(), true);
    TestServices services;
    CTestTempDir dir;
    CIniConfigData settings;
    QWidget host;
};

TEST_F(ClientAdminTest, TheOpeningStateFollowsTheSettings) {
    struct Case {
        const char* what;
        bool save, remember, current;
        const wchar_t* account;
        const char* keyFile;
        const wchar_t* sessionPassword;
        // 0 is a named account, 1 the own account and 2 a key file. The number is also the index
        // into the radio button ids further down.
        int way;
        const char *accountShown, *passwordShown, *keyFileShown;
    };
    // The way follows from what is stored, but the values are shown more sparingly. With "admin"
    // and "pw", remembering shows both, keeping alone shows just the account, and neither shows
    // nothing. A key file that is kept but not remembered still selects way 2 with an empty path.
    const Case cases[] = {
        {"nothing kept", false, false, false, L"admin", "", L"pw", 0, "", "", ""},
        {"own account kept", true, false, true, L"", "", L"", 1, "", "", ""},
        {"account remembered", false, true, false, L"admin", "", L"pw", 0, "admin", "pw", ""},
        {"account kept, password not", true, false, false, L"admin", "", L"pw", 0, "admin", "", ""},
        {"key file remembered", false, true, false, L"", "plain.ppk", L"", 2, "", "", "plain.ppk"},
        {"key file kept, not remembered", true, false, false, L"", "plain.ppk", L"", 2, "", "", ""},
    };
    for (const Case& c : cases) {
        // Every setting is written in every row, so nothing is carried over from the row before.
        settings.SetSaveSettings(c.save);
        settings.SetSessionRememberPass(c.remember);
        settings.SetUseCurrentAccount(c.current);
        settings.SetAccountName(c.account);
        settings.SetSessionKeyFile(*c.keyFile ? dir.WPath(c.keyFile) : L"");
        auto page = Page(true, c.sessionPassword);
        EXPECT_EQ(page->GetWay(), c.way) << c.what;
        const char* radios[] = {"162", "163", "164"};
        EXPECT_TRUE(Control<QRadioButton>(*page, radios[c.way])->isChecked()) << c.what;
        EXPECT_EQ(Control<QLineEdit>(*page, "160")->text(), c.accountShown) << c.what;
        EXPECT_EQ(Control<QLineEdit>(*page, "135")->text(), c.passwordShown) << c.what;
        // Only the end of the path is compared, as the folder differs from run to run. Any text
        // ends with an empty string, so the next line is needed to prove that the field is empty
        // where nothing should be shown.
        EXPECT_TRUE(Control<QLineEdit>(*page, "161")->text().endsWith(c.keyFileShown)) << c.what;
        EXPECT_EQ(Control<QLineEdit>(*page, "161")->text().isEmpty(), !*c.keyFileShown) << c.what;
        EXPECT_EQ(Control<QCheckBox>(*page, "165")->isChecked(), c.save) << c.what;
        // The controls of the other ways are off.
        EXPECT_EQ(Control<QLineEdit>(*page, "160")->isEnabled(), c.way == 0) << c.what;
        EXPECT_EQ(Control<QLineEdit>(*page, "161")->isEnabled(), c.way == 2) << c.what;
        EXPECT_EQ(Control<QPushButton>(*page, "3")->isEnabled(), c.way == 2) << c.what;
        EXPECT_EQ(Control<QCheckBox>(*page, "165")->isEnabled(), c.way != 2) << c.what;
        // Filling the controls from the settings must not count as a change by the user.
        EXPECT_FALSE(page->IsChanged());
    }
}

// Starts from a remembered "admin" with a password, so that switching to the own account has
// something to clear, both on the page and in the settings after SaveData.
TEST_F(ClientAdminTest, TheOwnAccountClearsAndLocksTheRememberCheck) {
    settings.SetSaveSettings(true);
    settings.SetSessionRememberPass(true);
    settings.SetUseCurrentAccount(false);
    settings.SetAccountName(L"admin");
    auto page = Page(true, L"pw");
    auto* remember = Control<QCheckBox>(*page, "167");
    EXPECT_TRUE(remember->isChecked());
    Control<QRadioButton>(*page, "163")->click();
    EXPECT_TRUE(page->IsChanged());
    EXPECT_FALSE(remember->isChecked());
    EXPECT_FALSE(remember->isEnabled());
    remember->click();  // disabled: no effect
    EXPECT_FALSE(remember->isChecked());
    ASSERT_TRUE(page->SaveData());
    EXPECT_TRUE(settings.GetUseCurrentAccount());
    EXPECT_TRUE(settings.GetAccountName().empty());
    EXPECT_FALSE(settings.GetSessionRememberPass());
    EXPECT_TRUE(page->GetAccount().empty());
    EXPECT_TRUE(page->GetPassword().empty());
    EXPECT_FALSE(page->UsesKeyFile());
}

TEST_F(ClientAdminTest, AnEmptyAccountIsRefusedUnlessThePageIsOptionalAndNotKept) {
    struct Case {
        bool optional, keep, accepted;
    };
    // An optional page may be left without an account as long as nothing is to be kept. Ticking
    // the keep box (second row) or a page that is not optional (third row) makes the account
    // required.
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        services.boxes.clear();
        // Set to the opposite of what the page is about to choose. An accepted page turns it to
        // false, while a refused one leaves it true, so the checks below can tell whether anything
        // was stored.
        settings.SetUseCurrentAccount(true);
        settings.SetSaveSettings(false);
        auto page = Page(c.optional);
        Control<QRadioButton>(*page, "162")->click();
        Control<QLineEdit>(*page, "160")->clear();
        if (c.keep) Control<QCheckBox>(*page, "165")->click();
        EXPECT_EQ(page->SaveData(), c.accepted) << c.optional << c.keep;
        if (c.accepted) {
            EXPECT_TRUE(services.boxes.empty());
            EXPECT_FALSE(settings.GetUseCurrentAccount());
        } else {
            EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{FormatText(MSG_CLIENT_ACCOUNT_MISSING)});
            // Nothing is stored from a refused page.
            EXPECT_TRUE(settings.GetUseCurrentAccount());
            // In the second row the box was ticked on the page, yet the setting is still false, so
            // the refusal comes before the first value is written.
            EXPECT_FALSE(settings.GetSaveSettings());
            EXPECT_EQ(page->focusWidget(), Control<QWidget>(*page, "160"));
        }
    }
    auto page = Page(false);
    Control<QRadioButton>(*page, "162")->click();
    QTest::keyClicks(Control<QLineEdit>(*page, "160"), "root");
    QTest::keyClicks(Control<QLineEdit>(*page, "135"), "secret");
    ASSERT_TRUE(page->SaveData());
    EXPECT_EQ(settings.GetAccountName(), L"root");
    EXPECT_EQ(page->GetAccount(), L"root");
    EXPECT_EQ(page->GetPassword(), L"secret");
    // The password is never written to the file.
    ASSERT_TRUE(settings.Save(dir.WPath("Talvo.ini")));
    // Searches the raw text of the saved file, so the password would be found under any key or
    // section.
    std::ifstream in(dir / "Talvo.ini");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

// Each kind of bad file gets the same single message, and the pass-phrase dialog does not open,
// because the file is refused before its pass phrase matters.
TEST_F(ClientAdminTest, AKeyFileThatIsMissingOrNoKeyFileKeepsThePageOpen) {
    for (const char* file : {"missing.ppk", "one-line.ppk", "binary.ppk", "large.ppk", ""}) {
        services.boxes.clear();
        auto page = Page(true);
        Control<QRadioButton>(*page, "164")->click();
        Control<QLineEdit>(*page, "161")->setText(QString::fromStdWString(*file ? dir.WPath(file) : L""));
        // Starts true so that the false expected below can only come from SaveData. The text
        // "never" would be typed only if a pass-phrase dialog opened, which the test rules out.
        bool saved = true;
        EXPECT_FALSE(SaveWithPassPhrase(*page, "never", saved)) << file;
        EXPECT_FALSE(saved) << file;
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{FormatText(MSG_KEY_FILE_REFUSED)}) << file;
        EXPECT_TRUE(settings.GetSessionKeyFile().empty());
        EXPECT_EQ(page->focusWidget(), Control<QWidget>(*page, "161"));
        // Refused again on the next try: a failed file never counts as checked.
        services.boxes.clear();
        // Called without a watch for the dialog, as none may open here. The box list was just
        // cleared, so a size of 1 means this second try gave its own message.
        EXPECT_FALSE(page->SaveData());
        EXPECT_EQ(services.boxes.size(), 1u);
    }
}

// One page goes through the whole sequence, because the point is what it remembers between saves:
// a cancelled question is forgotten, an answered one holds for the same path, and a new path
// starts over.
TEST_F(ClientAdminTest, AnEncryptedKeyAsksForItsPassPhraseOnceAndAPlainKeyNever) {
    // Stands in for the file chooser and answers at once with the encrypted key, checking on the
    // way that the page passes the key file filter.
    SetOpenFileChooser([&](QWidget*, const QString& filter) -> std::optional<QString> {
        EXPECT_EQ(filter.toStdWString(), FormatText(MSG_KEY_FILE_FILTER));
        return QString::fromStdWString(dir.WPath("locked.ppk"));
    });
    auto page = Page(true);
    Control<QRadioButton>(*page, "164")->click();
    EXPECT_EQ(page->focusWidget(), Control<QWidget>(*page, "161"));
    Control<QPushButton>(*page, "3")->click();
    EXPECT_EQ(Control<QLineEdit>(*page, "161")->text().toStdWString(), dir.WPath("locked.ppk"));

    bool saved = false;
    // Cancel: the page stays and holds no pass phrase; the next try asks again.
    EXPECT_TRUE(SaveWithPassPhrase(*page, nullptr, saved));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(page->GetPassword().empty());
    EXPECT_TRUE(settings.GetSessionKeyFile().empty());
    EXPECT_TRUE(SaveWithPassPhrase(*page, "open sesame", saved));
    EXPECT_TRUE(saved);
    EXPECT_EQ(page->GetPassword(), L"open sesame");
    EXPECT_TRUE(page->UsesKeyFile());
    EXPECT_EQ(settings.GetSessionKeyFile(), dir.WPath("locked.ppk"));
    EXPECT_FALSE(settings.GetUseCurrentAccount());
    // The same file again: no second check, no second question.
    EXPECT_FALSE(SaveWithPassPhrase(*page, "other", saved));
    EXPECT_TRUE(saved);
    EXPECT_EQ(page->GetPassword(), L"open sesame");
    // A plain key needs none.
    Control<QLineEdit>(*page, "161")->setText(QString::fromStdWString(dir.WPath("plain.ppk")));
    EXPECT_FALSE(SaveWithPassPhrase(*page, "other", saved));
    EXPECT_TRUE(saved);
    // The pass phrase of the earlier file is dropped with the change of path; otherwise "open
    // sesame" would be handed on with a key that has none.
    EXPECT_TRUE(page->GetPassword().empty());
    EXPECT_EQ(settings.GetSessionKeyFile(), dir.WPath("plain.ppk"));
}

TEST_F(ClientAdminTest, ThePassPhraseDialogRefusesAnEmptyPassPhrase) {
    CSSHKeyFilePasswordDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.objectName(), "472");
    EXPECT_EQ(dialog.focusWidget(), Control<QWidget>(dialog, "420"));
    EXPECT_EQ(Control<QLineEdit>(dialog, "420")->echoMode(), QLineEdit::Password);
    // OK with an empty field must leave the dialog open with one message. The same button closes
    // it once a single character has been typed.
    Control<QPushButton>(dialog, "1")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{FormatText(MSG_PASS_PHRASE_MISSING)});
    EXPECT_EQ(services.boxes[0].caption, FormatText(7017));
    QTest::keyClicks(Control<QLineEdit>(dialog, "420"), "x");
    Control<QPushButton>(dialog, "1")->click();
    EXPECT_FALSE(dialog.isVisible());
    // 1 is QDialog::Accepted, the result of OK.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.GetPassPhrase(), L"x");
}

TEST_F(ClientAdminTest, AsADialogItIsSkippedWhenTheSettingsAnswerTheQuestion) {
    struct Case {
        const char* what;
        bool save, remember, current;
        const wchar_t* account;
        const wchar_t* sessionPassword;
        bool keyFile, optional, skipped;
    };
    // The question is skipped when the stored choice is complete: the own account kept, an account
    // remembered with its password, or a remembered key file. "admin" without a password still
    // asks, and an optional page asks even with the settings that skip it in the first row.
    const Case cases[] = {
        {"own account kept", true, false, true, L"", L"", false, false, true},
        {"account and password remembered", false, true, false, L"admin", L"pw", false, false, true},
        {"key file remembered", false, true, false, L"", L"", true, false, true},
        {"remembered without password", false, true, false, L"admin", L"", false, false, false},
        {"nothing kept", false, false, true, L"", L"", false, false, false},
        {"optional always asks", true, false, true, L"", L"", false, true, false},
    };
    for (const Case& c : cases) {
        settings.SetSaveSettings(c.save);
        settings.SetSessionRememberPass(c.remember);
        settings.SetUseCurrentAccount(c.current);
        settings.SetAccountName(c.account);
        settings.SetSessionKeyFile(c.keyFile ? dir.WPath("plain.ppk") : L"");
        CClientAdminLoginDlg page(settings, c.sessionPassword, c.optional);
        bool shown = false;
        // Presses Cancel if a dialog opens, so DoModal returns 2. In a skipped row the watch finds
        // nothing, shown stays false and DoModal returns 1, as if OK had been pressed.
        WhenModal<QDialog>([](QDialog& dialog) { Control<QPushButton>(dialog, "2")->click(); }, &shown, 200);
        const int answer = page.DoModal();
        // The watch was given the address of shown, which lives only for this row, so an unused
        // watch has to end before the next row begins.
        for (int i = 0; i < 300; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(shown, !c.skipped) << c.what;
        EXPECT_EQ(answer, c.skipped ? 1 : 2) << c.what;
        if (c.skipped) {
            // A skipped page must still hand out the account, since its callers read it from the
            // page just as they do after OK.
            EXPECT_EQ(page.GetAccount(), c.account) << c.what;
        }
    }
    // Shown as a dialog its own OK stores the choice and ends it.
    settings.SetSaveSettings(false);
    // With keeping and remembering both off, as in the "nothing kept" row, the dialog opens
    // instead of being skipped.
    settings.SetSessionRememberPass(false);
    settings.SetSessionKeyFile(L"");
    CClientAdminLoginDlg page(settings, L"", false);
    WhenModal<QDialog>([](QDialog& dialog) {
        Control<QRadioButton>(dialog, "163")->click();
        Control<QPushButton>(dialog, "1")->click();
    });
    EXPECT_EQ(page.DoModal(), 1);
    EXPECT_EQ(page.GetMode(), CDialogPropertyPage::kModeEmbedded);
    EXPECT_TRUE(settings.GetUseCurrentAccount());
    EXPECT_TRUE(page.IsChanged());
}

}  // namespace

namespace {

// Covers both secrets with one page: first the account password, then, after switching the way,
// the pass phrase of the encrypted key.
TEST_F(ClientAdminTest, NeitherThePasswordNorThePassPhraseIsLogged) {
    CKvLogger logger;
    // Logs at debug level, so that detailed messages are searched too.
    logger.initlog(dir.WPath("console.log"), CKvLoggerConfiguration(KvLogDebug));
    CKvLogger::setInstance(&logger);
    {
        auto page = Page(false);
        Control<QRadioButton>(*page, "162")->click();
        QTest::keyClicks(Control<QLineEdit>(*page, "160"), "root");
        QTest::keyClicks(Control<QLineEdit>(*page, "135"), "account-secret");
        EXPECT_TRUE(page->SaveData());
        Control<QRadioButton>(*page, "164")->click();
        Control<QLineEdit>(*page, "161")->setText(QString::fromStdWString(dir.WPath("locked.ppk")));
        bool saved = false;
        EXPECT_TRUE(SaveWithPassPhrase(*page, "phrase-secret", saved));
        EXPECT_TRUE(saved);
    }
    // The logger is a local of this test, so the global pointer to it must be cleared before it is
    // destroyed. The page was closed in the block above while the logger was still set, so
    // anything logged as it goes is searched as well.
    CKvLogger::setInstance(nullptr);
    const std::string log = kvtest::ReadTextFile((dir / "console.log").string());
    EXPECT_NE(log.find("key file"), std::string::npos) << log;  // the log was written
    for (const char* secret : {"account-secret", "phrase-secret"})
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

}  // namespace
