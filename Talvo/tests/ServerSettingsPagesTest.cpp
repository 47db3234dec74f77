// The pages of the server settings dialog on the offscreen platform: what
// each shows of a configuration, what it stores, what it refuses, and the
// warnings it gives.

#include "CCfgEvhostDlg.h"
#include "CCfgGeneralDlg.h"
#include "CCfgSrvCommDlg.h"
#include "CCfgSrvGenDlg.h"
#include "CCfgUpdateDlg.h"
#include "ConsoleHarness.h"
#include "DialogTestSupport.h"
#include "ServerSettingsMessageIds.h"

#include "CfgPageKit/CSpinEdit.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ServerSettingsPagesTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        SetConsoleServices(&services);
    }
    void TearDown() override { SetConsoleServices(nullptr); }

    bool Checked(QWidget& page, const char* id) { return Control<QAbstractButton>(page, id)->isChecked(); }
    bool Enabled(QWidget& page, const char* id) { return Control<QWidget>(page, id)->isEnabled(); }
    int Spin(QWidget& page, const char* id) { return Control<CSpinEdit>(page, id)->value(); }
    void Click(QWidget& page, const char* id) { QTest::mouseClick(Control<QAbstractButton>(page, id), Qt::LeftButton); }
    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : services.boxes) texts.push_back(box.text);
        return texts;
    }

    TestServices services;
};

// The mail page works on the section it is given.
std::unique_ptr<CCfgGeneralDlg> MailPage() {
    auto page = std::make_unique<CCfgGeneralDlg>();
    page->SetDataSectionName(L"communication");
    return page;
}

TEST_F(ServerSettingsPagesTest, MailPageShowsAndStoresTheServerAndLogin) {
    auto page = MailPage();
    CPluginConfigData data = {{L"communication",
                               {{L"smtp_server", L"mail.example.org"},
                                {L"smtp_from", L"vek@example.org"},
                                {L"smtp_login_required", L"TRUE"},
                                {L"smtp_login", L"relay"},
                                {L"use_proxy", L"false"}}}};
    ASSERT_TRUE(page->ReadData(data));
    EXPECT_EQ(Control<QLineEdit>(*page, "1220")->text(), "mail.example.org");
    EXPECT_EQ(Control<QLineEdit>(*page, "1217")->text(), "vek@example.org");
    EXPECT_TRUE(Checked(*page, "1250")) << "flags are read without regard to case";
    EXPECT_TRUE(Enabled(*page, "1218"));
    EXPECT_TRUE(Enabled(*page, "1219"));
    EXPECT_EQ(Control<QLineEdit>(*page, "1219")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Control<QLineEdit>(*page, "1219")->maxLength(), 49);

    Click(*page, "1250");
    EXPECT_FALSE(Enabled(*page, "1218")) << "the login follows its check box";
    EXPECT_FALSE(Enabled(*page, "1219"));
    Control<QLineEdit>(*page, "1220")->setText("smtp.example.net");
    Control<QLineEdit>(*page, "1217")->setText("");
    ASSERT_TRUE(page->WriteData(data)) << "an empty sender is valid";
    CPluginConfigSection& mail = data[L"communication"];
    EXPECT_EQ(mail[L"smtp_server"], L"smtp.example.net");
    EXPECT_EQ(mail[L"smtp_from"], L"");
    EXPECT_EQ(mail[L"smtp_login_required"], L"false");
    EXPECT_EQ(mail[L"smtp_login"], L"relay");
    EXPECT_EQ(mail[L"smtp_password"], L"") << "no password was stored or typed";
    EXPECT_EQ(mail[L"use_proxy"], L"false") << "keys of other pages stay";
}

TEST_F(ServerSettingsPagesTest, MailPasswordIsStoredEncodedAndOnlyWhenTyped) {
    const std::wstring stored = Utf8ToWide(EncodeStringA("old-secret"));
    struct Case {
        const char* name;
        const wchar_t* before;  // stored value
        const char* typed;      // null: the field is left alone
        std::wstring after;
    };
    const Case cases[] = {
        {"left alone", stored.c_str(), nullptr, stored},
        {"emptied", stored.c_str(), "", stored},
        {"typed", stored.c_str(), "new-secret", Utf8ToWide(EncodeStringA("new-secret"))},
        {"typed without stored one", L"", "first", Utf8ToWide(EncodeStringA("first"))},
        {"a value entered by hand stays as it is", L"plain", nullptr, L"plain"},
    };
    for (const Case& c : cases) {
        auto page = MailPage();
        CPluginConfigData data = {
            {L"communication",
             {{L"smtp_password", c.before}, {L"smtp_login_required", L"true"}, {L"smtp_server", L"mail.example.org"}}}};
        page->ReadData(data);
        auto* password = Control<QLineEdit>(*page, "1219");
        if (std::wstring(c.before) == stored) {
            EXPECT_EQ(password->text(), "old-secret") << c.name;
        }
        if (c.typed) {
            password->selectAll();
            password->setFocus();
            QTest::keyClick(password, Qt::Key_Delete);
            QTest::keyClicks(password, c.typed);
        }
        ASSERT_TRUE(page->WriteData(data)) << c.name;
        EXPECT_EQ(data[L"communication"][L"smtp_password"], c.after) << c.name;
    }
}

TEST_F(ServerSettingsPagesTest, MailPageRefusesWhatCannotBeStored) {
    struct Case {
        const char* name;
        const char* server;
        const char* sender;
        QString password;  // typed; empty: none
        const char* focused;
        bool warned;
    };
    const Case cases[] = {
        {"host name with a blank", "mail server", "", "", "1220", false},
        {"sender without domain", "mail.example.org", "vek", "", "1217", false},
        {"password beyond the stored form", "mail.example.org", "", QString(49, QChar(0x00e4)), "1219", true},
        {"longest password of plain letters", "mail.example.org", "", QString(49, QChar('a')), nullptr, false},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        auto page = MailPage();
        page->show();
        CPluginConfigData data = {{L"communication", {{L"smtp_login_required", L"true"}, {L"smtp_server", L"x"}}}};
        page->ReadData(data);
        Control<QLineEdit>(*page, "1220")->setText(c.server);
        Control<QLineEdit>(*page, "1217")->setText(c.sender);
        if (!c.password.isEmpty()) {
            // As typed (key clicks know only plain letters).
            auto* password = Control<QLineEdit>(*page, "1219");
            password->setText(c.password);
            password->setModified(true);
        }
        const CPluginConfigData before = data;
        EXPECT_EQ(page->WriteData(data), c.focused == nullptr) << c.name;
        if (c.focused) {
            EXPECT_EQ(data, before) << c.name << ": nothing is written";
            EXPECT_EQ(page->focusWidget(), Control<QWidget>(*page, c.focused)) << c.name;
        }
        EXPECT_EQ(services.boxes.size(), c.warned ? 1u : 0u) << c.name;
        if (c.warned && !services.boxes.empty()) {
            EXPECT_EQ(services.boxes[0].text, FormatText(MSG_SETTINGS_SMTP_PASSWORD_TOO_LONG));
        }
    }
}

TEST_F(ServerSettingsPagesTest, GeneralServerPageConvertsHoursAndWritesThemAlsoWhenOff) {
    CCfgSrvGenDlg page;
    CPluginConfigData data = {{L"server.general",
                               {{L"enable_pull_sync", L"true"},
                                {L"minimize_refresh", L"yes"},
                                {L"autoremove_errorstates_enable", L"true"},
                                {L"autoremove_errorstates_maxage", L"604800"}}}};
    page.ReadData(data);
    EXPECT_TRUE(Checked(page, "1246"));
    EXPECT_FALSE(Checked(page, "1247")) << "only \"true\" is set";
    EXPECT_TRUE(Checked(page, "1272"));
    EXPECT_EQ(Spin(page, "1273"), 168);
    EXPECT_TRUE(Enabled(page, "1273"));

    Control<CSpinEdit>(page, "1273")->setValue(2);
    Click(page, "1272");
    EXPECT_FALSE(Enabled(page, "1273"));
    ASSERT_TRUE(page.WriteData(data));
    const CPluginConfigSection expected = {{L"enable_pull_sync", L"true"},
                                           {L"minimize_refresh", L"false"},
                                           {L"autoremove_errorstates_enable", L"false"},
                                           {L"autoremove_errorstates_maxage", L"7200"}};
    EXPECT_EQ(data[L"server.general"], expected);
}

TEST_F(ServerSettingsPagesTest, HostNamePageShowsThePairAndWritesOnlyItsFirstButton) {
    struct Case {
        const wchar_t* useAgentName;
        bool first;
        const wchar_t* written;
    };
    const Case cases[] = {
        {L"true", true, L"true"}, {L"false", false, L"false"}, {L"", false, L"false"}, {L"True", true, L"true"}};
    for (const Case& c : cases) {
        CCfgSrvCommDlg page;
        CPluginConfigData data = {{L"server.communication",
                                   {{L"update_hostname_from_agent", L"false"},
                                    {L"use_agent_hostname", c.useAgentName},
                                    {L"use_agent_hostname_as_displayname", L"true"}}}};
        page.ReadData(data);
        EXPECT_EQ(Checked(page, "1265"), c.first) << WideToUtf8(c.useAgentName);
        EXPECT_EQ(Checked(page, "1266"), !c.first) << WideToUtf8(c.useAgentName);
        EXPECT_FALSE(Enabled(page, "1265"));
        EXPECT_FALSE(Enabled(page, "1266"));
        EXPECT_TRUE(Checked(page, "1267"));
        ASSERT_TRUE(page.WriteData(data));
        EXPECT_EQ(data[L"server.communication"][L"use_agent_hostname"], c.written);
        EXPECT_EQ(data[L"server.communication"].size(), 3u) << "button 1266 has no key of its own";
    }
    CCfgSrvCommDlg page;
    CPluginConfigData data;
    page.ReadData(data);
    Click(page, "1243");
    EXPECT_TRUE(Enabled(page, "1265"));
    Click(page, "1265");
    ASSERT_TRUE(page.WriteData(data));
    EXPECT_EQ(data[L"server.communication"][L"update_hostname_from_agent"], L"true");
    EXPECT_EQ(data[L"server.communication"][L"use_agent_hostname"], L"true");
}

TEST_F(ServerSettingsPagesTest, UpdatePageFindsTheStoredMirrorAsTheListBoxWould) {
    struct Case {
        std::vector<std::wstring> entries;
        const wchar_t* name;
        int found;
    };
    const Case cases[] = {
        {{L"m1 (a)", L"m2 (b)"}, L"m2", 1},
        {{L"m1 (a)", L"m2 (b)"}, L"m1", 0},
        {{L"alpha (a)", L"Alpha2 (b)"}, L"alpha", -1},  // the search starts after the first entry
        {{L"Mirror (a)"}, L"mirror", -1},               // found without case, refused with it
        {{L"m1 (a)"}, L"", -1},
        {{L"m1 (a)"}, L"x", -1},
        {{}, L"m1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCfgUpdateDlg::FindMirrorEntry(c.entries, c.name), c.found) << WideToUtf8(c.name);
    EXPECT_EQ(CCfgUpdateDlg::MirrorName(L"m1 (chosen)"), L"m1");
    EXPECT_EQ(CCfgUpdateDlg::MirrorName(L"east side (x)"), L"east");
    EXPECT_EQ(CCfgUpdateDlg::MirrorName(L"m2(x)"), L"m2");
    EXPECT_EQ(CCfgUpdateDlg::MirrorName(L"plain"), L"plain");
}

TEST_F(ServerSettingsPagesTest, UpdatePageChoosesTheDefaultMirrorAndWarnsWhenItIsUnknown) {
    const std::wstring list = L"m1 " + FormatText(MSG_SETTINGS_MIRROR_SELECTED) + L",m2 " +
                              FormatText(MSG_SETTINGS_MIRROR_NOT_SELECTED) + L",";
    struct Case {
        const char* name;
        const wchar_t* list;
        const wchar_t* stored;
        int selected;
        bool warned;
        const wchar_t* choose;  // entry chosen before storing; null: none
        const wchar_t* written;
    };
    const Case cases[] = {
        {"known mirror", list.c_str(), L"m2", 1, false, nullptr, L"m2"},
        {"another chosen", list.c_str(), L"m2", 1, false, L"m1", L"m1"},
        {"unknown mirror kept", list.c_str(), L"gone", -1, true, nullptr, L"gone"},
        {"unknown mirror replaced", list.c_str(), L"gone", -1, true, L"m2", L"m2"},
        {"no list, no warning", L"", L"gone", -1, false, nullptr, L"gone"},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        CCfgUpdateDlg page;
        CPluginConfigData data = {{L"server.general",
                                   {{L"vek_default_gux", c.stored}, {L"gux_automatic_package_sync", L"TRUE"}}},
                                  {L"guxtemp.section", {{L"gux_server_list", c.list}}}};
        page.ReadData(data);
        auto* mirrors = Control<QComboBox>(page, "1268");
        EXPECT_EQ(mirrors->count(), std::wstring(c.list).empty() ? 0 : 2) << c.name;
        EXPECT_EQ(mirrors->currentIndex(), c.selected) << c.name;
        EXPECT_EQ(BoxTexts(), c.warned ? std::vector<std::wstring>{FormatText(MSG_SETTINGS_UNKNOWN_DEFAULT_MIRROR)}
                                       : std::vector<std::wstring>{})
            << c.name;
        EXPECT_TRUE(Checked(page, "1269")) << c.name;
        if (c.choose)
            mirrors->setCurrentIndex(mirrors->findText(QString::fromStdWString(c.choose), Qt::MatchStartsWith));
        ASSERT_TRUE(page.WriteData(data)) << c.name;
        EXPECT_EQ(data[L"server.general"][L"vek_default_gux"], c.written) << c.name;
        EXPECT_EQ(data[L"server.general"][L"gux_automatic_package_sync"], L"true") << c.name;
        EXPECT_EQ(data[L"guxtemp.section"][L"gux_server_list"], c.list) << c.name << ": the list is not written";
    }
    // Loading again does not pile up entries.
    CCfgUpdateDlg page;
    CPluginConfigData data = {{L"guxtemp.section", {{L"gux_server_list", list}}},
                              {L"server.general", {{L"vek_default_gux", L"m1"}}}};
    page.ReadData(data);
    page.ReadData(data);
    EXPECT_EQ(Control<QComboBox>(page, "1268")->count(), 2);
}

// Rule sections made of (number, enable, level, count, notification).
struct StoredRule {
    int number;
    const wchar_t* enable;
    const wchar_t* level;
    const wchar_t* count;
    const wchar_t* notification;
};
CPluginConfigData WithRules(const std::vector<StoredRule>& rules) {
    CPluginConfigData data;
    for (const StoredRule& rule : rules)
        data[L"evhost.rule" + std::to_wstring(rule.number)] = {{L"enable", rule.enable},
                                                               {L"level", rule.level},
                                                               {L"nrevents", rule.count},
                                                               {L"notification", rule.notification}};
    return data;
}

TEST_F(ServerSettingsPagesTest, EventManagerPageReadsRulesIntoItsFourBoxes) {
    struct Case {
        const char* name;
        std::vector<StoredRule> rules;
        std::array<bool, 4> set;
        std::array<const wchar_t*, 4> counts;
        int counted;
    };
    const Case cases[] = {
        {"none", {}, {false, false, false, false}, {L"1", L"1", L"1", L"1"}, 0},
        {"one per level",
         {{1, L"true", L"1", L"3", L"1"},
          {2, L"TRUE", L"0", L"4", L"1"},
          {3, L"true", L"5", L"5", L"1"},
          {4, L"true", L"4", L"6", L"1"}},
         {true, true, true, true},
         {L"3", L"4", L"5", L"6"},
         4},
        {"the later rule of a level wins",
         {{1, L"true", L"1", L"3", L"1"}, {7, L"true", L"1", L"9", L"1"}},
         {true, false, false, false},
         {L"9", L"1", L"1", L"1"},
         2},
        {"disabled rules are skipped",
         {{1, L"false", L"1", L"3", L"1"}, {2, L"", L"0", L"3", L"1"}},
         {},
         {L"1", L"1", L"1", L"1"},
         0},
        {"another level fills the first two boxes and all counts",
         {{3, L"true", L"2", L"8", L"1"}},
         {true, true, false, false},
         {L"8", L"8", L"8", L"8"},
         4},
        {"another level without notification keeps the counts",
         {{3, L"true", L"2", L"8", L"0"}},
         {true, true, false, false},
         {L"1", L"1", L"1", L"1"},
         4},
        {"five rules",
         {{1, L"true", L"0", L"2", L"1"},
          {2, L"true", L"1", L"2", L"1"},
          {3, L"true", L"4", L"2", L"1"},
          {4, L"true", L"5", L"2", L"1"},
          {5, L"true", L"1", L"7", L"1"}},
         {true, true, true, true},
         {L"7", L"2", L"2", L"2"},
         5},
        {"rule 11 is not read", {{11, L"true", L"1", L"3", L"1"}}, {}, {L"1", L"1", L"1", L"1"}, 0},
    };
    for (const Case& c : cases) {
        CPluginConfigData data = WithRules(c.rules);
        data[L"evhost.rule6"];  // a section without keys reads as disabled
        const CCfgEvhostDlg::RuleView view = CCfgEvhostDlg::ReadRules(data);
        EXPECT_EQ(view.counted, c.counted) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(view.boxes[i].set, c.set[i]) << c.name << " box " << i + 1;
            EXPECT_EQ(view.boxes[i].count, c.counts[i]) << c.name << " box " << i + 1;
        }
    }
}

TEST_F(ServerSettingsPagesTest, EventManagerPageWarnsAboutRulesItCannotShow) {
    struct Case {
        std::vector<StoredRule> rules;
        bool warned;
    };
    const Case cases[] = {
        {{{1, L"true", L"0", L"1", L"1"},
          {2, L"true", L"1", L"1", L"1"},
          {3, L"true", L"4", L"1", L"1"},
          {4, L"true", L"5", L"1", L"1"}},
         false},
        {{{1, L"true", L"0", L"1", L"1"},
          {2, L"true", L"1", L"1", L"1"},
          {3, L"true", L"4", L"1", L"1"},
          {4, L"true", L"5", L"1", L"1"},
          {9, L"true", L"1", L"1", L"1"}},
         true},
        {{{2, L"true", L"2", L"1", L"1"}}, false},
        {{{2, L"true", L"2", L"1", L"1"}, {5, L"true", L"0", L"1", L"1"}}, true},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        CCfgEvhostDlg page;
        CPluginConfigData data = WithRules(c.rules);
        page.ReadData(data);
        EXPECT_EQ(BoxTexts(), c.warned ? std::vector<std::wstring>{FormatText(MSG_SETTINGS_TOO_MANY_RULES)}
                                       : std::vector<std::wstring>{});
    }
}

TEST_F(ServerSettingsPagesTest, EventManagerPageWritesFourRulesAndSixSpares) {
    CCfgEvhostDlg page;
    CPluginConfigData data = WithRules({{2, L"true", L"0", L"12", L"1"}, {8, L"true", L"3", L"2", L"0"}});
    data[L"evhost.general"] = {{L"smtp_to", L"ops@example.org"},
                               {L"max_event_age", L"2592000"},
                               {L"drop_old_events", L"true"},
                               {L"type", L"1"}};
    page.ReadData(data);
    EXPECT_EQ(Control<QLineEdit>(page, "1206")->text(), "ops@example.org");
    EXPECT_EQ(Spin(page, "1270"), 30);
    EXPECT_TRUE(Checked(page, "1271"));
    EXPECT_TRUE(Enabled(page, "1270"));
    EXPECT_TRUE(Checked(page, "1200"));
    EXPECT_TRUE(Enabled(page, "1255"));
    EXPECT_FALSE(Enabled(page, "1276"));

    Control<CSpinEdit>(page, "1270")->setValue(1);
    Click(page, "1202");  // security on
    Control<CSpinEdit>(page, "1276")->setValue(65535);
    Click(page, "1210");  // warnings off: its count is still written
    Control<QLineEdit>(page, "1206")->setText("");
    ASSERT_TRUE(page.WriteData(data)) << "an empty recipient is valid";

    const CPluginConfigSection general = {
        {L"smtp_to", L""}, {L"max_event_age", L"86400"}, {L"drop_old_events", L"true"}, {L"type", L"1"}};
    EXPECT_EQ(data[L"evhost.general"], general);
    const CPluginConfigData rules = WithRules({{1, L"false", L"1", L"1", L"1"},
                                               {2, L"true", L"0", L"12", L"1"},
                                               {3, L"false", L"5", L"1", L"1"},
                                               {4, L"true", L"4", L"65535", L"1"}});
    for (const auto& [name, section] : rules) EXPECT_EQ(data[name], section) << WideToUtf8(name);
    for (int n = 5; n <= 10; ++n) {
        const CPluginConfigSection spare = {
            {L"enable", L"false"}, {L"nrevents", L"1"}, {L"notification", L"-1"}, {L"level", L"-1"}};
        EXPECT_EQ(data[L"evhost.rule" + std::to_wstring(n)], spare) << n;
    }
}

TEST_F(ServerSettingsPagesTest, EventManagerPageRefusesABadRecipient) {
    CCfgEvhostDlg page;
    page.show();
    CPluginConfigData data;
    page.ReadData(data);
    Control<QLineEdit>(page, "1206")->setText("not an address");
    EXPECT_FALSE(page.WriteData(data));
    EXPECT_TRUE(data.find(L"evhost.rule1") == data.end()) << "nothing is written";
    EXPECT_EQ(page.focusWidget(), Control<QWidget>(page, "1206"));
}

}  // namespace
