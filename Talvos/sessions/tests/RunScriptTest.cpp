// scripts/run.sh over this build: an instance in a temporary directory, the
// server, the event manager and an agent started in the background on
// loopback and stopped again.

#include "ServerTestSupport.h"

#include "KvLoopback.h"

#include <gtest/gtest.h>

namespace {

using namespace sessiontest;

constexpr std::chrono::seconds kScriptLimit{120};

class RunScript : public ::testing::Test {
protected:
    RunScript() : m_base(FreeLoopbackPortPair()) {}
    ~RunScript() override {
        // Whatever the test left running goes.
        Run({"--stop"});
    }

    std::optional<int> Run(const std::vector<std::string>& arguments, const std::string& portBase = "") {
        std::vector<std::string> argv = {"/bin/bash", KV_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunToEnd(argv,
                        {"INSTANCE_DIR=" + Instance().string(),
                         "PORT_BASE=" + (portBase.empty() ? std::to_string(m_base) : portBase),
                         "BUILD_DIR=" KV_BUILD_DIR},
                        kScriptLimit);
    }
    // The same, with what the script writes to its standard error in errors.
    std::optional<int> Run(const std::vector<std::string>& arguments, std::string& errors) {
        const fs::path file = m_dir / "run.err";
        std::vector<std::string> argv = {"/bin/bash", "-c", "exec /bin/bash \"$0\" \"$@\" 2>\"" + file.string() + "\"",
                                         KV_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const std::optional<int> code = RunToEnd(argv,
                                                 {"INSTANCE_DIR=" + Instance().string(),
                                                  "PORT_BASE=" + std::to_string(m_base), "BUILD_DIR=" KV_BUILD_DIR},
                                                 kScriptLimit);
        errors = shelltest::ReadFile(file);
        return code;
    }
    fs::path Instance() const { return m_dir / "instance"; }
    std::string Log() const { return shelltest::ReadFile(Instance() / "data/logs/server.txt"); }

    TempDir m_dir;
    int m_base;
};

TEST_F(RunScript, StartsTheServerInTheBackgroundAndStopsIt) {
    ASSERT_NE(m_base, 0);
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();

    // The instance holds the registry file, the message file, the
    // configuration with loopback ports and the logs.
    EXPECT_NE(shelltest::ReadFile(Instance() / "registry.ini").find("ServerDataPath=" + (Instance() / "data").string()),
              std::string::npos);
    EXPECT_TRUE(fs::exists(Instance() / "server/messages.txt"));
    // The console's installation and data directories, and its settings
    // pointing at the instance.
    const std::string registry = shelltest::ReadFile(Instance() / "registry.ini");
    EXPECT_NE(registry.find("GUIPath=" + (Instance() / "console").string() + "\n"), std::string::npos) << registry;
    EXPECT_NE(registry.find("GUIDataPath=" + (Instance() / "console-data").string() + "\n"), std::string::npos)
        << registry;
    const std::string consoleSettings = shelltest::ReadFile(Instance() / "console-data/Talvo.ini");
    EXPECT_NE(consoleSettings.find("SyncPort=" + std::to_string(m_base) + "\n"), std::string::npos) << consoleSettings;
    EXPECT_NE(consoleSettings.find("AsyncPort=" + std::to_string(m_base + 1) + "\n"), std::string::npos);
    EXPECT_NE(consoleSettings.find("UseSSL=False\n"), std::string::npos);
    const std::string config = shelltest::ReadFile(Instance() / "data/vek.conf");
    EXPECT_NE(config.find("<Config Name=\"ip\">127.0.0.1</Config>"), std::string::npos) << config;
    EXPECT_NE(config.find("<Config Name=\"port\">" + std::to_string(m_base) + "</Config>"), std::string::npos)
        << config;
    EXPECT_NE(Log().find(";[1001]"), std::string::npos) << Log();

    // It answers on both ports as soon as the script returned.
    const std::string initServer2 =
        "<InitServer2><szUserName>a</szUserName><szUserPassword>b</szUserPassword></InitServer2>";
    EXPECT_NE(PostHttp(m_base, Envelope(initServer2)).find(";[7745]"), std::string::npos);
    EXPECT_NE(PostHttp(m_base + 1, Envelope("<Agent:ping/>")).find("<errorcode>12</errorcode>"), std::string::npos);

    // The event manager of the instance runs on the embedded database and
    // answers on PORT_BASE+5, where the server's configuration points.
    EXPECT_NE(config.find("http://127.0.0.1:" + std::to_string(m_base + 5)), std::string::npos) << config;
    const std::string versions =
        PostHttp(m_base + 5, Envelope("<Evhost:getVersionInfo xmlns:Evhost=\"urn:EnterpriseEvhost\"/>"));
    EXPECT_NE(versions.find("<componentName>evhost</componentName>"), std::string::npos) << versions;
    EXPECT_TRUE(fs::exists(Instance() / "evhost-data/ev_host.db"));

    // The agent of the instance answers on PORT_BASE+30; it asks the server
    // for its registration (which the server does not serve yet).
    const std::string version = PostHttp(m_base + 30, Envelope("<Agent:getInterfaceVersion/>"));
    EXPECT_NE(version.find("2100"), std::string::npos) << version;

    // A second start of the same instance is refused while it runs.
    EXPECT_EQ(Run({"--background", "--no-build"}), std::optional<int>(1));
    EXPECT_TRUE(CanConnect(m_base));

    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    EXPECT_FALSE(CanConnect(m_base));
    EXPECT_FALSE(CanConnect(m_base + 1));
    EXPECT_FALSE(CanConnect(m_base + 5));
    EXPECT_FALSE(CanConnect(m_base + 30));
    EXPECT_NE(Log().find(";[1002]"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(Instance() / "run/talvos.pid"));
    // Stopping again finds nothing to stop.
    EXPECT_EQ(Run({"--stop"}), std::optional<int>(0));
}

TEST_F(RunScript, AFailedStartStopsWhatItStartedAndNamesTheProgramAndPort) {
    ASSERT_NE(m_base, 0);
    // The agent's port is held by the test.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address = kvtest::LoopbackAddress(m_base + 30);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    std::string errors;
    EXPECT_EQ(Run({"--background", "--no-build"}, errors), std::optional<int>(1));
    ::close(holder);
    EXPECT_NE(errors.find("agent ended at start without serving port " + std::to_string(m_base + 30)),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("Cannot listen on 127.0.0.1 port " + std::to_string(m_base + 30)), std::string::npos)
        << errors;
    // The server and the event manager it had started are stopped again.
    EXPECT_FALSE(CanConnect(m_base));
    EXPECT_FALSE(CanConnect(m_base + 1));
    EXPECT_FALSE(CanConnect(m_base + 5));
}

TEST_F(RunScript, StopFindsTheProgramsOfTheInstanceWithoutTheirPidFiles) {
    ASSERT_NE(m_base, 0);
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    for (const char* name : {"talvos.pid", "evhost.pid", "agent.pid"}) fs::remove(Instance() / "run" / name);
    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    EXPECT_FALSE(CanConnect(m_base));
    EXPECT_FALSE(CanConnect(m_base + 5));
    EXPECT_FALSE(CanConnect(m_base + 30));
    EXPECT_NE(Log().find(";[1002]"), std::string::npos) << Log();
}

TEST_F(RunScript, RefusesBadArguments) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string portBase;
    };
    const Case cases[] = {
        {"an unknown option", {"--foreground"}, ""},
        {"a port base that is no number", {"--background", "--no-build"}, "70a0"},
        {"a port base too high for every port of the instance", {"--background", "--no-build"}, "65506"},
        {"a port base of 0", {"--background", "--no-build"}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.arguments, c.portBase), std::optional<int>(2));
        EXPECT_FALSE(fs::exists(Instance() / "run/talvos.pid"));
    }
}

}  // namespace
