/*
 * Checks how the server's configuration turns stored texts into flags, numbers, ports, passwords
 * and addresses. The first two tests call the parsing functions directly; the others use a fixture
 * that writes chosen keys to vek.conf in a temporary directory and opens the service configuration
 * on that file. Most cases sit in tables whose rows name a section, a key, a stored text and the
 * expected reading. Some tests open the file a second time with a plain store, which shows what
 * really reached the disk rather than what the object holds in memory. Constructing the service
 * configuration may itself write to the file, so the order of opening, setting and saving matters.
 */
#include "ShellTestSupport.h"

#include "service/CServerServiceConfig.h"
#include "service/ConfigValueForms.h"

#include "corlibw/BasicXmlConfig.h"
#include "corlibw/Exception.h"
#include "corlibw/StringEncoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

using namespace shelltest;

namespace {

// The six forms differ in three points: whether case counts, whether "1" is true and what an empty
// text means. The columns B1 to B6 follow the order of the fields.
TEST(ConfigValueFormsTest, BooleanForms) {
    using B = ConfigBool;
    // No form trims blanks, so " true" is not true. UnlessFalse turns this round: anything but
    // "false" in some case counts as true, even "0" and "yes".
    const struct {
        const wchar_t* value;
        bool trueOrOne, trueAnyCase, trueExact, unlessFalse, emptyOrTrue, emptyOrTrueOrOne;
    } cases[] = {
        // value        B1     B2     B3     B4     B5     B6
        {L"", false, false, false, true, true, true},         {L"true", true, true, true, true, true, true},
        {L"TRUE", true, true, false, true, true, true},       {L"True", true, true, false, true, true, true},
        {L"1", true, false, false, true, false, true},        {L"yes", false, false, false, true, false, false},
        {L"false", false, false, false, false, false, false}, {L"FALSE", false, false, false, false, false, false},
        {L"0", false, false, false, true, false, false},      {L" true", false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseConfigBool(c.value, B::TrueOrOne), c.trueOrOne) << "B1 " << c.value;
        EXPECT_EQ(ParseConfigBool(c.value, B::TrueAnyCase), c.trueAnyCase) << "B2 " << c.value;
        EXPECT_EQ(ParseConfigBool(c.value, B::TrueExact), c.trueExact) << "B3 " << c.value;
        EXPECT_EQ(ParseConfigBool(c.value, B::UnlessFalse), c.unlessFalse) << "B4 " << c.value;
        EXPECT_EQ(ParseConfigBool(c.value, B::EmptyOrTrue), c.emptyOrTrue) << "B5 " << c.value;
        EXPECT_EQ(ParseConfigBool(c.value, B::EmptyOrTrueOrOne), c.emptyOrTrueOrOne) << "B6 " << c.value;
    }
}

// Both parsers skip leading blanks, take a sign and stop at the first character that is no digit,
// so "12abc" gives 12 and "abc" gives 0. They part where the number leaves the 32-bit range.
TEST(ConfigValueFormsTest, NumberForms) {
    // 2147483648 is one above the largest int32_t: the first parser stays at 2147483647, while the
    // second keeps the low 32 bits, which read as the smallest int32_t. By the same rule
    // 4294967295 becomes -1 and -99999999999 becomes -1215752191. The smallest value is written as
    // -2147483647 - 1 because 2147483648 does not fit an int literal.
    const struct {
        const wchar_t* value;
        int32_t saturating;
        int32_t low32;
    } cases[] = {
        {L"", 0, 0},
        {L"abc", 0, 0},
        {L"42", 42, 42},
        {L"  -17", -17, -17},
        {L"+8", 8, 8},
        {L"12abc", 12, 12},
        {L"2147483648", 2147483647, -2147483647 - 1},
        {L"4294967295", 2147483647, -1},
        {L"-99999999999", -2147483647 - 1, static_cast<int32_t>(static_cast<uint32_t>(-99999999999LL))},
    };
    // Comparing both results in one pass keeps the two parsers equal wherever the value fits into
    // 32 bits.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseConfigNumber(c.value), c.saturating) << c.value;
        EXPECT_EQ(ParseConfigNumberLow32(c.value), c.low32) << c.value;
    }
}

// A configuration file of the test holding the given keys.
class ServerConfig : public ::testing::Test {
protected:
    struct Key {
        std::wstring section, key, value;
    };
    // Writes the keys with a plain store and then opens the service configuration on the same
    // path, so the values take the way through the file. A second call in one test replaces the
    // file, and an object made earlier keeps its own copy in memory until it saves.
    std::unique_ptr<CServerServiceConfig> Make(std::initializer_list<Key> keys) {
        // With false the store starts empty and takes over nothing from a file left by an earlier
        // call. The tables rely on this for their absent cases, and the identity test for its
        // second, different GUID.
        BasicXmlConfig store(path(), false);
        for (const Key& k : keys) store.manual_set(k.section, k.key, k.value);
        // Saving must come before the construction below, which reads the file.
        store.saveToFile();
        return std::make_unique<CServerServiceConfig>(path());
    }
    std::wstring path() const { return m_dir.wfile("vek.conf"); }
    TempDir m_dir;
};

// The settled readings of the flags, each in every form that matters.
TEST_F(ServerConfig, FlagReadersTakeTheirForms) {
    using Reader = std::function<bool(CServerServiceConfig&)>;
    // The rows together show the six forms of the table above. An absent key reads like an empty
    // text, so the "absent" column gives the default: update_hostname_from_agent is on without a
    // key, use_ssl is off.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        // Some readers join two getters with &&, so wherever true is expected both names of the
        // setting must say so.
        Reader read;
        // results for: absent, "true", "TRUE", "1", "yes", "false"
        bool absent, lower, upper, one, other, no;
    } cases[] = {
        {L"server.communication", L"update_hostname_from_agent",
         [](CServerServiceConfig& c) { return c.GetUpdateHostnameFromAgent(); }, true, true, true, true, false, false},
        {L"soap", L"use_ssl", [](CServerServiceConfig& c) { return c.GetUseSsl(); }, false, true, true, true, false,
         false},
        {L"server.general", L"minimize_refresh", [](CServerServiceConfig& c) { return c.GetMinimizeRefresh(); }, false,
         true, true, true, false, false},
        {L"server.general", L"use_config_profiles", [](CServerServiceConfig& c) { return c.GetUseConfigProfiles(); },
         false, true, true, true, false, false},
        {L"server.general", L"global_threads_static",
         [](CServerServiceConfig& c) { return c.IsGlobalThreadsStatic() && c.GetGlobalThreadsStatic(); }, false, true,
         true, true, false, false},
        {L"server.communication", L"use_agent_hostname",
         [](CServerServiceConfig& c) { return c.GetUseAgentHostname(); }, false, true, true, false, false, false},
        {L"server.communication", L"use_agent_hostname_as_displayname",
         [](CServerServiceConfig& c) { return c.GetUseAgentHostnameAsDisplayName(); }, false, true, true, false, false,
         false},
        {L"server.general", L"match_for_hostname", [](CServerServiceConfig& c) { return c.GetMatchForHostname(); },
         false, true, true, false, false, false},
        {L"server.general", L"autoremove_errorstates_enable",
         [](CServerServiceConfig& c) { return c.GetAutoRemoveErrorStatesEnable() && c.IsErrorStateAgingEnabled(); },
         false, true, true, false, false, false},
        {L"server.general", L"guxgui_upgrade_done", [](CServerServiceConfig& c) { return c.GetGuxGuiUpgradeDone(); },
         false, true, false, false, false, false},
        {L"server.general", L"gux_automatic_package_sync",
         [](CServerServiceConfig& c) { return c.GetGuxAutomaticPackageSync(); }, true, true, true, true, true, false},
        {L"server.general", L"match_display_name", [](CServerServiceConfig& c) { return c.GetMatchDisplayName(); },
         true, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        // The order of these six values must match the order of the results in expected, as the
        // loop pairs them by index.
        const std::optional<std::wstring> values[] = {std::nullopt, L"true", L"TRUE", L"1", L"yes", L"false"};
        const bool expected[] = {c.absent, c.lower, c.upper, c.one, c.other, c.no};
        for (size_t i = 0; i < std::size(values); ++i) {
            // A fresh configuration for every value keeps the previous one from showing through.
            // The nullopt entry writes no key, which is a different case from an empty text.
            auto config = values[i] ? Make({{c.section, c.key, *values[i]}}) : Make({});
            EXPECT_EQ(c.read(*config), expected[i]) << c.key << " = " << (values[i] ? *values[i] : L"<absent>");
        }
    }
}

// A setting either treats 0 as "not set" and takes its default, or keeps 0 as a value.
// connect_timeout with "0" gives 10, but updatejob_delay with "0" stays 0, although its default is
// 10 too.
TEST_F(ServerConfig, NumberReadersTakeTheirDefaults) {
    using Reader = std::function<int64_t(CServerServiceConfig&)>;
    // log_max_size is stored in units of 1024 bytes: 512 gives 524288, and zero, a negative number
    // or no key gives 1048576. log_level goes by name without regard to case, and an unknown name
    // such as "verbose" gives 2, like no entry. The server port alone among the ports here has no
    // default and reads as 0.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        // Nullopt leaves the key out of the file, which the loop tells apart from a stored "0".
        std::optional<std::wstring> value;
        // One row adds up two getters of the same age setting; both must be 0 for the sum to fit.
        Reader read;
        // 64 bits are needed here: a log size of 4194304 becomes 4294967296 bytes, one more than
        // 32 bits can hold.
        int64_t expected;
    } cases[] = {
        {L"communication", L"session_count", std::nullopt, [](auto& c) { return c.GetSessionCount(); }, 1000},
        {L"communication", L"session_count", L"many", [](auto& c) { return c.GetSessionCount(); }, 1000},
        {L"communication", L"session_count", L"50", [](auto& c) { return c.GetSessionCount(); }, 50},
        {L"communication", L"connect_timeout", L"0", [](auto& c) { return c.GetConnectTimeout(); }, 10},
        {L"general", L"log_max_size", L"512", [](auto& c) { return c.GetLogMaxSize(); }, 524288},
        {L"general", L"log_max_size", L"0", [](auto& c) { return c.GetLogMaxSize(); }, 1048576},
        {L"general", L"log_max_size", std::nullopt, [](auto& c) { return c.GetLogMaxSize(); }, 1048576},
        {L"general", L"log_max_size", L"-4", [](auto& c) { return c.GetLogMaxSize(); }, 1048576},
        {L"general", L"log_max_size", L"4194304", [](auto& c) { return c.GetLogMaxSize(); }, 4294967296LL},
        {L"general", L"log_level", L"Warning", [](auto& c) { return c.GetLogLevel(); }, 3},
        {L"general", L"log_level", L"CRITICAL", [](auto& c) { return c.GetLogLevel(); }, 5},
        {L"general", L"log_level", L"verbose", [](auto& c) { return c.GetLogLevel(); }, 2},
        {L"general", L"log_level", std::nullopt, [](auto& c) { return c.GetLogLevel(); }, 2},
        {L"server", L"updatejob_delay", std::nullopt, [](auto& c) { return c.GetUpdateJobDelay(); }, 10},
        {L"server", L"updatejob_delay", L"0", [](auto& c) { return c.GetUpdateJobDelay(); }, 0},
        {L"server.communication", L"port", std::nullopt, [](auto& c) { return c.GetServerPort(); }, 0},
        {L"server.communication", L"port", L"7000", [](auto& c) { return c.GetServerPort(); }, 7000},
        {L"server.communication", L"soapasync", L"-3", [](auto& c) { return c.GetAsyncPort(); }, 7001},
        {L"server.communication", L"soapasync", L"7002", [](auto& c) { return c.GetAsyncPort(); }, 7002},
        {L"server.communication", L"agentport", std::nullopt, [](auto& c) { return c.GetAgentPort(); }, 7030},
        {L"server.communication", L"agentdefaulttimeout", L"x", [](auto& c) { return c.GetAgentDefaultTimeout(); }, 5},
        {L"server.communication", L"ssh_check_timeout", std::nullopt, [](auto& c) { return c.GetSshCheckTimeout(); },
         25},
        {L"server.communication", L"ssh_install_timeout", L"0", [](auto& c) { return c.GetSshInstallTimeout(); }, 120},
        {L"server.communication", L"keep_alive", std::nullopt, [](auto& c) { return c.GetKeepAlive(); }, 10},
        {L"upmgr.communication", L"port", std::nullopt, [](auto& c) { return c.GetUpMgrPort(); }, 7020},
        {L"upmgr.communication", L"port", L"0", [](auto& c) { return c.GetUpMgrPort(); }, 0},
        {L"server.general", L"global_threads_count", std::nullopt, [](auto& c) { return c.GetGlobalThreadsCount(); },
         10},
        {L"server.general", L"global_threads_count", L"0", [](auto& c) { return c.GetGlobalThreadsCount(); }, 0},
        {L"server.general", L"autoremove_errorstates_maxage", std::nullopt,
         [](auto& c) { return c.GetAutoRemoveErrorStatesMaxAge() + c.GetErrorStateMaxAge(); }, 0},
        {L"server.general", L"autoremove_errorstates_maxage", L"86400", [](auto& c) { return c.GetErrorStateMaxAge(); },
         86400},
        {L"server.general", L"autoremove_errorstates_check_interval", L"0",
         [](auto& c) { return c.GetAutoRemoveErrorStatesCheckInterval(); }, 3600},
        {L"server.general", L"autoremove_errorstates_check_interval", L"60",
         [](auto& c) { return c.GetErrorStateCheckInterval(); }, 60},
        {L"server.general", L"filtering_groups_refresh_interval", std::nullopt,
         [](auto& c) { return c.GetFilteringGroupsRefreshInterval(); }, 3600},
    };
    for (const auto& c : cases) {
        auto config = c.value ? Make({{c.section, c.key, *c.value}}) : Make({});
        // The message prints "<absent>" for a missing key, so that a failing default is not
        // mistaken for a failing empty text.
        EXPECT_EQ(c.read(*config), c.expected) << c.section << "/" << c.key << " = " << c.value.value_or(L"<absent>");
    }
}

// Falling back to a default port leaves a trace line in the log. The same text is expected for a
// negative entry (soapasync) and for a missing one (agentport).
TEST_F(ServerConfig, PortDefaultsAreLoggedAtTrace) {
    // The capture must exist before the getters run, and it needs the trace level, because the
    // lines are written at that level.
    CapturedLog log(m_dir / "trace.txt", KvLogTrace);
    auto config = Make({{L"server.communication", L"soapasync", L"-1"}});
    EXPECT_EQ(config->GetAsyncPort(), 7001);
    EXPECT_EQ(config->GetAgentPort(), 7030);
    const std::string text = log.Text();
    EXPECT_NE(text.find("trace No port was specified.Defaulting to 7001"), std::string::npos) << text;
    EXPECT_NE(text.find("trace No port was specified.Defaulting to 7030"), std::string::npos) << text;
}

// Plain texts come back as they were stored. The bind address has a default, and the two setters
// must be visible to their getters at once, without a save.
TEST_F(ServerConfig, TextsAndTheBindAddress) {
    auto config = Make({{L"communication", L"smtp_server", L"mail.example"},
                        {L"communication", L"smtp_login", L"ops"},
                        {L"communication", L"smtp_from", L"dxr@example"},
                        {L"communication", L"update_uri", L"http://updates/"},
                        {L"soap", L"ssl_key_file", L"/etc/key.pem"},
                        {L"server.general", L"vek_default_gux", L"mirror1"}});
    // No communication/ip is stored here, so the server binds to all IPv4 addresses.
    EXPECT_EQ(config->GetBindAddress(), L"0.0.0.0");
    EXPECT_EQ(config->GetSmtpServer(), L"mail.example");
    EXPECT_EQ(config->GetSmtpLogin(), L"ops");
    EXPECT_EQ(config->GetSmtpFrom(), L"dxr@example");
    EXPECT_EQ(config->GetUpdateUri(), L"http://updates/");
    EXPECT_EQ(config->GetSslKeyFile(), L"/etc/key.pem");
    EXPECT_EQ(config->GetVekDefaultGux(), L"mirror1");
    config->SetVekDefaultGux(L"mirror2");
    EXPECT_EQ(config->GetVekDefaultGux(), L"mirror2");
    // The getter for this flag accepts "true" but neither "TRUE" nor "1", so the setter has to
    // write exactly that form.
    config->SetGuxGuiUpgradeDone();
    EXPECT_TRUE(config->GetGuxGuiUpgradeDone());

    auto bound = Make({{L"communication", L"ip", L"127.0.0.1"}});
    EXPECT_EQ(bound->GetBindAddress(), L"127.0.0.1");
}

// The length decides whether a stored password is encoded: exactly 100 characters are decoded,
// other lengths are taken as typed. The cases with 99 and 101 characters hold both sides of that
// border.
TEST_F(ServerConfig, StoredPasswordsAreDecoded) {
    const std::wstring encoded = Utf8ToWide(EncodeStringA("s3cret"));
    // The rest of the test rests on this length. If the encoding had another size, the getters
    // would hand the encoded text back unchanged.
    ASSERT_EQ(encoded.size(), 100u);
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring stored;
        std::function<std::wstring(CServerServiceConfig&)> read;
        std::wstring expected;
    } cases[] = {
        {L"soap", L"ssl_passwd", encoded, [](auto& c) { return c.GetSslPassword(); }, L"s3cret"},
        {L"soap", L"ssl_passwd", std::wstring(99, L'p'), [](auto& c) { return c.GetSslPassword(); },
         std::wstring(99, L'p')},
        {L"soap", L"ssl_passwd", std::wstring(101, L'p'), [](auto& c) { return c.GetSslPassword(); },
         std::wstring(101, L'p')},
        {L"soap", L"ssl_passwd", L"typed", [](auto& c) { return c.GetSslPassword(); }, L"typed"},
        {L"communication", L"smtp_password", encoded, [](auto& c) { return c.GetSmtpPassword(); }, L"s3cret"},
        {L"server.general", L"guxpassword", encoded, [](auto& c) { return c.GetGuxPassword(); }, L"s3cret"},
        {L"server.general", L"guxpassword", L"", [](auto& c) { return c.GetGuxPassword(); }, L""},
    };
    for (const auto& c : cases) {
        auto config = Make({{c.section, c.key, c.stored}});
        // The message gives the length, since that is what decides between decoding and plain
        // reading.
        EXPECT_EQ(c.read(*config), c.expected) << c.key << " of " << c.stored.size() << " characters";
    }

    auto config = Make({});
    config->SetGuxPassword(L"mirror pass");
    // The setter stores the encoded form, while the getter gives back the plain text. An
    // 11-character password still fills 100 characters, so the stored size does not show the
    // length of the password.
    EXPECT_EQ(config->find_value(L"server.general", L"guxpassword").size(), 100u);
    EXPECT_EQ(config->GetGuxPassword(), L"mirror pass");
    // A password too long for the fixed-size encoding is refused with an exception and not cut
    // short; 51 characters are already too many.
    EXPECT_THROW(config->SetGuxPassword(std::wstring(51, L'x')), Exception);
}

// The SSL setting overrules the scheme that was stored. AdjustUriScheme is tested by itself first,
// then through the getters that apply it.
TEST_F(ServerConfig, UriSchemesFollowTheSslSetting) {
    const struct {
        const wchar_t* uri;
        bool ssl;
        const wchar_t* expected;
    } cases[] = {
        {L"http://host:7000/path", true, L"https://host:7000/path"},
        {L"HTTP://Host/Path", true, L"https://Host/Path"},
        {L"host:7000", true, L"https://host:7000"},
        {L"https://host", true, L"https://host"},
        {L"HTTPS://Host/Path", false, L"HTTP://Host/Path"},
        {L"https://host", false, L"http://host"},
        {L"http://host", false, L"http://host"},
        {L"host", false, L"host"},
        {L"", true, L""},
        {L"", false, L""},
    };
    for (const auto& c : cases) {
        std::wstring uri = c.uri;
        // The address is changed in place, hence the copy made from the table row.
        SOAPServerConfig::AdjustUriScheme(uri, c.ssl);
        EXPECT_EQ(uri, c.expected) << c.uri << (c.ssl ? " with" : " without") << " SSL";
    }

    // The stored addresses mix "http", no scheme and "https", and with use_ssl on the getters must
    // return "https" for each. gux_uri_async lies in server.soap, unlike the other addresses in
    // soap.
    auto config = Make({{L"soap", L"use_ssl", L"true"},
                        {L"soap", L"server_uri", L"http://srv.example:7000/"},
                        {L"soap", L"evhost_uri", L"http://ev:7005"},
                        {L"soap", L"gux_uri", L"gux:7010"},
                        {L"server.soap", L"gux_uri_async", L"https://gux:7011"}});
    EXPECT_EQ(config->GetServerUri(), L"https://srv.example:7000/");
    EXPECT_EQ(config->GetEvhostUri(), L"https://ev:7005");
    EXPECT_EQ(config->GetGuxUri(), L"https://gux:7010");
    EXPECT_EQ(config->GetGuxUriAsync(), L"https://gux:7011");
    // Without an address of its own the update manager is the server's host
    // on its own port.
    EXPECT_EQ(config->GetUpMgrUri(), L"https://srv.example:7020");
}

// An address of its own wins and keeps its port, but its scheme still follows the SSL setting,
// which is off here. Otherwise the server's host is joined with the update manager's port.
TEST_F(ServerConfig, UpdateManagerAddress) {
    auto own = Make({{L"soap", L"upmgr_uri", L"https://up:1"}});
    EXPECT_EQ(own->GetUpMgrUri(), L"http://up:1");
    auto ported = Make({{L"soap", L"server_uri", L"http://srv:7000"}, {L"upmgr.communication", L"port", L"8020"}});
    EXPECT_EQ(ported->GetUpMgrUri(), L"http://srv:8020");
    auto none = Make({});
    // Without a server address there is no host to build on, so the result is empty and not a lone
    // port.
    EXPECT_EQ(none->GetUpMgrUri(), L"");
}

// Agents ask for an address by section and key, compared without case. The answer tells whether
// the pair is one that is handed out.
TEST_F(ServerConfig, SoapUriSettingsForTheAgents) {
    auto config = Make({{L"soap", L"server_uri", L"http://srv:7000"},
                        {L"soap", L"evhost_uri", L"http://ev:7005"},
                        {L"communication", L"update_uri", L"http://upd/"}});
    // The update manager's address is asked for under communication, although its own setting lies
    // in soap, and it is worked out from the server address as above. gux_uri is known to the
    // configuration but is not handed out.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        bool served;
        const wchar_t* expected;
    } cases[] = {
        {L"soap", L"server_uri", true, L"http://srv:7000"},
        {L"SOAP", L"Evhost_Uri", true, L"http://ev:7005"},
        {L"communication", L"upmgr_uri", true, L"http://srv:7020"},
        {L"Communication", L"update_uri", true, L"http://upd/"},
        {L"soap", L"gux_uri", false, L"unchanged"},
        {L"general", L"server_uri", false, L"unchanged"},
    };
    for (const auto& c : cases) {
        // The starting text shows that a refused request leaves the caller's value alone.
        std::wstring value = L"unchanged";
        EXPECT_EQ(config->GetSoapUriSetting(value, c.section, c.key), c.served) << c.section << "/" << c.key;
        EXPECT_EQ(value, c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(ServerConfig, LogFormatTurnsBackslashNIntoLineBreaks) {
    // In the file the format holds a backslash followed by the letter n, twice; the doubled
    // backslashes are C++ spelling. Both pairs must be replaced, not just the first.
    auto config = Make({{L"general", L"log_format_string", L"%date% %logstring%\\n\\n"}});
    EXPECT_EQ(config->GetLogFormatString(), L"%date% %logstring%\n\n");
}

// The constructor and the two getters share one rule: a flag that is missing or empty is set to
// "true" and saved.
TEST_F(ServerConfig, ConstructionWritesTheRequiredFlagsOnce) {
    // A new file gains both flags set to "true", saved at once.
    CServerServiceConfig config(path());
    // A second store reads the file while the first object still lives, so the flags must have
    // been saved by the constructor and not later.
    BasicXmlConfig saved(path(), true);
    EXPECT_EQ(saved.find_value(L"communication", L"proxy_use_auth"), L"true");
    EXPECT_EQ(saved.find_value(L"communication", L"smtp_login_required"), L"true");
    // The constructor has already written both flags, so these calls find them and answer true.
    EXPECT_TRUE(config.GetProxyUseAuth());
    EXPECT_TRUE(config.GetSmtpLoginRequired());

    // The call that writes answers false; a stored "0" stays.
    auto stored = Make({{L"communication", L"proxy_use_auth", L"0"}});
    EXPECT_FALSE(stored->GetProxyUseAuth());
    // Emptying the flag in memory brings back the state the constructor repaired, so that the
    // writing call can be seen: it answers false, and the next one finds "true".
    stored->manual_set(L"communication", L"smtp_login_required", L"");
    EXPECT_FALSE(stored->GetSmtpLoginRequired());
    EXPECT_TRUE(stored->GetSmtpLoginRequired());
    // Writing the other flag saves the whole file, and the stored "0" must come through that save
    // unchanged.
    EXPECT_EQ(BasicXmlConfig(path(), true).find_value(L"communication", L"proxy_use_auth"), L"0");
}

// The file can hold passwords, so it must have mode 0600 both when it is made and after a later
// save.
TEST_F(ServerConfig, TheFileIsReadableByItsOwnerOnly) {
    CServerServiceConfig created(path());
    EXPECT_EQ(FileMode(m_dir / "vek.conf"), 0600u);

    // The mode is widened on purpose; saving has to narrow it again and not carry 0644 over.
    fs::permissions(m_dir / "vek.conf", fs::perms(0644));
    CServerServiceConfig existing(path());
    existing.manual_set(L"soap", L"ssl_passwd", L"secret");
    existing.saveToFile();
    EXPECT_EQ(FileMode(m_dir / "vek.conf"), 0600u);
    EXPECT_EQ(BasicXmlConfig(path(), true).find_value(L"soap", L"ssl_passwd"), L"secret");
}

// The GUID is made at the first request and saved at once. A server that made a new one at its
// next start would no longer have the same identity.
TEST_F(ServerConfig, TheServerIdentityIsMadeOnceAndKept) {
    auto config = Make({});
    const std::wstring first = config->GetServerGuid();
    EXPECT_EQ(first.size(), 36u);
    // Read back from the disk without a call to saveToFile, so the getter must have saved by
    // itself.
    EXPECT_EQ(BasicXmlConfig(path(), true).find_value(L"server.general", L"guid"), first);
    EXPECT_EQ(config->GetServerGuid(), first);
    CServerServiceConfig reread(path());
    EXPECT_EQ(reread.GetServerGuid(), first);

    // Make starts from an empty file, so this stands for another server, which must not get the
    // same GUID.
    auto other = Make({});
    EXPECT_NE(other->GetServerGuid(), first);
}

// A key counts as a filter when it begins with "ou" in upper or lower case. "ou1", "OUsecond" and
// "oU" pass, "o" is too short and "x_ou" has the letters in the wrong place. The result keeps the
// order in which the keys were written.
TEST_F(ServerConfig, DirectoryImportFiltersAreTheOuKeys) {
    EXPECT_TRUE(Make({})->GetAdsImportFilters().empty());
    auto config = Make({{L"server.general.adsimport.filter", L"ou1", L"OU=Sales"},
                        {L"server.general.adsimport.filter", L"o", L"not a filter"},
                        {L"server.general.adsimport.filter", L"OUsecond", L"OU=Dev"},
                        {L"server.general.adsimport.filter", L"x_ou", L"not either"},
                        {L"server.general.adsimport.filter", L"oU", L"OU=Ops"}});
    EXPECT_EQ(config->GetAdsImportFilters(), (std::vector<std::wstring>{L"OU=Sales", L"OU=Dev", L"OU=Ops"}));
}

// "server.communication" and the pair "server", "communication" lead to the same section, for
// writing as well as for reading. Were they two places, a value set in one form would be lost to
// readers of the other.
TEST_F(ServerConfig, DottedAndThreePartAddressesNameOneSection) {
    auto config = Make({{L"server.communication", L"port", L"7000"}});
    EXPECT_EQ(config->find_value(L"server", L"communication", L"port"), L"7000");
    config->manual_set(L"server", L"general", L"guid", L"g");
    EXPECT_EQ(config->find_value(L"server.general", L"guid"), L"g");
    config->saveToFile();
    CServerServiceConfig reread(path());
    EXPECT_EQ(reread.GetServerPort(), 7000);
    // A stored GUID is returned as it is, even one as short as "g"; no new one is made in its
    // place.
    EXPECT_EQ(reread.GetServerGuid(), L"g");
}

}  // namespace
