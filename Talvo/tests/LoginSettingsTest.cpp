// The connection settings of the login dialog (sheet 7330 with pages 401
// and 402) on the offscreen platform: what confirming stores and marks as
// changed, the enabling rules, and the certificate check that stays on
// unless the user turns it off.

#include "CLoginDialog.h"
#include "CLoginSettingsSheet.h"
#include "ConsoleHarness.h"
#include "DialogMessageIds.h"
#include "DialogTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

struct LoginSettingsTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        // The defaults, whatever the process's data directory holds.
        ASSERT_TRUE(console.root().Settings().Load(defaults.WPath("Talvo.ini")));
    }
    // Opens the sheet through button 394 of dialog 113, lets "edit" work on
    // it and ends it with OK (or Cancel).
    void RunSheet(CLoginDialog& dialog, const std::function<void(CLoginSettingsSheet&)>& edit, bool ok = true) {
        bool found = false;
        WhenModal<CLoginSettingsSheet>(
            [edit, ok](CLoginSettingsSheet& sheet) {
                edit(sheet);
                sheet.SheetButton(ok ? 1 : 2)->click();
            },
            &found);
        Control<QPushButton>(dialog, "394")->click();
        EXPECT_TRUE(found);
    }
    CTestTempDir defaults;
    TestConsole console;
};

TEST_F(LoginSettingsTest, ConfirmingTheSheetUnchangedKeepsSettingsChangedButStoresOverridePorts) {
    CIniConfigData& settings = console.root().Settings();
    ASSERT_FALSE(settings.GetOverridePorts());
    CLoginDialog dialog(console.root());
    dialog.show();
    QString title;
    RunSheet(dialog, [&](CLoginSettingsSheet& sheet) {
        title = sheet.windowTitle();
        ASSERT_EQ(sheet.PageCount(), 2);
        EXPECT_EQ(sheet.Page(0)->objectName(), "401");
        EXPECT_EQ(sheet.Page(1)->objectName(), "402");
        sheet.SetActivePage(1);
        sheet.SetActivePage(0);
    });
    EXPECT_EQ(title.toStdWString(), FormatText(MSG_LOGIN_SETTINGS_TITLE));
    EXPECT_FALSE(dialog.SettingsChanged());
    EXPECT_TRUE(settings.GetOverridePorts());
    EXPECT_EQ(settings.GetSyncPort(), 7000);
    EXPECT_TRUE(settings.GetSSLUseServerAuth());
    EXPECT_TRUE(dialog.isVisible());  // back in the login dialog
}

TEST_F(LoginSettingsTest, CancellingTheSheetStoresNothing) {
    CLoginDialog dialog(console.root());
    dialog.show();
    RunSheet(
        dialog, [](CLoginSettingsSheet& sheet) { Control<QSpinBox>(sheet, "229")->setValue(7100); }, false);
    EXPECT_FALSE(dialog.SettingsChanged());
    EXPECT_FALSE(console.root().Settings().GetOverridePorts());
    EXPECT_EQ(console.root().Settings().GetSyncPort(), 7000);
}

TEST_F(LoginSettingsTest, EachChangedSettingIsStoredAndMarksTheSettingsChanged) {
    struct Case {
        const char* what;
        std::function<void(CLoginSettingsSheet&)> edit;
        std::function<bool(const CIniConfigData&)> stored;
    };
    const Case cases[] = {
        {"proxy on", [](CLoginSettingsSheet& s) { Control<QCheckBox>(s, "385")->click(); },
         [](const CIniConfigData& c) { return c.GetUseProxy(); }},
        {"proxy address",
         [](CLoginSettingsSheet& s) {
             Control<QCheckBox>(s, "385")->click();
             QTest::keyClicks(Control<QLineEdit>(s, "215"), "proxy.example:3128");
         },
         [](const CIniConfigData& c) { return c.GetProxyUrl() == L"proxy.example:3128"; }},
        {"proxy only for updates",
         [](CLoginSettingsSheet& s) {
             Control<QCheckBox>(s, "385")->click();
             Control<QCheckBox>(s, "386")->click();
         },
         [](const CIniConfigData& c) { return c.GetUseProxyOnlyForUpdate(); }},
        {"proxy login",
         [](CLoginSettingsSheet& s) {
             Control<QCheckBox>(s, "385")->click();
             Control<QCheckBox>(s, "217")->click();
             QTest::keyClicks(Control<QLineEdit>(s, "121"), "proxyuser");
             QTest::keyClicks(Control<QLineEdit>(s, "124"), "proxy-secret");
         },
         [](const CIniConfigData& c) {
             return c.GetUseProxyLogin() && c.GetProxyLogin() == L"proxyuser" && c.GetProxyPass() == L"proxy-secret";
         }},
        {"request port", [](CLoginSettingsSheet& s) { Control<QSpinBox>(s, "229")->setValue(7100); },
         [](const CIniConfigData& c) { return c.GetSyncPort() == 7100 && c.GetAsyncPort() == 7001; }},
        {"message port", [](CLoginSettingsSheet& s) { Control<QSpinBox>(s, "129")->setValue(7101); },
         [](const CIniConfigData& c) { return c.GetAsyncPort() == 7101; }},
        {"update mirror", [](CLoginSettingsSheet& s) { Control<QCheckBox>(s, "387")->click(); },
         [](const CIniConfigData& c) { return !c.GetUpdateFromGux(); }},
        {"certificate check off",
         [](CLoginSettingsSheet& s) {
             s.SetActivePage(1);
             Control<QCheckBox>(s, "411")->click();
         },
         [](const CIniConfigData& c) { return !c.GetSSLUseServerAuth() && !c.GetSSLUseCNCheck(); }},
        {"name check off",
         [](CLoginSettingsSheet& s) {
             s.SetActivePage(1);
             Control<QCheckBox>(s, "464")->click();
         },
         [](const CIniConfigData& c) { return c.GetSSLUseServerAuth() && !c.GetSSLUseCNCheck(); }},
    };
    CTestTempDir dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(console.root().Settings().Load(dir.WPath("missing.ini")));  // the defaults
        CLoginDialog dialog(console.root());
        dialog.show();
        RunSheet(dialog, c.edit);
        EXPECT_TRUE(dialog.SettingsChanged()) << c.what;
        EXPECT_TRUE(c.stored(console.root().Settings())) << c.what;
        EXPECT_TRUE(console.root().Settings().GetOverridePorts()) << c.what;
    }
}

TEST_F(LoginSettingsTest, TheProxyFieldsAreEnabledByTheirChecksAndTheFocusFollows) {
    CLoginSettingsSheet sheet("t", nullptr);
    sheet.show();
    auto enabled = [&](const char* id) { return Control<QWidget>(sheet, id)->isEnabled(); };
    for (const char* id : {"215", "386", "217", "121", "124"}) EXPECT_FALSE(enabled(id)) << id;
    Control<QCheckBox>(sheet, "385")->click();
    EXPECT_EQ(sheet.focusWidget(), Control<QWidget>(sheet, "215"));
    for (const char* id : {"215", "386", "217"}) EXPECT_TRUE(enabled(id)) << id;
    for (const char* id : {"121", "124"}) EXPECT_FALSE(enabled(id)) << id;
    Control<QCheckBox>(sheet, "217")->click();
    EXPECT_EQ(sheet.focusWidget(), Control<QWidget>(sheet, "121"));
    for (const char* id : {"121", "124"}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_EQ(Control<QLineEdit>(sheet, "124")->echoMode(), QLineEdit::Password);
    Control<QCheckBox>(sheet, "385")->click();
    for (const char* id : {"215", "386", "217", "121", "124"}) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(LoginSettingsTest, TheNameCheckFollowsTheCertificateCheckWithItsNote) {
    console.services.boxes.clear();
    CLoginSettingsSheet sheet("t", nullptr);
    sheet.SSL().useServerAuth = true;
    sheet.SSL().useCNCheck = true;
    sheet.show();
    sheet.SetActivePage(1);
    auto* serverAuth = Control<QCheckBox>(sheet, "411");
    auto* cnCheck = Control<QCheckBox>(sheet, "464");
    EXPECT_TRUE(serverAuth->isChecked());
    EXPECT_TRUE(cnCheck->isEnabled());
    serverAuth->click();
    EXPECT_FALSE(cnCheck->isChecked());
    EXPECT_FALSE(cnCheck->isEnabled());
    EXPECT_TRUE(console.services.boxes.empty());
    serverAuth->click();
    EXPECT_TRUE(cnCheck->isChecked());
    EXPECT_TRUE(cnCheck->isEnabled());
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(MSG_COMMON_NAME_NOTE));
    cnCheck->click();  // off: no note
    cnCheck->click();  // on again: the note
    EXPECT_EQ(console.services.boxes.size(), 2u);
}

TEST_F(LoginSettingsTest, AFreshFileChecksTheServerAndTheProxyPasswordIsNeverStoredInTheClear) {
    CTestTempDir dir;
    const std::wstring path = dir.WPath("Talvo.ini");
    CIniConfigData& settings = console.root().Settings();
    ASSERT_TRUE(settings.Load(path));
    CLoginDialog dialog(console.root());
    dialog.show();
    bool checked = false;
    RunSheet(dialog, [&](CLoginSettingsSheet& sheet) {
        Control<QCheckBox>(sheet, "385")->click();
        Control<QCheckBox>(sheet, "217")->click();
        QTest::keyClicks(Control<QLineEdit>(sheet, "124"), "proxy-secret");
        sheet.SetActivePage(1);
        checked = Control<QCheckBox>(sheet, "411")->isChecked();
    });
    EXPECT_TRUE(checked);
    ASSERT_TRUE(settings.Save(path));
    std::ifstream in((dir / "Talvo.ini").string());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("proxy-secret"), std::string::npos);
    EXPECT_NE(text.str().find("SSLUseServerAuth=True"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "Talvo.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CIniConfigData again;
    ASSERT_TRUE(again.Load(path));
    EXPECT_EQ(again.GetProxyPass(), L"proxy-secret");
}

}  // namespace

namespace {

TEST(DialogMessages, EveryIdTheDialogsUseHasAText) {
    LoadTestCatalogue();
    for (uint32_t id : DialogMessageIds()) EXPECT_FALSE(FormatText(id).empty()) << "no text for " << id;
}

}  // namespace
