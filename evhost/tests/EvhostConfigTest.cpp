// The event manager's configuration: its readers and the alert rules.

#include "CTestDatabase.h"

#include "evhost/CEvhostConfig.h"

#include "corlibw/StringConv.h"
#include "corlibw/Exception.h"
#include "corlibw/StringEncoding.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

// Each test gets a directory of its own, and the configuration file does not exist until a test
// saves it. Values set through Store() can be read back from the same object without a save.
class EvhostConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty registry of the test's own (the stored-password key lives there).
        setenv("ORLANI_REGISTRY", (m_dir.Path() + "/registry.ini").c_str(), 1);
    }
    std::wstring Path() const { return m_dir.WPath() + L"/evhost.conf"; }
    CTestTempDir m_dir;
};

// The default event age is 2592000 seconds, which is 30 days of 86400. A mail login is required
// unless the configuration says otherwise.
TEST_F(EvhostConfigTest, AMissingFileGivesTheDefaults) {
    CEvhostConfig config(Path());
    EXPECT_EQ(config.GetBindAddress(), L"0.0.0.0");
    EXPECT_EQ(config.GetPort(), 7005);
    EXPECT_EQ(config.GetSessionCount(), 1000);
    EXPECT_FALSE(config.UseSsl());
    EXPECT_FALSE(config.DropOldEvents());
    EXPECT_EQ(config.GetMaxEventAge(), 2592000);
    EXPECT_TRUE(config.GetTrustedAddresses().empty());
    EXPECT_TRUE(config.GetAlertRules().empty());
    EXPECT_EQ(config.GetLoggerConfiguration().getLevel(), 2);
    EXPECT_TRUE(config.GetMailSettings().loginRequired);
}

TEST_F(EvhostConfigTest, ReadersTakeTheirKeys) {
    CEvhostConfig config(Path());
    BasicXmlConfig& store = config.Store();
    store.manual_set(L"communication", L"ip", L"127.0.0.1");
    store.manual_set(L"evhost.communication", L"port", L"17005");
    // Commas and semicolons both separate the addresses and the blanks around them are dropped,
    // while the colons of "::1" stay. The list comes back in the order written.
    store.manual_set(L"evhost.communication", L"trusted_addresses", L" 10.0.0.1, server.example;  ::1 ");
    store.manual_set(L"evhost.general", L"drop_old_events", L"TRUE");
    store.manual_set(L"evhost.general", L"max_event_age", L"86400");
    store.manual_set(L"evhost.general", L"smtp_to", L"admin@example.org");
    store.manual_set(L"communication", L"smtp_server", L"mail.example:2525");
    store.manual_set(L"communication", L"smtp_login_required", L"false");
    // The password is stored encoded and GetMailSettings gives it back in plain text. Encoding and
    // decoding both need the registry that SetUp names.
    store.manual_set(L"communication", L"smtp_password", Utf8ToWide(EncodeStringA("s3cret")));
    store.manual_set(L"general", L"log_level", L"Warning");
    store.manual_set(L"general", L"log_max_size", L"16");
    config.Save();

    // A second object reads the file, so the checks below cover what was saved and not what the
    // first object still holds in memory.
    CEvhostConfig reread(Path());
    EXPECT_EQ(reread.GetBindAddress(), L"127.0.0.1");
    EXPECT_EQ(reread.GetPort(), 17005);
    EXPECT_EQ(reread.GetTrustedAddresses(), std::vector<std::wstring>({L"10.0.0.1", L"server.example", L"::1"}));
    EXPECT_TRUE(reread.DropOldEvents());
    EXPECT_EQ(reread.GetMaxEventAge(), 86400);
    const CAlertMailSettings mail = reread.GetMailSettings();
    EXPECT_EQ(mail.to, L"admin@example.org");
    EXPECT_EQ(mail.server, L"mail.example:2525");
    EXPECT_FALSE(mail.loginRequired);
    EXPECT_EQ(mail.password, L"s3cret");
    EXPECT_EQ(reread.GetLoggerConfiguration().getLevel(), 3);
    // The setting counts in units of 1024: 16 gives 16384.
    EXPECT_EQ(reread.GetLoggerConfiguration().getMaxSize(), 16u * 1024);

    // The file holds a password: only its owner may read it.
    struct stat status {};
    // The check of the mode makes sense only if stat filled the structure, hence the ASSERT.
    ASSERT_EQ(::stat(WideToUtf8(Path()).c_str(), &status), 0);
    // The mask leaves out the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Zero, a negative number, one above 65535, a word and an empty text each fall back to 7005
// without an exception. The value is only set in memory, so no case leaves a file for the next.
TEST_F(EvhostConfigTest, PortsOutOfRangeGiveTheDefault) {
    for (const wchar_t* port : {L"0", L"-5", L"70000", L"http", L""}) {
        CEvhostConfig config(Path());
        config.Store().manual_set(L"evhost.communication", L"port", port);
        EXPECT_EQ(config.GetPort(), 7005) << port;
    }
}

TEST_F(EvhostConfigTest, AlertRulesAreReadFromTheirSections) {
    // The keys of one rule section as texts, so that a case can hold values that are not numbers.
    struct RuleKeys {
        const wchar_t* enable;
        const wchar_t* level;
        const wchar_t* nrevents;
        const wchar_t* notification;  // null: the key is not written
        const wchar_t* type;          // null: the key is not written
    };
    struct Case {
        const char* name;
        RuleKeys keys;
        bool taken;
        // In the order number, level, count, kind: {1, 5, 2, 2} is rule 1, level 5, two events,
        // kind 2. It is compared only when the rule is taken.
        CAlertRule expected;
    } cases[] = {
        {"as the console writes it", {L"true", L"0", L"3", L"1", nullptr}, true, {1, 0, 3, 1}},
        {"the kind under type", {L"True", L"5", L"2", nullptr, L"2"}, true, {1, 5, 2, 2}},
        {"notification wins over type", {L"true", L"4", L"1", L"1", L"2"}, true, {1, 4, 1, 1}},
        {"an empty notification falls back to type", {L"true", L"1", L"7", L"", L"3"}, true, {1, 1, 7, 3}},
        {"disabled", {L"false", L"0", L"3", L"1", nullptr}, false, {}},
        {"enable missing", {L"", L"0", L"3", L"1", nullptr}, false, {}},
        {"a spare rule", {L"false", L"-1", L"1", L"-1", nullptr}, false, {}},
        {"level not a number", {L"true", L"high", L"3", L"1", nullptr}, false, {}},
        {"count zero", {L"true", L"0", L"0", L"1", nullptr}, false, {}},
        {"count not a number", {L"true", L"0", L"3x", L"1", nullptr}, false, {}},
        {"no kind at all", {L"true", L"0", L"3", nullptr, nullptr}, false, {}},
        {"a kind that notifies nobody", {L"true", L"0", L"3", L"-1", nullptr}, false, {}},
        {"an unknown kind", {L"true", L"0", L"3", L"4", nullptr}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEvhostConfig config(Path());
        BasicXmlConfig& store = config.Store();
        // These three keys are written in each case, so "enable missing" in fact stores an empty
        // value. Only the two keys for the kind can be left out of the section.
        store.manual_set(L"evhost.rule1", L"enable", c.keys.enable);
        store.manual_set(L"evhost.rule1", L"level", c.keys.level);
        store.manual_set(L"evhost.rule1", L"nrevents", c.keys.nrevents);
        if (c.keys.notification) store.manual_set(L"evhost.rule1", L"notification", c.keys.notification);
        if (c.keys.type) store.manual_set(L"evhost.rule1", L"type", c.keys.type);
        // Collects a reason for each rule that is switched on but cannot be used; a rule that is
        // off leaves nothing here.
        std::vector<std::wstring> ignored;
        const std::vector<CAlertRule> rules = config.GetAlertRules(&ignored);
        if (c.taken) {
            ASSERT_EQ(rules.size(), 1u);
            EXPECT_EQ(rules[0], c.expected);
            EXPECT_TRUE(ignored.empty());
        } else {
            EXPECT_TRUE(rules.empty());
            // A rule that is on but cannot work says why.
            EXPECT_EQ(ignored.size(), c.keys.enable == std::wstring(L"true") ? 1u : 0u);
        }
    }
}

// Twelve sections are written, 0 to 11, and the first and the last must be passed over. The
// remainder by 6 keeps the level between 0 and 5: rule 6 gets level 0, rule 10 gets level 4.
TEST_F(EvhostConfigTest, AllTenRuleSectionsCountAndNoOthers) {
    CEvhostConfig config(Path());
    for (int n = 0; n <= 11; ++n) {
        const std::wstring section = L"evhost.rule" + std::to_wstring(n);
        config.Store().manual_set(section, L"enable", L"true");
        config.Store().manual_set(section, L"level", std::to_wstring(n % 6));
        config.Store().manual_set(section, L"nrevents", L"1");
        config.Store().manual_set(section, L"notification", L"1");
    }
    const std::vector<CAlertRule> rules = config.GetAlertRules();
    ASSERT_EQ(rules.size(), 10u);
    // The rules come in the order of their numbers, with 10 last; sorted as text, "evhost.rule10"
    // would come before "evhost.rule2".
    for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].number, i + 1);
}

// The directory of the file does not exist, so the write fails whatever rights the test runs with.
TEST_F(EvhostConfigTest, SavingContentKeepsTheStoreUnchangedWhenTheFileCannotBeWritten) {
    CEvhostConfig config(m_dir.WPath() + L"/missing-directory/evhost.conf");
    config.Store().manual_set(L"evhost.general", L"smtp_to", L"old@example.org");
    // The change is made in a copy. The store may take it over only once the file is written, so
    // after the exception it must still hold the old address.
    BasicConfig updated(config.Store());
    updated.manual_set(L"evhost.general", L"smtp_to", L"new@example.org");
    EXPECT_THROW(config.Save(updated), Exception);
    EXPECT_EQ(config.Store().find_value(L"evhost.general", L"smtp_to"), L"old@example.org");
}

}  // namespace
