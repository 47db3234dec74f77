#include "core/ntservapp.h"

#include "core/AgentConfig.h"
#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#ifndef AGENT_STARTUP_DRIVER
#error "AGENT_STARTUP_DRIVER must name the start-up test program"
#endif

namespace {

std::vector<const wchar_t*> Argv(const std::vector<std::wstring>& args) {
    std::vector<const wchar_t*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return argv;
}

TEST(AgentStartupTest, LogFileNames) {
    AgentTestEnvironment env;
    const std::wstring logs = env.data + L"/logs/";
    const struct {
        std::vector<std::wstring> args;
        std::wstring name;
    } cases[] = {
        {{L"agent"}, L"agent.log"},
        {{L"agent", L"--guid"}, L"agent--guid.log"},
        {{L"agent", L"\"--guid\"", L"G1"}, L"agent--guid.log"},
        {{L"agent", L"--agent_port=7030"}, L"agent--agent_port=7030.log"},
        // Separators and other signs of a path cannot reach the file name.
        {{L"agent", L"--server_uri=http://host:8080/x"}, L"agent--server_uri=http___host_8080_x.log"},
        {{L"agent", L"../../etc/passwd"}, L"agent.._.._etc_passwd.log"},
        // Nor can a secret.
        {{L"agent", L"--product_config=[communication]$ssl_key_password=Secret1"},
         L"agent--product_config=_communication__ssl_key_password=________.log"},
        {{L"agent", std::wstring(200, L'x')}, L"agent" + std::wstring(64, L'x') + L".log"},
    };
    for (const auto& c : cases) {
        const auto argv = Argv(c.args);
        EXPECT_EQ(logs + c.name, GetAgentLogFilePath(static_cast<int>(c.args.size()), argv.data()))
            << WideToUtf8(c.args.back());
    }
}

TEST(AgentStartupTest, ArgumentsAreLoggedWithSecretsMasked) {
    const std::vector<std::wstring> args = {L"agent", L"--guid=G1",
                                            L"--product_config=\"[communication]$ssl_key_password=pw$port=1\""};
    const auto argv = Argv(args);
    EXPECT_EQ(L"--guid=G1 --product_config=\"[communication]$ssl_key_password=********$port=1\" ",
              JoinArgumentsForLog(static_cast<int>(args.size()), argv.data()));
}

TEST(AgentStartupTest, ExitCodes) {
    const struct {
        int code;
        int exitCode;
    } cases[] = {{-1, 255}, {2, 2}, {255, 255}, {0, 1}, {256, 1}, {257, 1}, {300, 44}, {-2, 254}};
    for (const auto& c : cases) EXPECT_EQ(c.exitCode, ToProcessExitCode(c.code)) << c.code;
}

TEST(AgentStartupTest, ModuleVersionsAreLogged) {
    AgentTestEnvironment env;
    // Only one of the modules is present; the others are named as unreadable.
    CopyFileW(Utf8ToWide(AGENT_STARTUP_DRIVER), env.install + L"/agent");
    LogModuleVersions();
    const std::string log = env.LogText();
    EXPECT_NE(std::string::npos, log.find("Module " + WideToUtf8(env.install) + "/agent, version ")) << log;
    EXPECT_NE(std::string::npos, log.find("libcorlibw.so cannot be read")) << log;
}

// Runs the start-up test program as the agent would be run, in the test's
// installation.
class AgentStartupRun : public ::testing::Test {
protected:
    int Run(const std::wstring& arguments) { return RunProcess(Utf8ToWide(AGENT_STARTUP_DRIVER), arguments, -1); }
    std::wstring Ini() const { return env.data + L"/agent.ini"; }
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(WideToUtf8(env.data + L"/logs").c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            }
            ::closedir(dir);
        }
        return names;
    }
    std::string Log(const std::string& name) const { return ReadFileBytes(env.data + L"/logs/" + Utf8ToWide(name)); }

    AgentTestEnvironment env;
};

TEST_F(AgentStartupRun, OptionsWriteAgentIniAndExitZero) {
    ASSERT_EQ(0, Run(L"--agent_port=7030 --server_uri=http://127.0.0.1:7000 --guid=G1 --setpullmodeenable=false"));
    AgentConfig config(Ini());
    EXPECT_EQ(7030, config.GetPort());
    EXPECT_EQ(L"http://127.0.0.1:7000", config.find_value(L"communication", L"server_uri"));
    EXPECT_EQ(L"G1", config.GetGuid());
    EXPECT_EQ(L"false", config.find_value(L"general", L"pull_mode_enable"));
    struct stat st {};
    ASSERT_EQ(0, ::stat(WideToUtf8(Ini()).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);

    ASSERT_EQ(std::vector<std::string>{"agent--agent_port=7030.log"}, LogFiles());
    const std::string log = Log("agent--agent_port=7030.log");
    EXPECT_NE(std::string::npos,
              log.find("--agent_port=7030 --server_uri=http://127.0.0.1:7000 --guid=G1 --setpullmodeenable=false"))
        << log;
}

TEST_F(AgentStartupRun, UriAsFirstArgumentStillGivesALogFile) {
    ASSERT_EQ(0, Run(L"--server_uri=http://host:8080/x"));
    EXPECT_EQ(std::vector<std::string>{"agent--server_uri=http___host_8080_x.log"}, LogFiles());
    EXPECT_EQ(L"http://host:8080/x", AgentConfig(Ini()).find_value(L"communication", L"server_uri"));
}

TEST_F(AgentStartupRun, SecretsReachNeitherLogNorFileName) {
    ASSERT_EQ(0, Run(L"\"--product_config=\\\"[communication]$ssl_key_password=Secret123$port=7031\\\"\" --guid=G2"));
    const std::vector<std::string> logs = LogFiles();
    ASSERT_EQ(1u, logs.size());
    EXPECT_EQ(std::string::npos, logs[0].find("Secret123"));
    const std::string log = Log(logs[0]);
    EXPECT_EQ(std::string::npos, log.find("Secret123")) << log;
    EXPECT_NE(std::string::npos, log.find("ssl_key_password=********")) << log;
    EXPECT_EQ(std::string::npos, ReadFileBytes(Ini()).find("Secret123"));
    const AgentConfig config(Ini());
    EXPECT_EQ(L"Secret123", config.GetSslKeyPassword());
    EXPECT_EQ(7031, config.GetPort());
    EXPECT_EQ(L"G2", config.GetGuid());
}

TEST_F(AgentStartupRun, LogLevelOfAgentIniHolds) {
    WriteFileAtomic(Ini(), "[general]\nlog_level=error\n");
    ASSERT_EQ(0, Run(L"--guid=G3"));
    const std::string log = Log("agent--guid=G3.log");
    EXPECT_EQ(std::string::npos, log.find("--guid=G3")) << "the info line is below the level: " << log;
}

TEST_F(AgentStartupRun, MissingMessageFileEndsBeforeAnyLog) {
    RemoveFile(env.install + L"/agent_msg.kvr");
    EXPECT_EQ(ENOENT, Run(L"--guid=G1"));
    EXPECT_FALSE(DirExists(env.data + L"/logs"));
    EXPECT_FALSE(FileExists(Ini()));
}

TEST_F(AgentStartupRun, PluginCommandWithoutChannelFails) {
    EXPECT_EQ(255, Run(L"--load-plugin fixture /opt/fixture.so"));
    const std::string log = Log("agent--load-plugin.log");
    EXPECT_NE(std::string::npos, log.find("load-plugin\" cannot be sent")) << log;
}

}  // namespace
