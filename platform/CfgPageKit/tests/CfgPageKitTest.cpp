// The host dialog of configuration pages: IDOK only when every page stored
// its data, missing keys added empty, unit conversions, the edits' tests.

#include "CfgPageKit/CCfgPageBaseDlg.h"
#include "CfgPageKit/CEmailValidateEdit.h"
#include "CfgPageKit/CHostnameValidateEdit.h"
#include "CfgPageKit/CNumberValidateEdit.h"
#include "CfgPageKit/CSettingsMainDlg.h"
#include "CfgPageKit/CUrlValidateEdit.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Widgets need a QApplication, so each test calls this first. It is made once and never deleted;
// argc and argv are static because QApplication refers to them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "cfgpagekit-tests";
    static char* argv[] = {name, nullptr};
    // The platform has to be chosen before the application is built. The 0 keeps a value already
    // set in the environment.
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A page whose success in storing is chosen by the test. It keeps the interval it read and marks
// the data under a key made from its template id, so page 10 writes "written10".
class TestPage : public CCfgPageBaseDlg {
public:
    TestPage(int id, bool stores) : CCfgPageBaseDlg(id), stores(stores) { SetDataSectionName(L"section"); }
    bool ReadData(CPluginConfigData& data) override {
        shown = Value(data, L"interval");
        return true;
    }
    bool WriteData(CPluginConfigData& data) override {
        ++writes;
        if (!stores) return false;
        Value(data, L"written" + std::to_wstring(GetTemplateId())) = L"yes";
        return true;
    }
    bool stores;
    int writes = 0;
    std::wstring shown;
};

// Runs the dialog once with a second page that stores and once with one that refuses. The first
// page stores both times, so the second run shows that a single refusal keeps the dialog open and
// its data unavailable.
TEST(CfgPageKit, OkOnlyWhenEveryPageStoredItsData) {
    App();
    InitCfgPageKit();
    for (bool secondStores : {true, false}) {
        CSettingsMainDlg dialog;
        auto list = std::make_unique<CDlgPageInfoArray>();
        // The pages need no delete here: they pass to the list and then to the page stack of the
        // dialog.
        auto* first = new TestPage(10, true);
        auto* second = new TestPage(11, secondStores);
        PKvCDlgPageInfo group = CreateCfgPageInfo(*list, L"Group", 1);
        CreateCfgPageInfo(*list, first, L"First", group);
        CreateCfgPageInfo(*list, second, L"Second");
        // The group entry has index 0, so index 1 is the first page.
        EXPECT_EQ(list->GetAt(1)->parent, group);
        dialog.SetDlgPageInfoArray(std::move(list));
        dialog.setConfiguration({{L"section", {{L"interval", L"7200"}}}}, {});
        EXPECT_EQ(first->shown, L"7200");
        dialog.show();
        // click() runs accept and OnOK before it returns, so the outcome can be checked without an
        // event loop.
        dialog.findChild<QPushButton*>("1")->click();
        CPluginConfigData out;
        // A dialog that was never accepted has the result Rejected, which is what the refusing run
        // expects.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, secondStores);
        EXPECT_EQ(dialog.isVisible(), !secondStores) << "a page that failed to store closed the dialog";
        EXPECT_EQ(dialog.getConfiguration(out), secondStores);
        if (secondStores) {
            EXPECT_EQ(out[L"section"][L"written10"], L"yes");
            EXPECT_EQ(out[L"section"][L"written11"], L"yes");
        }
    }
}

TEST(CfgPageKit, AMissingKeyIsAddedEmptyAndUnitsConvert) {
    App();
    TestPage page(1, true);
    CPluginConfigData data;
    EXPECT_TRUE(page.Value(data, L"absent").empty());
    // The lookup through Value must itself have added the key.
    EXPECT_EQ(data[L"section"].count(L"absent"), 1u);
    struct Case {
        void (*convert)(std::wstring&);
        const wchar_t* in;
        const wchar_t* out;
    };
    // The factors are 3600 and 86400: 172800 seconds are 2 days, and 3 days are 259200 seconds.
    // The texts "abc" and "" must come back unchanged.
    const Case cases[] = {
        {&CCfgPageBaseDlg::SecondsToHours, L"7200", L"2"},  {&CCfgPageBaseDlg::HoursToSeconds, L"2", L"7200"},
        {&CCfgPageBaseDlg::SecondsToDays, L"172800", L"2"}, {&CCfgPageBaseDlg::DaysToSeconds, L"3", L"259200"},
        {&CCfgPageBaseDlg::SecondsToHours, L"abc", L"abc"}, {&CCfgPageBaseDlg::SecondsToHours, L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring text = c.in;
        c.convert(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(CfgPageKit, EditsTestTheirText) {
    App();
    CHostnameValidateEdit host;
    CNumberValidateEdit number;
    CUrlValidateEdit url;
    CEmailValidateEdit mail;
    struct Case {
        CValidateEdit* edit;
        const char* text;
        bool valid;
    };
    // "bad host" fails on its space, "-x" on its leading hyphen, "-1" on its sign and "mirror" on
    // the absent scheme. The last text holds two addresses while lists are still off.
    const Case cases[] = {
        {&host, "server-1.example.org", true},
        {&host, "bad host", false},
        {&host, "-x", false},
        {&number, "3600", true},
        {&number, "-1", false},
        {&url, "http://mirror:8080/x", true},
        {&url, "mirror", false},
        {&mail, "a@b.org", true},
        {&mail, "a@b.org;c@d.org", false},
    };
    for (const Case& c : cases) {
        c.edit->setText(c.text);
        EXPECT_EQ(c.edit->IsValid(), c.valid) << c.text;
    }
    // The same two addresses refused above pass once lists are allowed.
    mail.SetList(true);
    mail.setText("a@b.org;c@d.org");
    EXPECT_TRUE(mail.IsValid());
}

}  // namespace
