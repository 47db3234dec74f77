// scripts/run.sh over this build: an instance in a temporary directory, the
// server, the event manager and an agent started in the background on
// loopback and stopped again.

#include "ConsoleTestSupport.h"
#include "ServerTestSupport.h"

#include "KvLoopback.h"
#include "soapruntime/SoapSsl.h"

#include "EnterpriseEvhost.h"
#include "Namespaces.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace sessiontest;
using consoletest::ClientTls;
using consoletest::ConsoleClient;
using consoletest::MakeSelfSignedCertificate;

constexpr std::chrono::seconds kScriptLimit{120};

class RunScript : public ::testing::Test {
protected:
    RunScript() : m_base(FreeLoopbackPortPair()) {}
    ~RunScript() override {
        // Whatever the test left running goes.
        Run({"--stop"});
    }

    std::optional<int> Run(const std::vector<std::string>& arguments, const std::string& portBase = "",
                           const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> argv = {"/bin/bash", KV_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> environment = {"INSTANCE_DIR=" + Instance().string(),
                                                "PORT_BASE=" + (portBase.empty() ? std::to_string(m_base) : portBase),
                                                "BUILD_DIR=" KV_BUILD_DIR};
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return RunToEnd(argv, environment, kScriptLimit);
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

    // The event manager restarts itself for a new configuration; the stop
    // below must still find it.
    {
        EnterpriseEvhost evhost(server_namespaces);
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(m_base + 5);
        evhost.endpoint = endpoint.c_str();
        std::vector<Parameter> parameters(1);
        parameters[0].name = "smtp_to";
        parameters[0].value = "admin@example.org";
        std::vector<Section> sections(1);
        sections[0].name = "evhost.general";
        sections[0].parameters = &parameters;
        Configuration configuration;
        configuration.sections = &sections;
        xsd__boolean set = false;
        ASSERT_EQ(evhost.setConfig(&configuration, set), SOAP_OK);
        EXPECT_TRUE(set);
        const fs::path evhostLog = Instance() / "evhost-data/logs/evhost.log";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            const std::string text = shelltest::ReadFile(evhostLog);
            const size_t restart = text.rfind("restarts itself");
            if (restart != std::string::npos && text.find("serves", restart) != std::string::npos &&
                CanConnect(m_base + 5))
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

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

// With --tls every link speaks TLS and verifies its peer against the
// instance's own authority: the agent registers with the server and the
// event manager, the server calls the agent back, a console logs in and reads
// an event through the server; a client that trusts another authority gets
// through no port.
TEST_F(RunScript, TlsOnEveryLinkWithTheInstancesAuthority) {
    ASSERT_NE(m_base, 0);
    // Without TLS the services stay on loopback.
    EXPECT_EQ(Run({"--background", "--no-build"}, "", {"BIND_ADDRESS=192.0.2.1"}), std::optional<int>(2));
    EXPECT_FALSE(CanConnect(m_base));

    ASSERT_EQ(Run({"--background", "--no-build", "--tls"}), std::optional<int>(0)) << Log();
    const fs::path ca = Instance() / "ca.pem";
    EXPECT_EQ(shelltest::FileMode(ca), 0600u);
    EXPECT_EQ(shelltest::FileMode(Instance() / "ca.key"), 0600u);

    const fs::path agentLog = Instance() / "agent-data/logs/agent.log";
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = shelltest::ReadFile(agentLog);
        return text.find("Server asks for the agent's interface version ... done.") != std::string::npos &&
               text.find("Registering with the event manager at https://127.0.0.1:" + std::to_string(m_base + 5) +
                         " ... done.") != std::string::npos;
    }, std::chrono::seconds(30))) << shelltest::ReadFile(agentLog);

    // An event for the agent's source, stored over TLS...
    {
        EnterpriseEvhost evhost(server_namespaces);
        const std::string endpoint = "https://127.0.0.1:" + std::to_string(m_base + 5);
        evhost.endpoint = endpoint.c_str();
        ASSERT_EQ(SetupSSLClient(evhost.soap, "", "", ca.string(), true, true), SOAP_OK);
        std::vector<RepEntEvent> events(1);
        events[0] = RepEntEvent{};
        events[0].msg = "stored over TLS";
        events[0].product_id = 3;
        events[0].product_name = "agent";
        events[0].actor_name = "test";
        events[0].issue_time = 1700000000;
        RepEntEventArray array;
        array.array = &events;
        xsd__uint source = 1001;
        struct empty out;
        ASSERT_EQ(evhost.sendReport(&source, &array, &out), SOAP_OK);
    }
    // ...is read by a console that verifies the server, through the server,
    // which verifies the event manager.
    {
        ConsoleClient console(m_base, ClientTls{true, ca.string()});
        const std::string password = shelltest::ReadFile(Instance() / "admin-password");
        ASSERT_EQ(console.Login(kAdminName, password.substr(0, password.find('\n'))), SOAP_OK) << console.FaultText();
        EventInfoArrayResponse answer;
        ASSERT_EQ(soap_call_Get_Evhost__noFilter(console.soap(), console.endpoint(), "", answer), SOAP_OK)
            << console.FaultText();
        bool found = false;
        if (answer.return_.array)
            for (const EventInfo& event : *answer.return_.array) found = found || event.ev.msg == "stored over TLS";
        EXPECT_TRUE(found);
    }

    // Every port answers a client that trusts the instance's authority (host
    // name checked), and no client that trusts another one.
    TempDir other;
    fs::path otherPem, otherCertificate;
    ASSERT_TRUE(MakeSelfSignedCertificate(other.path(), "", otherPem, otherCertificate));
    for (const int port : {m_base, m_base + 1, m_base + 5, m_base + 30}) {
        SCOPED_TRACE(port);
        const auto curl = [&](const fs::path& trusted) {
            return RunToEnd({"/usr/bin/curl", "-s", "-o", "/dev/null", "--max-time", "10", "--cacert", trusted.string(),
                             "-H", "Content-Type: text/xml", "--data-binary",
                             Envelope("<Test><ulValue>0</ulValue></Test>"),
                             "https://127.0.0.1:" + std::to_string(port) + "/"},
                            {}, std::chrono::seconds(30));
        };
        EXPECT_EQ(curl(ca), std::optional<int>(0));
        EXPECT_EQ(curl(otherCertificate), std::optional<int>(60));  // the peer's certificate is not trusted
    }
    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
}

}  // namespace
