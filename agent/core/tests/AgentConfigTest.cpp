#include "core/AgentConfig.h"

#include "core/tests/AgentTestEnvironment.h"
#include "plugins/EnterprisePlugin.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

class AgentConfigTest : public ::testing::Test {
protected:
    std::wstring Path() const { return env.data + L"/agent.ini"; }
    void WriteIni(const std::string& text) const { WriteFileAtomic(Path(), text); }
    std::string FileText() const { return ReadFileBytes(Path()); }
    mode_t FileMode() const {
        struct stat st {};
        EXPECT_EQ(0, ::stat(WideToUtf8(Path()).c_str(), &st));
        return st.st_mode & 07777;
    }

    AgentTestEnvironment env;
};

std::wstring Text(bool value) { return value ? L"on" : L"off"; }

TEST_F(AgentConfigTest, EmptyFileReadsTheDefaults) {
    WriteIni("");
    const AgentConfig config(Path());
    const struct {
        const char* key;
        std::function<std::wstring()> read;
        std::wstring expected;
    } cases[] = {
        {"ip", [&] { return config.GetIp(); }, L"0.0.0.0"},
        {"port", [&] { return std::to_wstring(config.GetPort()); }, L"0"},
        {"session_count", [&] { return std::to_wstring(config.GetSessionCount()); }, L"1000"},
        {"server_uri", [&] { return config.GetServerUri(); }, L""},
        {"evhost_uri", [&] { return config.GetEvhostUri(); }, L""},
        {"update_uri", [&] { return config.GetUpdateUri(); }, L""},
        {"ssl_enable", [&] { return Text(config.IsSslEnabled()); }, L"on"},
        {"ssl_key_file", [&] { return config.GetSslKeyFile(); }, L""},
        {"ssl_server_auth_enable", [&] { return Text(config.IsSslServerAuthEnabled()); }, L"off"},
        {"ssl_server_auth_cn_check_enable", [&] { return Text(config.IsSslServerAuthCnCheckEnabled()); }, L"on"},
        {"ssl_server_auth_ca_file", [&] { return config.GetSslServerAuthCaFile(); }, L""},
        {"log_level", [&] { return std::to_wstring(config.GetLogLevel()); }, L"-1"},
        {"log_file_size", [&] { return std::to_wstring(config.GetLogFileSize()); }, L"1048576"},
        {"log_append", [&] { return Text(config.IsLogAppend()); }, L"off"},
        {"log_format_string", [&] { return config.GetLogFormatString(); }, L""},
        {"drop_events", [&] { return std::to_wstring(config.GetDropEvents()); }, L"1"},
        {"events_commit_interval", [&] { return std::to_wstring(config.GetEventsCommitInterval()); }, L"60"},
        {"pull_mode_enable", [&] { return Text(config.IsPullModeEnabled()); }, L"off"},
        {"pull_interval", [&] { return std::to_wstring(config.GetPullInterval()); }, L"60"},
        {"display_name", [&] { return config.GetDisplayName(); }, L""},
        {"guid", [&] { return config.GetGuid(); }, L""},
        {"vek_id", [&] { return std::to_wstring(config.GetVekId()); }, L"0"},
        {"registration_delay", [&] { return std::to_wstring(config.GetRegistrationDelay()); }, L"30"},
        {"error_on_critical_event_enable", [&] { return Text(config.IsErrorOnCriticalEventEnabled()); }, L"off"},
        {"notify_configuration_change_enable", [&] { return Text(config.IsNotifyConfigurationChangeEnabled()); },
         L"on"},
        {"tasks_server_sync", [&] { return Text(config.IsTasksServerSynced()); }, L"off"},
        {"tasks_version", [&] { return std::to_wstring(config.GetTasksVersion()); }, L"0"},
        {"packages_from_pov", [&] { return Text(config.IsPackagesFromPovEnabled()); }, L"off"},
        {"plugins", [&] { return std::to_wstring(config.GetPlugins().size()); }, L"0"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.read()) << c.key;
}

TEST_F(AgentConfigTest, ZeroReadsAsTheDefault) {
    WriteIni("[general]\ndrop_events=0\nevents_commit_interval=0\npull_interval=0\nregistration_delay=0\n"
             "log_file_size=0\n[communication]\nsession_count=0\n");
    const AgentConfig config(Path());
    EXPECT_EQ(1, config.GetDropEvents());
    EXPECT_EQ(60, config.GetEventsCommitInterval());
    EXPECT_EQ(60, config.GetPullInterval());
    EXPECT_EQ(30, config.GetRegistrationDelay());
    EXPECT_EQ(1048576, config.GetLogFileSize());
    EXPECT_EQ(1000, config.GetSessionCount());
}

TEST_F(AgentConfigTest, NumbersAndWordsAreParsed) {
    WriteIni("[general]\nlog_file_size=2048\nvek_id=4294967295\ntasks_version=17\ndrop_events=3\n"
             "[communication]\nport=7030\nsession_count=5\nip=127.0.0.1\n");
    const AgentConfig config(Path());
    EXPECT_EQ(2097152, config.GetLogFileSize());
    EXPECT_EQ(4294967295u, config.GetVekId());
    EXPECT_EQ(17, config.GetTasksVersion());
    EXPECT_EQ(3, config.GetDropEvents());
    EXPECT_EQ(7030, config.GetPort());
    EXPECT_EQ(5, config.GetSessionCount());
    EXPECT_EQ(L"127.0.0.1", config.GetIp());
}

TEST_F(AgentConfigTest, LogLevelWords) {
    const struct {
        const wchar_t* word;
        int32_t level;
    } cases[] = {{L"debug", 0},    {L"Trace", 1},    {L"INFO", 2}, {L"warning", 3}, {L"error", 4},
                 {L"critical", 5}, {L"verbose", -1}, {L"2", -1},   {L"", -1}};
    for (const auto& c : cases) {
        AgentConfig config(Path(), false);
        config.SetValue(L"general", L"log_level", c.word);
        EXPECT_EQ(c.level, config.GetLogLevel()) << WideToUtf8(c.word);
    }
}

TEST_F(AgentConfigTest, FlagRules) {
    // true-default flags are off only for "false" or "0"; false-default flags
    // are on only for "true" or "1"; case is ignored.
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
        bool expected;
        bool (AgentConfig::*read)() const;
    } cases[] = {
        {L"communication", L"ssl_enable", L"FALSE", false, &AgentConfig::IsSslEnabled},
        {L"communication", L"ssl_enable", L"0", false, &AgentConfig::IsSslEnabled},
        {L"communication", L"ssl_enable", L"no", true, &AgentConfig::IsSslEnabled},
        {L"communication", L"ssl_server_auth_cn_check_enable", L"False", false,
         &AgentConfig::IsSslServerAuthCnCheckEnabled},
        {L"general", L"notify_configuration_change_enable", L"0", false,
         &AgentConfig::IsNotifyConfigurationChangeEnabled},
        {L"general", L"pull_mode_enable", L"1", true, &AgentConfig::IsPullModeEnabled},
        {L"general", L"pull_mode_enable", L"True", true, &AgentConfig::IsPullModeEnabled},
        {L"general", L"pull_mode_enable", L"yes", false, &AgentConfig::IsPullModeEnabled},
        {L"general", L"log_append", L"TRUE", true, &AgentConfig::IsLogAppend},
        {L"general", L"error_on_critical_event_enable", L"on", false, &AgentConfig::IsErrorOnCriticalEventEnabled},
        {L"general", L"packages_from_pov", L"1", true, &AgentConfig::IsPackagesFromPovEnabled},
        {L"communication", L"ssl_server_auth_enable", L"true", true, &AgentConfig::IsSslServerAuthEnabled},
    };
    for (const auto& c : cases) {
        AgentConfig config(Path(), false);
        config.SetValue(c.section, c.key, c.value);
        EXPECT_EQ(c.expected, (config.*c.read)()) << WideToUtf8(c.key) << "=" << WideToUtf8(c.value);
    }
}

TEST_F(AgentConfigTest, SchemeFollowsTheSslSetting) {
    const struct {
        const wchar_t* ssl;
        const wchar_t* stored;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"HTTP://Host:8080/Path", L"https://host:8080/path"},
        {L"false", L"HTTP://Host:8080/Path", L"http://host:8080/path"},
        {L"false", L"https://host:8080/x", L"http://host:8080/x"},
        {L"true", L"https://host/x", L"https://host/x"},
        {L"true", L"Host:8080", L"host:8080"},
        {L"false", L"", L""},
    };
    for (const auto& c : cases) {
        AgentConfig config(Path(), false);
        config.SetValue(L"communication", L"ssl_enable", c.ssl);
        config.SetServerUri(c.stored);
        config.SetEvhostUri(c.stored);
        EXPECT_EQ(c.expected, config.GetServerUri()) << WideToUtf8(c.stored);
        EXPECT_EQ(c.expected, config.GetEvhostUri()) << WideToUtf8(c.stored);
        EXPECT_EQ(c.stored, config.find_value(L"communication", L"server_uri")) << "the stored value stays";
    }
}

TEST_F(AgentConfigTest, OlderNamesAreRenamedOnEveryWrite) {
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* newSection;
        const wchar_t* newKey;
    } cases[] = {
        {L"agent.general", L"set_error_on_critical_event", L"general", L"error_on_critical_event_enable"},
        {L"agent.general", L"use_pull_mode", L"general", L"pull_mode_enable"},
        {L"soap", L"ssl_use_clientauth", L"communication", L"ssl_client_auth_enable"},
        {L"soap", L"port", L"communication", L"port"},
        {L"general", L"use_pull_mode", L"general", L"pull_mode_enable"},
        {L"custom", L"use_pull_mode", L"custom", L"pull_mode_enable"},
        // Names compare exactly: other spellings stay as they are.
        {L"SOAP", L"Use_Pull_Mode", L"SOAP", L"Use_Pull_Mode"},
    };
    for (const auto& c : cases) {
        AgentConfig config(Path(), false);
        config.SetValue(c.section, c.key, L"v");
        EXPECT_EQ(L"v", config.find_value(c.newSection, c.newKey)) << WideToUtf8(c.section) << "/" << WideToUtf8(c.key);
        if (std::wstring(c.section) != c.newSection) {
            EXPECT_FALSE(config.has_section(c.section)) << WideToUtf8(c.section);
        }
    }
}

TEST_F(AgentConfigTest, OlderPasswordNameLandsAsTheKeyPassword) {
    AgentConfig config(Path(), false);
    config.SetValue(L"soap", L"ssl_passwd", L"pw");
    EXPECT_TRUE(config.has_key(L"communication", L"ssl_key_password"));
    EXPECT_FALSE(config.has_key(L"communication", L"ssl_passwd"));
    EXPECT_EQ(L"pw", config.GetSslKeyPassword());
}

TEST_F(AgentConfigTest, FallbackKeysOfOlderVersions) {
    WriteIni("[general]\ntasks_server_synced=True\n[communication]\nssl_ca_file=ca.pem\nssl_password=old\n");
    const AgentConfig config(Path());
    EXPECT_TRUE(config.IsTasksServerSynced());
    EXPECT_EQ(L"ca.pem", config.GetSslServerAuthCaFile());
    EXPECT_EQ(L"old", config.GetSslKeyPassword());

    WriteIni("[general]\ntasks_server_sync=false\ntasks_server_synced=true\n[communication]\n"
             "ssl_server_auth_ca_file=own.pem\nssl_ca_file=ca.pem\nssl_key_password=new\nssl_password=old\n");
    const AgentConfig current(Path());
    EXPECT_FALSE(current.IsTasksServerSynced());
    EXPECT_EQ(L"own.pem", current.GetSslServerAuthCaFile());
    EXPECT_EQ(L"new", current.GetSslKeyPassword());
}

TEST_F(AgentConfigTest, KeyPasswordOfExactlyHundredCharactersIsDecoded) {
    const std::string encoded = EncodeStringA("s3cret");
    ASSERT_EQ(100u, encoded.size());
    WriteIni("[communication]\nssl_key_password=" + encoded + "\n");
    EXPECT_EQ(L"s3cret", AgentConfig(Path()).GetSslKeyPassword());

    for (size_t length : {99u, 101u}) {
        const std::string plain(length, 'a');
        WriteIni("[communication]\nssl_key_password=" + plain + "\n");
        EXPECT_EQ(Utf8ToWide(plain), AgentConfig(Path()).GetSslKeyPassword()) << length;
    }
}

TEST_F(AgentConfigTest, MissingKeyPasswordFailsWithItsMessage) {
    WriteIni("[communication]\nssl_key_password=\n");
    try {
        AgentConfig(Path()).GetSslKeyPassword();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        EXPECT_EQ(LoadMessage(GetAgentMessageTable(), 1113), e.text());
        EXPECT_FALSE(e.text().empty());
    }
}

TEST_F(AgentConfigTest, PlainKeyPasswordIsNotStoredInTheClear) {
    AgentConfig config(Path(), false);
    config.SetValue(L"communication", L"ssl_key_password", L"Secret123");
    config.saveToFile();
    EXPECT_EQ(std::string::npos, FileText().find("Secret123"));
    EXPECT_EQ(L"Secret123", AgentConfig(Path()).GetSslKeyPassword());
}

TEST_F(AgentConfigTest, SettersWriteTheirForms) {
    AgentConfig config(Path(), false);
    config.SetPullModeEnabled(true);
    config.SetPort(7030);
    config.SetVekId(0xFFFFFFFFu);
    config.SetTasksServerSynced();
    config.SetTasksVersion(4);
    config.SetPlugin(L"Beta", L"/opt/b.so");
    config.SetPlugin(L"alpha", L"/opt/a.so");
    EXPECT_EQ(L"true", config.find_value(L"general", L"pull_mode_enable"));
    EXPECT_EQ(L"7030", config.find_value(L"communication", L"port"));
    EXPECT_EQ(4294967295u, config.GetVekId());
    EXPECT_EQ(L"true", config.find_value(L"general", L"tasks_server_sync"));
    EXPECT_EQ(L"4", config.find_value(L"general", L"tasks_version"));
    const auto plugins = config.GetPlugins();
    ASSERT_EQ(2u, plugins.size());
    EXPECT_EQ(L"Beta", plugins.begin()->first);  // ordered by name
    config.SetPullModeEnabled(false);
    EXPECT_EQ(L"false", config.find_value(L"general", L"pull_mode_enable"));
    config.RemovePlugin(L"Beta");
    EXPECT_EQ(1u, config.GetPlugins().size());
}

TEST_F(AgentConfigTest, SaveCreatesAnOwnerOnlyFileThatReadsBack) {
    const std::wstring path = env.data + L"/new/dir/agent.ini";
    AgentConfig config(path, true);
    config.SetGuid(L"G1");
    config.SetValue(L"general", L"display_name", L"  padded value  ");
    config.SetPlugin(L"fixture", L"/opt/fixture.so");
    config.saveToFile();
    struct stat st {};
    ASSERT_EQ(0, ::stat(WideToUtf8(path).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    const AgentConfig again(path);
    EXPECT_EQ(L"G1", again.GetGuid());
    EXPECT_EQ(L"  padded value  ", again.GetDisplayName());
    EXPECT_EQ(L"/opt/fixture.so", again.GetPlugins().at(L"fixture"));
}

TEST_F(AgentConfigTest, SaveTakesAwayAccessOfOthers) {
    WriteIni("; kept comment\n[general]\nguid=G0\n");
    ::chmod(WideToUtf8(Path()).c_str(), 0644);
    AgentConfig config(Path());
    config.SetGuid(L"G2");
    config.saveToFile();
    EXPECT_EQ(0600u, FileMode());
    EXPECT_NE(std::string::npos, FileText().find("; kept comment"));
    EXPECT_EQ(L"G2", AgentConfig(Path()).GetGuid());
}

TEST_F(AgentConfigTest, ExportCopiesRawValuesWithoutSecrets) {
    WriteIni("[general]\nguid=G1\npull_interval=0\n[communication]\nssl_key_password=pw\nssl_password=old\n"
             "server_uri=HTTP://Server\n[plugins]\nfixture=/opt/f.so\n");
    const AgentConfig config(Path());
    PluginConfiguration exported;
    config.ExportConfiguration(exported);
    const PluginConfiguration expected{{{"general", {{"guid", "G1"}, {"pull_interval", "0"}}},
                                        {"communication", {{"server_uri", "HTTP://Server"}}},
                                        {"plugins", {{"fixture", "/opt/f.so"}}}},
                                       ""};
    EXPECT_EQ(expected, exported);
}

TEST_F(AgentConfigTest, ImportSetsThroughTheRenamingAndKeepsSecretsItDoesNotCarry) {
    WriteIni("[general]\nguid=G1\ndisplay_name=kept\n[communication]\nssl_key_password=original\n");
    AgentConfig config(Path());
    const PluginConfiguration incoming{
        {{"agent.general", {{"use_pull_mode", "true"}, {"guid", "G2"}}},
         {"soap", {{"ssl_key_password", "********"}, {"ssl_passwd", ""}, {"port", "7030"}}},
         {"general", {{"display_name", "Bür\xC3\xB6"}}}},
        "cfg"};
    config.ImportConfiguration(incoming);
    EXPECT_TRUE(config.IsPullModeEnabled());
    EXPECT_EQ(L"G2", config.GetGuid());
    EXPECT_EQ(7030, config.GetPort());
    EXPECT_EQ(L"original", config.GetSslKeyPassword());
    EXPECT_EQ(Utf8ToWide("Bür\xC3\xB6"), config.GetDisplayName());

    const PluginConfiguration newPassword{{{"communication", {{"ssl_key_password", "changed"}}}}, ""};
    config.ImportConfiguration(newPassword);
    EXPECT_EQ(L"changed", config.GetSslKeyPassword());
}

}  // namespace
