#include "core/AgentCommandLine.h"

#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

class RecordingCommandClient : public IAgentCommandClient {
public:
    struct Sent {
        std::wstring command;
        std::vector<std::wstring> operands;
        int timeoutMs;
        bool operator==(const Sent&) const = default;
    };
    void SendCommand(const std::wstring& command, const std::vector<std::wstring>& operands, int timeoutMs) override {
        sent.push_back({command, operands, timeoutMs});
        if (failWith) throw Exception(L"the service refused", 5);
    }
    std::vector<Sent> sent;
    bool failWith = false;
};

class AgentCommandLineTest : public ::testing::Test {
protected:
    std::wstring Path() const { return env.data + L"/agent.ini"; }

    // Runs the options of args (the program name is added) on a fresh
    // configuration of agent.ini; returns whether it saved.
    bool Run(const std::vector<std::wstring>& args, IAgentCommandClient* client = nullptr) {
        std::vector<const wchar_t*> argv = {L"agent"};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        AgentConfig config(Path());
        return HandleAgentOptions(config, static_cast<int>(args.size() + 1), argv.data(), client);
    }

    AgentTestEnvironment env;
};

std::string Describe(const std::vector<std::wstring>& args) {
    std::string text;
    for (const auto& a : args) text += WideToUtf8(a) + " ";
    return text;
}

TEST_F(AgentCommandLineTest, OptionsWriteAgentIni) {
    const struct {
        std::vector<std::wstring> args;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    } cases[] = {
        {{L"--interface=10.0.0.5"}, L"communication", L"ip", L"10.0.0.5"},
        {{L"--agent_port=7030"}, L"communication", L"port", L"7030"},
        {{L"--AGENT_PORT=7031"}, L"communication", L"port", L"7031"},
        {{L"--agent_port=abc"}, L"communication", L"port", L"0"},
        {{L"--server_uri=http://127.0.0.1:7000"}, L"communication", L"server_uri", L"http://127.0.0.1:7000"},
        {{L"--server_uri=\"http://host:7000/x\""}, L"communication", L"server_uri", L"http://host:7000/x"},
        {{L"--evhost_uri=http://127.0.0.1:7005"}, L"communication", L"evhost_uri", L"http://127.0.0.1:7005"},
        {{L"--update_uri=http://mirror"}, L"communication", L"update_uri", L"http://mirror"},
        {{L"--display_name=Front desk"}, L"general", L"display_name", L"Front desk"},
        {{L"--network_name=WORKGROUP"}, L"general", L"network_name", L"WORKGROUP"},
        {{L"--guid=G1"}, L"general", L"guid", L"G1"},
        {{L"--setpullmodeenable=true"}, L"general", L"pull_mode_enable", L"true"},
        {{L"--setpullmodeenable=TRUE"}, L"general", L"pull_mode_enable", L"true"},
        {{L"--setpullmodeenable=yes"}, L"general", L"pull_mode_enable", L"false"},
        {{L"--setpullmodeenable=false"}, L"general", L"pull_mode_enable", L"false"},
        // A quoted run holding "=" stays one token and loses its quotes.
        {{L"--display_name=\"a=b\""}, L"general", L"display_name", L"a=b"},
        {{L"--product_config=\"[general]$log_level=debug\""}, L"general", L"log_level", L"debug"},
        {{L"--product_config=\"[soap]$ssl_use_clientauth=true\""},
         L"communication",
         L"ssl_client_auth_enable",
         L"true"},
    };
    for (const auto& c : cases) {
        RemoveFile(Path(), true);
        EXPECT_TRUE(Run(c.args)) << Describe(c.args);
        EXPECT_EQ(c.value, AgentConfig(Path()).find_value(c.section, c.key)) << Describe(c.args);
    }
}

TEST_F(AgentCommandLineTest, AllOptionsOfOneCallAreSavedTogether) {
    EXPECT_TRUE(
        Run({L"--agent_port=7030", L"--server_uri=http://127.0.0.1:7000", L"--guid=G1", L"--setpullmodeenable=false"}));
    AgentConfig config(Path());
    config.SetValue(L"communication", L"ssl_enable", L"false");
    EXPECT_EQ(7030, config.GetPort());
    EXPECT_EQ(L"http://127.0.0.1:7000", config.GetServerUri());
    EXPECT_EQ(L"G1", config.GetGuid());
    EXPECT_FALSE(config.IsPullModeEnabled());
}

TEST_F(AgentCommandLineTest, ArgumentsThatAreNoOptionChangeNothing) {
    const std::vector<std::vector<std::wstring>> cases = {
        {},
        {L"--guid="},
        {L"--unknown=1"},
        {L"--guid=a=b"},
        {L"--product_config=[general]$guid=G1"},
        {L"--install"},
        {L"guid"},
    };
    for (const auto& args : cases) {
        RemoveFile(Path(), true);
        EXPECT_FALSE(Run(args)) << Describe(args);
        EXPECT_FALSE(FileExists(Path())) << Describe(args);
    }
}

TEST_F(AgentCommandLineTest, ProductConfigSegments) {
    EXPECT_TRUE(Run({L"--product_config=\"[general]$display_name=A$[communication]$port=7030$x$=$key=a=b\""}));
    const AgentConfig config(Path());
    EXPECT_EQ(L"A", config.GetDisplayName());
    EXPECT_EQ(7030, config.GetPort());
    EXPECT_FALSE(config.has_key(L"communication", L"key"));

    // A key before any section has no place to go.
    RemoveFile(Path(), true);
    Run({L"--product_config=\"guid=G9\""});
    EXPECT_EQ(L"", AgentConfig(Path()).GetGuid());
}

TEST_F(AgentCommandLineTest, PluginCommandsGoToTheRunningService) {
    const struct {
        std::vector<std::wstring> args;
        std::vector<RecordingCommandClient::Sent> expected;
    } cases[] = {
        {{L"--install-plugin", L"\"Fixture\"", L"\"/opt/My Plugins/F.so\""},
         {{L"install-plugin", {L"fixture", L"/opt/My Plugins/F.so"}, 60000}}},
        {{L"--uninstall-plugin", L"Fixture"}, {{L"uninstall-plugin", {L"fixture"}, 60000}}},
        {{L"--remove-plugin", L"Fixture"}, {{L"uninstall-plugin", {L"fixture"}, 60000}}},
        {{L"--load-plugin", L"F", L"/opt/F.so"}, {{L"load-plugin", {L"f", L"/opt/F.so"}, 60000}}},
        {{L"--unload-plugin", L"F"}, {{L"unload-plugin", {L"f"}, 60000}}},
        {{L"--register-plugin", L"F", L"/opt/F.so"}, {{L"register-plugin", {L"f", L"/opt/F.so"}, 60000}}},
        {{L"--unregister-plugin", L"F"}, {{L"unregister-plugin", {L"f"}, 60000}}},
        {{L"--group", L"\"Sales Floor\""}, {{L"change-group", {L"sales floor"}, 60000}}},
        // Two commands in one call; a command consumes its operands.
        {{L"--unload-plugin", L"--group", L"--group", L"G"},
         {{L"unload-plugin", {L"--group"}, 60000}, {L"change-group", {L"g"}, 60000}}},
        // Too few operands, or a command written otherwise: ignored.
        {{L"--install-plugin", L"F"}, {}},
        {{L"--Load-Plugin", L"F", L"/opt/F.so"}, {}},
    };
    for (const auto& c : cases) {
        RecordingCommandClient client;
        EXPECT_FALSE(Run(c.args, &client)) << Describe(c.args);
        EXPECT_EQ(c.expected, client.sent) << Describe(c.args);
    }
}

TEST_F(AgentCommandLineTest, FailedCommandKeepsTheOptionsBeforeIt) {
    RecordingCommandClient client;
    client.failWith = true;
    try {
        Run({L"--guid=G1", L"--load-plugin", L"f", L"/opt/f.so", L"--agent_port=7030"}, &client);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(5, e.code());
    }
    const AgentConfig config(Path());
    EXPECT_EQ(L"G1", config.GetGuid());
    EXPECT_EQ(0, config.GetPort());
}

TEST_F(AgentCommandLineTest, CommandWithoutCommandChannelFailsClearly) {
    try {
        Run({L"--unload-plugin", L"f"});
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(-1, e.code());
        EXPECT_NE(std::wstring::npos, e.text().find(L"unload-plugin"));
        EXPECT_NE(std::wstring::npos, e.text().find(L"not available"));
    }
}

}  // namespace
