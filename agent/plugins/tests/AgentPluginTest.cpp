#include "plugins/AgentPlugin.h"

#include "plugins/AgentCommands.h"
#include "plugins/tests/RecordingPluginHost.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/tests/AgentTestEnvironment.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/ModuleInfo.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class AgentPluginTest : public ::testing::Test {
protected:
    AgentPluginTest() : host(env.data + L"/agent.ini"), plugin("Dxr Agent", 3, host) {
        argsFile = env.root + L"/arguments";
    }

    // A stand-in program that writes its arguments, one per line, into the
    // arguments file.
    void StandIn(const std::wstring& path) const {
        CreateDir(CPathString(path).GetPath());
        const std::string file = WideToUtf8(argsFile);
        env.WriteScript(path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + file + ".tmp'\nmv '" + file +
                                  ".tmp' '" + file + "'\n");
    }
    // The arguments the stand-in received (it runs detached).
    std::vector<std::string> ReceivedArguments() const {
        for (int i = 0; i < 1000 && !FileExists(argsFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        if (!FileExists(argsFile)) return lines;
        const std::string text = ReadFileBytes(argsFile);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    static PluginCommand Command(const std::string& name, std::vector<PluginParameter> parameters = {}) {
        return PluginCommand{std::move(parameters), name};
    }

    AgentTestEnvironment env;
    RecordingPluginHost host;
    AgentPlugin plugin;
    std::wstring argsFile;
};

TEST_F(AgentPluginTest, IdentityAndStatus) {
    EXPECT_EQ(3, plugin.m_productId);
    EXPECT_EQ("Dxr Agent", plugin.m_productName);
    EXPECT_EQ(2610, plugin.getInterfaceVersion());
    EXPECT_EQ("ORLANI", plugin.getVendor());
    int32_t status = 0;
    plugin.getProductStatus(status);
    EXPECT_EQ(1, status);
    std::vector<PluginModuleStatus> modules;
    plugin.getModuleStatus(modules);
    EXPECT_EQ((std::vector<PluginModuleStatus>{{"Orlani Dxr Agent", 1, 1, ""}}), modules);
}

TEST_F(AgentPluginTest, VersionsOfTheAgentsFiles) {
    // The agent's program and the common library, both with version notes;
    // the SOAP library is missing here.
    CopyFileW(Utf8ToWide(FixturePlugin_FILE), env.install + L"/agent");
    CopyFileW(Utf8ToWide(CORLIBW_FILE), env.install + L"/libcorlibw.so");
    ModuleInfo stamped;
    GetModuleInfo(Utf8ToWide(CORLIBW_FILE), stamped);
    ASSERT_NE(L"-", stamped.version);
    const std::string version = WideToUtf8(stamped.version);

    std::vector<ProductRecord> versions;
    plugin.getProductVersionInfo(versions);
    EXPECT_EQ((std::vector<ProductRecord>{{3, "Orlani Dxr Agent", "agent", version, version, 0},
                                          {3, "Orlani Dxr Agent", "libcorlibw.so", version, version, 0},
                                          {3, "Orlani Dxr Agent", "libEnterpriseSoap.so", "-", "-", 0}}),
              versions);
    ProductRecord record;
    plugin.getProductVersions(record);
    EXPECT_EQ((ProductRecord{3, "Orlani Dxr Agent", "agent", version, version, 0}), record);
}

TEST_F(AgentPluginTest, LogFilesThatExist) {
    const std::wstring logs = env.data + L"/logs";
    CreateDir(logs);
    WriteFileAtomic(logs + L"/agent.log", "12345");
    std::vector<PluginLogFile> files;
    plugin.getAllLogFilesList(files);
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ("Agent Log-File", files[0].owner);
    EXPECT_EQ(WideToUtf8(logs + L"/agent.log"), files[0].name);
    EXPECT_EQ(5, files[0].size);
    EXPECT_GT(files[0].date, 0);

    WriteFileAtomic(logs + L"/kvupdate.log", "x");
    files.clear();
    plugin.getAllLogFilesList(files);
    ASSERT_EQ(2u, files.size());
    EXPECT_EQ("Agent Update Log-File", files[1].owner);
    EXPECT_EQ(WideToUtf8(logs + L"/kvupdate.log"), files[1].name);
}

TEST_F(AgentPluginTest, ConfigurationGoesToTheDataDirectorysAgentIni) {
    host.config.SetGuid(L"G1");
    host.config.SetValue(L"communication", L"ssl_key_password", L"keep-me");
    host.config.saveToFile();
    std::string fileAtRelaunch;
    host.onRelaunch = [&] { fileAtRelaunch = ReadFileBytes(env.data + L"/agent.ini"); };

    const PluginConfiguration configuration{{{"agent.general", {{"use_pull_mode", "true"}, {"display_name", "Lab 3"}}},
                                             {"communication", {{"ssl_key_password", "********"}, {"port", "7031"}}}},
                                            "Agent"};
    plugin.setProductConfig(configuration);

    EXPECT_EQ((std::vector<std::string>{"WaitForProductInstallation", "RelaunchAgent"}), host.Calls());
    EXPECT_FALSE(FileExists(env.install + L"/agent.ini")) << "the install directory's agent.ini is never read";
    const AgentConfig saved(env.data + L"/agent.ini");
    EXPECT_TRUE(saved.IsPullModeEnabled());
    EXPECT_EQ(L"Lab 3", saved.GetDisplayName());
    EXPECT_EQ(7031, saved.GetPort());
    EXPECT_EQ(L"G1", saved.GetGuid());
    EXPECT_EQ(L"keep-me", saved.GetSslKeyPassword());
    EXPECT_NE(std::string::npos, fileAtRelaunch.find("display_name=Lab 3")) << "saved before the restart";
    // The running agent holds the new values too, so its own saves keep them.
    EXPECT_EQ(L"Lab 3", host.config.GetDisplayName());
    EXPECT_TRUE(env.LogText().find(WideToUtf8(AgentMessage(1102) + AgentMessage(1002))) != std::string::npos);
}

TEST_F(AgentPluginTest, ConfigurationAnswerLeavesSecretsOut) {
    host.config.SetGuid(L"G1");
    host.config.SetValue(L"communication", L"ssl_key_password", L"pw");
    host.config.SetValue(L"communication", L"ssl_key_file", L"agent.pem");
    PluginConfiguration configuration;
    plugin.getProductConfig(configuration);
    EXPECT_EQ(
        (PluginConfiguration{{{"general", {{"guid", "G1"}}}, {"communication", {{"ssl_key_file", "agent.pem"}}}}, ""}),
        configuration);
}

TEST_F(AgentPluginTest, UpdaterCommandLine) {
    const UpdaterCommand command = MakeUpdaterCommand(L"http://mirror/a \"b\"\\");
    EXPECT_EQ(env.install + L"/kvupdate", command.program);
    const std::vector<std::wstring> expected = {L"--install-dir=" + env.install,
                                                L"--internet-srvs=http://mirror/a \"b\"\\",
                                                L"--log=" + env.data + L"/logs/kvupdate.log",
                                                L"--config=" + env.install + L"/update.conf", L"--depend"};
    EXPECT_EQ(expected, command.arguments);
    EXPECT_EQ(expected, SplitArguments(command.argumentText)) << WideToUtf8(command.argumentText);
}

TEST_F(AgentPluginTest, UpdateCommandRunsTheUpdaterWithTheConfiguredSource) {
    StandIn(env.install + L"/kvupdate");
    host.config.SetUpdateUri(L"http://mirror:8080");
    plugin.commandProduct(Command("update"));
    EXPECT_EQ((std::vector<std::string>{"--install-dir=" + WideToUtf8(env.install),
                                        "--internet-srvs=http://mirror:8080/upd",
                                        "--log=" + WideToUtf8(env.data) + "/logs/kvupdate.log",
                                        "--config=" + WideToUtf8(env.install) + "/update.conf", "--depend"}),
              ReceivedArguments());
}

TEST_F(AgentPluginTest, UpdateOperationRunsTheUpdaterWithTheGivenSource) {
    StandIn(env.install + L"/kvupdate");
    plugin.update("http://other\xC3\xA4");
    const auto arguments = ReceivedArguments();
    ASSERT_EQ(5u, arguments.size());
    EXPECT_EQ("--internet-srvs=http://other\xC3\xA4/upd", arguments[1]);
}

TEST_F(AgentPluginTest, OtherCommandNamesDoNothing) {
    for (const char* name : {"Update", "EXECUTE", "scan", ""}) plugin.commandProduct(Command(name));
    EXPECT_EQ(std::string::npos, env.LogText().find("kvupdate")) << env.LogText();
    EXPECT_TRUE(host.Calls().empty());
}

TEST_F(AgentPluginTest, ExecuteRunsTheCheckedProgram) {
    const struct {
        std::wstring program;  // where the stand-in lies
        std::string app;       // the command's "app" value
        std::vector<std::string> arguments;
        std::wstring checked;  // the path given to the signature check
    } cases[] = {
        // A bare name of the install directory.
        {env.install + L"/tool.sh",
         "tool.sh -x \"two words\" last",
         {"-x", "two words", "last"},
         env.install + L"/tool.sh"},
        // A quoted path with blanks.
        {env.root + L"/My Tools/run it.sh",
         "\"" + WideToUtf8(env.root) + "/My Tools/run it.sh\" a",
         {"a"},
         env.root + L"/My Tools/run it.sh"},
        {env.root + L"/plain.sh", WideToUtf8(env.root) + "/plain.sh", {}, env.root + L"/plain.sh"},
    };
    for (const auto& c : cases) {
        RemoveFile(argsFile, true);
        host.Clear();
        StandIn(c.program);
        plugin.commandProduct(Command("execute", {{"other", "x"}, {"app", c.app}}));
        EXPECT_EQ(c.arguments, ReceivedArguments()) << c.app;
        EXPECT_EQ(std::vector<std::string>{"VerifyFileSignature " + WideToUtf8(c.checked)}, host.Calls()) << c.app;
    }
}

TEST_F(AgentPluginTest, ExecuteRefusals) {
    StandIn(env.install + L"/tool.sh");
    host.signatureResult = 4;
    try {
        plugin.commandProduct(Command("execute", {{"app", "tool.sh"}}));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(AgentMessage(1083, {env.install + L"/tool.sh"}), e.text());
        EXPECT_EQ(-1, e.code());
    }
    for (const char* app : {"missing.sh --x", "", "   "}) {
        try {
            plugin.commandProduct(Command("execute", {{"app", app}}));
            ADD_FAILURE() << "no exception for " << app;
        } catch (const Exception& e) {
            std::wstring program = Utf8ToWide(app);
            program = program.substr(0, program.find(L' '));
            EXPECT_EQ(AgentMessage(1082, {program}), e.text()) << app;
        }
    }
    EXPECT_FALSE(FileExists(argsFile)) << "nothing ran";
}

TEST_F(AgentPluginTest, RemovalRunsTheAgentsSetupProgram) {
    const std::wstring programFiles = env.root + L"/Program Files";
    ::setenv("PROGRAMFILES", WideToUtf8(programFiles).c_str(), 1);
    StandIn(programFiles + L"/" + AGENT_SETUP_PROGRAM);
    plugin.uninstall(PluginConfiguration{});
    EXPECT_EQ(std::vector<std::string>{"/remove"}, ReceivedArguments());

    RemoveFile(argsFile, true);
    const std::wstring answers = env.install + L"/uninstallvekagent.iss";
    WriteFileAtomic(answers, "[answers]\n");
    plugin.uninstall(PluginConfiguration{});
    EXPECT_EQ((std::vector<std::string>{"/s", "/f1" + WideToUtf8(answers)}), ReceivedArguments());
    ::unsetenv("PROGRAMFILES");
}

}  // namespace
