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

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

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
    std::string AgentIni() const { return shelltest::ReadFile(Instance() / "agent-data/agent.ini"); }
    // A value of agent.ini ("" without the key).
    std::string AgentValue(const std::string& key) const {
        std::smatch match;
        const std::string text = AgentIni();
        return std::regex_search(text, match, std::regex("(^|\n)" + key + "=([^\n]*)")) ? match[2].str() : "";
    }
    std::string AdminPassword() const {
        const std::string password = shelltest::ReadFile(Instance() / "admin-password");
        return password.substr(0, password.find('\n'));
    }
    // The node log of a computer.
    std::string ComputerLog(uint32_t id) const {
        char name[32];
        std::snprintf(name, sizeof name, "KV%08x.log", id);
        std::string text;
        for (const auto& entry : fs::directory_iterator(Instance() / "data"))
            if (fs::exists(entry.path() / "logs" / name)) text += shelltest::ReadFile(entry.path() / "logs" / name);
        return text;
    }
    // How many configurations the server has sent to the computer's agent
    // (one at its first registration, then one per push).
    size_t SentConfigurations(uint32_t id) const {
        const std::string log = ComputerLog(id);
        size_t n = 0;
        for (size_t at = log.find(";[1509]"); at != std::string::npos; at = log.find(";[1509]", at + 1)) ++n;
        return n;
    }
    // The log of the agent's last restart for a new configuration (each
    // restart writes it anew).
    std::string AgentRestarts() const { return shelltest::ReadFile(Instance() / "agent-data/logs/agent--restart.log"); }
    // Whether the agent restarted since its restart log read as before, and
    // answers again.
    bool RestartedSince(const std::string& before) const {
        const std::string log = AgentRestarts();
        return log != before && log.find("service was restarted") != std::string::npos && CanConnect(m_base + 30);
    }
    // Sets the log level in the agent's configuration of the computer and
    // pushes that configuration (the job runs on its own).
    static void PushAgentLogLevel(ConsoleClient& console, unsigned int computer, const std::string& logLevel) {
        const std::string xml =
            "<Config><Config Name=\"general\"><Config Name=\"log_level\">" + logLevel + "</Config></Config></Config>";
        CSoapDynamicByteArray data{};
        data.pchData = reinterpret_cast<unsigned char*>(const_cast<char*>(xml.data()));
        data.__sizepchData = static_cast<int>(xml.size());
        unsigned int error = 99;
        ASSERT_EQ(soap_call_SetNodesConfigData(console.soap(), console.endpoint(), "",
                                               std::vector<unsigned int>{computer}, 3, data, error),
                  SOAP_OK)
            << console.FaultText();
        EXPECT_EQ(error, 0u);
        std::vector<unsigned int> ids{computer};
        CSoapNodeIDs nodes{};
        nodes.pulNodeIDs = ids.data();
        nodes.__sizepulNodeIDs = 1;
        error = 99;
        ASSERT_EQ(soap_call_UpdateComputerConfig(console.soap(), console.endpoint(), "", nodes, 3, error), SOAP_OK)
            << console.FaultText();
        EXPECT_EQ(error, 0u);
    }
    // Whether the process runs (a process that ended but was not yet
    // collected by its parent does not).
    static bool Runs(int pid) {
        const std::string stat = shelltest::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t name = stat.rfind(')');
        return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
    }
    // Whether any process runs with the instance's registry file.
    bool AnyProcessOfTheInstance() const {
        const std::string mark = "ORLANI_REGISTRY=" + (Instance() / "registry.ini").string();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string environment = shelltest::ReadFile(entry.path() / "environ");
            for (size_t at = 0; at < environment.size();) {
                const size_t end = environment.find('\0', at);
                if (environment.compare(at, (end == std::string::npos ? environment.size() : end) - at, mark) == 0)
                    return true;
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
        return false;
    }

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
    // The software repository's folder, private to the server: a fresh
    // instance holds the agent's own package and nothing else.
    const fs::path software = Instance() / "data/Software";
    ASSERT_TRUE(fs::is_directory(software));
    EXPECT_EQ(fs::status(software).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(software))
        EXPECT_TRUE(entry.path().filename() == "Software.ini" || entry.path().filename() == "3") << entry.path();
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
    EXPECT_NE(consoleSettings.find("ServerName=127.0.0.1\n"), std::string::npos);
    // The local information page beside the catalogue.
    EXPECT_TRUE(fs::exists(Instance() / "console/talvo-info.html"));
    EXPECT_TRUE(fs::exists(Instance() / "console/talvo-messages.txt"));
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

// What a new user tries first: a configuration pushed to the instance's
// agent arrives in agent.ini; the agent restarts itself for it and --stop
// still finds it; pushed while the agent is stopped, the configuration waits
// as the computer's pending operation, which the agent is handed when it asks.
TEST_F(RunScript, APushedConfigurationReachesTheAgentOrWaitsForIt) {
    ASSERT_NE(m_base, 0);
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    const std::string vekId = AgentValue("vek_id");
    const std::string guid = AgentValue("guid");
    ASSERT_FALSE(vekId.empty()) << AgentIni();
    ASSERT_FALSE(guid.empty()) << AgentIni();
    unsigned int computer = static_cast<unsigned int>(std::stoul(vekId));

    ConsoleClient console(m_base);
    ASSERT_EQ(console.Login(kAdminName, AdminPassword()), SOAP_OK) << console.FaultText();
    const auto push = [&](const std::string& logLevel) { PushAgentLogLevel(console, computer, logLevel); };
    const auto pending = [&]() {
        CSoapServerPendingOpDatasResponse reply;
        EXPECT_EQ(soap_call_GetAllPendingOps(console.soap(), console.endpoint(), "", computer, reply), SOAP_OK)
            << console.FaultText();
        std::vector<CSoapServerPendingOpData> records;
        if (reply.return_.array) records = *reply.return_.array;
        console.Clean();
        return records;
    };

    // The push names the log level, not the agent's port or TLS switch:
    // the agent keeps them.
    ASSERT_EQ(AgentValue("port"), std::to_string(m_base + 30)) << AgentIni();
    const size_t sent = SentConfigurations(computer);
    const std::string restarts = AgentRestarts();
    push("debug");
    EXPECT_TRUE(WaitFor([&] { return SentConfigurations(computer) > sent; }, std::chrono::seconds(60)))
        << ComputerLog(computer);
    EXPECT_EQ(AgentValue("log_level"), "debug") << AgentIni();
    EXPECT_EQ(AgentValue("port"), std::to_string(m_base + 30)) << AgentIni();
    EXPECT_EQ(AgentValue("server_uri"), "http://127.0.0.1:" + std::to_string(m_base)) << AgentIni();
    EXPECT_EQ(AgentValue("ssl_enable"), "false") << AgentIni();
    // The root's agent settings of the instance, in the names the agent
    // takes them under.
    EXPECT_EQ(AgentValue("registration_delay"), "1") << AgentIni();
    EXPECT_EQ(AgentValue("pull_mode_enable"), "false") << AgentIni();
    EXPECT_TRUE(pending().empty());

    // The agent restarts itself for its new configuration; then it is
    // stopped, and the next push waits for it.
    const fs::path restartLog = Instance() / "agent-data/logs/agent--restart.log";
    ASSERT_TRUE(WaitFor([&] { return RestartedSince(restarts); }, std::chrono::seconds(60)))
        << shelltest::ReadFile(restartLog);
    ASSERT_EQ(RunToEnd({(Instance() / "agent/agent").string(), "--stop"},
                       {"ORLANI_REGISTRY=" + (Instance() / "registry.ini").string()}, kScriptLimit),
              std::optional<int>(0));
    ASSERT_TRUE(WaitFor([&] { return !CanConnect(m_base + 30); }, std::chrono::seconds(30)));
    push("info");
    std::vector<CSoapServerPendingOpData> records;
    ASSERT_TRUE(WaitFor([&] { return !(records = pending()).empty(); }, std::chrono::seconds(60)))
        << ComputerLog(computer);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].mulPendingOpID, 1u);
    EXPECT_EQ(records[0].mulProductID, 3u);
    EXPECT_EQ(records[0].mulNodeID, computer);
    // The computer's network name is the address the agent listens on.
    EXPECT_EQ(records[0].mcComputerName, "127.0.0.1");

    // The agent is handed the operation with its configuration when it asks.
    const std::string request = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                " xmlns:Server=\"urn:EnterpriseServer\"><SOAP-ENV:Header><userData>" +
                                guid +
                                "</userData></SOAP-ENV:Header><SOAP-ENV:Body><Server:getNextPendingOp><agentid>" +
                                vekId + "</agentid></Server:getNextPendingOp></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::string next = PostHttp(m_base, request);
    EXPECT_NE(next.find("<pendingOpID>1</pendingOpID><type>ePendingOpConfig</type><productid>3</productid>"),
              std::string::npos)
        << next;
    EXPECT_NE(next.find("<name>log_level</name><label>log_level</label><value>info</value>"), std::string::npos)
        << next;
    // With the root's agent settings of the instance.
    EXPECT_NE(next.find("<name>server_uri</name><label>server_uri</label><value>http://127.0.0.1:" +
                        std::to_string(m_base) + "</value>"),
              std::string::npos)
        << next;
    EXPECT_NE(next.find("<name>registration_delay</name><label>registration_delay</label><value>1</value>"),
              std::string::npos)
        << next;

    struct empty out;
    ASSERT_EQ(soap_call_SaveNodeDB(console.soap(), console.endpoint(), "", &out), SOAP_OK) << console.FaultText();
    const std::string nodes = shelltest::ReadFile(Instance() / "data/Nodes.xml");
    EXPECT_TRUE(std::regex_search(nodes, std::regex("<Config Name=\"PendingOps\">\\s*<Config Name=\"PendingOp\">Config"
                                                    "\\s*<Config Name=\"Created\">[0-9]+</Config>\\s*"
                                                    "<Config Name=\"ID\">1</Config>\\s*"
                                                    "<Config Name=\"ProductID\">3</Config>")))
        << nodes;
    EXPECT_NE(nodes.find("<Config Name=\"NetName\">127.0.0.1</Config>"), std::string::npos) << nodes;
    console.Disconnect();

    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    EXPECT_FALSE(AnyProcessOfTheInstance());

    // Started again, the agent registers and is given the configuration
    // that waited for it (it restarts itself for it during the start); its
    // computer keeps the agent's address.
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    EXPECT_TRUE(WaitFor([&] { return AgentValue("log_level") == "info"; }, std::chrono::seconds(60)))
        << AgentIni() << ComputerLog(computer);
    ConsoleClient again(m_base);
    ASSERT_EQ(again.Login(kAdminName, AdminPassword()), SOAP_OK) << again.FaultText();
    CSoapServerPendingOpDatasResponse reply;
    ASSERT_EQ(soap_call_GetAllPendingOps(again.soap(), again.endpoint(), "", computer, reply), SOAP_OK)
        << again.FaultText();
    EXPECT_TRUE(!reply.return_.array || reply.return_.array->empty());
    again.Clean();
    ASSERT_EQ(soap_call_SaveNodeDB(again.soap(), again.endpoint(), "", &out), SOAP_OK) << again.FaultText();
    EXPECT_NE(shelltest::ReadFile(Instance() / "data/Nodes.xml").find("<Config Name=\"NetName\">127.0.0.1</Config>"),
              std::string::npos);
    again.Disconnect();
    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    EXPECT_FALSE(AnyProcessOfTheInstance());
}

// The repository's index as text: UTF-16LE after its mark, CR dropped.
std::string IndexText(const fs::path& file) {
    const std::string bytes = shelltest::ReadFile(file);
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        if (bytes[i] != '\r' || bytes[i + 1] != 0) text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The instance's repository holds the agent's own package with this build's
// GUI plug-in: added after the packages there, once, its plug-in renewed on
// every start; the server answers the agent's defaults from it.
TEST_F(RunScript, TheRepositoryHoldsTheAgentsPackage) {
    ASSERT_NE(m_base, 0);
    const fs::path software = Instance() / "data/Software";
    const fs::path index = software / "Software.ini";
    const fs::path plugin = software / "3/libAgentSetupPlug.so";
    const std::string built = shelltest::ReadFile(KV_BUILD_DIR "/bin/libAgentSetupPlug.so");
    ASSERT_FALSE(built.empty());
    // A package the instance holds already (as the server writes its index).
    fs::create_directories(software);
    {
        const std::string other = "[Software0]\r\nName=Other\r\nID=9\r\nMaxCount=1\r\nWithInstaller=True\r\n"
                                  "TemplateFile=\r\nStatic=False\r\n";
        std::string bytes = "\xff\xfe";
        for (char c : other) bytes += std::string{c, '\0'};
        std::ofstream(index, std::ios::binary) << bytes;
    }
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start, with a changed plug-in file");
        ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
        const std::string text = IndexText(index);
        EXPECT_NE(text.find("]\nName=Other\nID=9\n"), std::string::npos) << text;
        EXPECT_NE(text.find("]\nName=Orlani Dxr Agent\nID=3\n"), std::string::npos) << text;
        EXPECT_EQ(Count(text, "\nID=3\n"), 1u) << text;
        EXPECT_EQ(Count(text, "[Software"), 2u) << text;
        EXPECT_NE(text.find("GuiPlugin=libAgentSetupPlug.so\n"), std::string::npos) << text;
        EXPECT_TRUE(shelltest::ReadFile(plugin) == built);

        // The server answers the agent's defaults, the root's parent data;
        // the root's own data holds them with the instance's addresses and
        // registration delay.
        ConsoleClient console(m_base);
        ASSERT_EQ(console.Login(kAdminName, AdminPassword()), SOAP_OK) << console.FaultText();
        CCompleteConfigData data{};
        ASSERT_EQ(soap_call_GetNodeConfigData(console.soap(), console.endpoint(), "", 0, 3, data), SOAP_OK)
            << console.FaultText();
        ASSERT_NE(data.mpcInheritableData, nullptr);
        const auto text_of = [](const CSoapDynamicByteArray& bytes) {
            return bytes.pchData ? std::string(reinterpret_cast<const char*>(bytes.pchData),
                                               static_cast<size_t>(bytes.__sizepchData))
                                 : std::string();
        };
        const std::string defaults = text_of(data.mpcInheritableData->mcParentCompleteData);
        const std::string root = text_of(data.mpcInheritableData->mcCompleteData);
        const struct {
            const std::string& tree;
            std::string key;
        } expected[] = {
            {defaults, "<Config Name=\"registration_delay\">30</Config>"},
            {defaults, "<Config Name=\"events_commit_interval\">60</Config>"},
            {defaults, "<Config Name=\"ssl_server_auth_cn_check_enable\">true</Config>"},
            {root, "<Config Name=\"registration_delay\">1</Config>"},
            {root, "<Config Name=\"drop_events\">1</Config>"},
            {root, "<Config Name=\"server_uri\">http://127.0.0.1:" + std::to_string(m_base) + "</Config>"},
            {root, "<Config Name=\"evhost_uri\">http://127.0.0.1:" + std::to_string(m_base + 5) + "</Config>"},
        };
        for (const auto& e : expected) EXPECT_NE(e.tree.find(e.key), std::string::npos) << e.key << "\n" << e.tree;
        console.Disconnect();
        ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
        std::ofstream(plugin, std::ios::binary | std::ios::trunc) << "an older plug-in";
    }

    // A package of id 3 imported from elsewhere (it has an installer) stays.
    {
        const std::string own = "[Software0]\r\nName=Agent of the maker\r\nID=3\r\nMaxCount=1\r\nWithInstaller=True\r\n"
                                "TemplateFile=\r\nInstaller=setup.zip\r\nGuiPlugin=libAgentSetupPlug.so\r\n"
                                "Static=False\r\nFile0=setup.zip\r\nFile1=libAgentSetupPlug.so\r\n";
        std::string bytes = "\xff\xfe";
        for (char c : own) bytes += std::string{c, '\0'};
        std::ofstream(index, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::ofstream(plugin, std::ios::binary | std::ios::trunc) << built;
    std::ofstream(software / "3/setup.zip", std::ios::binary) << "setup";
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    const std::string text = IndexText(index);
    EXPECT_EQ(Count(text, "[Software"), 1u) << text;
    EXPECT_NE(text.find("Name=Agent of the maker\n"), std::string::npos) << text;
    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
}

// An agent that restarted itself runs under a pid its pid file does not
// name: --stop finds it by the instance's registry file, and leaves the
// program of another instance under the old pid alone.
TEST_F(RunScript, StopFindsAnAgentThatRestartedItself) {
    ASSERT_NE(m_base, 0);
    ASSERT_EQ(Run({"--background", "--no-build"}), std::optional<int>(0)) << Log();
    ConsoleClient console(m_base);
    ASSERT_EQ(console.Login(kAdminName, AdminPassword()), SOAP_OK) << console.FaultText();
    const std::string firstAgent = shelltest::ReadFile(Instance() / "run/agent.pid");
    std::vector<unsigned int> ids{static_cast<unsigned int>(std::stoul(AgentValue("vek_id")))};
    CSoapNodeIDs nodes{};
    nodes.pulNodeIDs = ids.data();
    nodes.__sizepulNodeIDs = 1;
    unsigned int error = 99;
    // The root's agent settings alone are pushed: the agent saves them and
    // restarts.
    const std::string restarts = AgentRestarts();
    ASSERT_EQ(soap_call_UpdateComputerConfig(console.soap(), console.endpoint(), "", nodes, 3, error), SOAP_OK)
        << console.FaultText();
    console.Disconnect();
    const fs::path restartLog = Instance() / "agent-data/logs/agent--restart.log";
    ASSERT_TRUE(WaitFor([&] { return RestartedSince(restarts); }, std::chrono::seconds(60)))
        << shelltest::ReadFile(restartLog);
    EXPECT_FALSE(Runs(std::stoi(firstAgent)));

    // The old pid now names a program "agent" of somebody else.
    const fs::path other = m_dir / "other" / "agent";
    fs::create_directories(other.parent_path());
    fs::copy_file("/bin/sleep", other);
    fs::permissions(other, fs::perms::owner_all);
    pid_t stranger = -1;
    const char* argv[] = {other.c_str(), "600", nullptr};
    ASSERT_EQ(::posix_spawn(&stranger, other.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::read_symlink("/proc/" + std::to_string(stranger) + "/exe") == other; },
                        std::chrono::seconds(10)));
    std::ofstream(Instance() / "run/agent.pid", std::ios::trunc) << stranger << "\n";

    ASSERT_EQ(Run({"--stop"}), std::optional<int>(0));
    EXPECT_FALSE(CanConnect(m_base + 30));
    EXPECT_FALSE(AnyProcessOfTheInstance());
    int status = 0;
    EXPECT_EQ(::waitpid(stranger, &status, WNOHANG), 0) << "the other program was stopped";
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, &status, 0);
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
    // The console speaks TLS to the instance and trusts its authority.
    const std::string consoleSettings = shelltest::ReadFile(Instance() / "console-data/Talvo.ini");
    EXPECT_NE(consoleSettings.find("UseSSL=True\n"), std::string::npos) << consoleSettings;
    EXPECT_EQ(consoleSettings.find("UseSSL=False"), std::string::npos) << consoleSettings;
    EXPECT_EQ(shelltest::ReadFile(Instance() / "console-data/cacert.pem"), shelltest::ReadFile(ca));
    EXPECT_EQ(shelltest::FileMode(Instance() / "console-data/cacert.pem"), 0600u);

    const fs::path agentLog = Instance() / "agent-data/logs/agent.log";
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = shelltest::ReadFile(agentLog);
            return text.find("Server asks for the agent's interface version ... done.") != std::string::npos &&
                   text.find("Registering with the event manager at https://127.0.0.1:" + std::to_string(m_base + 5) +
                             " ... done.") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << shelltest::ReadFile(agentLog);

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

        // A configuration pushed over TLS reaches the agent at the address
        // its certificate names, and keeps the agent's TLS settings.
        console.Clean();
        const unsigned int computer = static_cast<unsigned int>(std::stoul(AgentValue("vek_id")));
        const size_t sent = SentConfigurations(computer);
        const std::string restarts = AgentRestarts();
        PushAgentLogLevel(console, computer, "debug");
        EXPECT_TRUE(WaitFor([&] { return SentConfigurations(computer) > sent; }, std::chrono::seconds(60)))
            << ComputerLog(computer);
        EXPECT_EQ(AgentValue("log_level"), "debug") << AgentIni();
        EXPECT_EQ(AgentValue("ssl_enable"), "true") << AgentIni();
        EXPECT_EQ(AgentValue("ssl_server_auth_ca_file"), ca.string()) << AgentIni();
        EXPECT_FALSE(AgentValue("ssl_key_password").empty()) << AgentIni();
        console.Disconnect();
        // The agent restarts itself for the new configuration.
        const fs::path restartLog = Instance() / "agent-data/logs/agent--restart.log";
        EXPECT_TRUE(WaitFor([&] { return RestartedSince(restarts); }, std::chrono::seconds(60)))
            << shelltest::ReadFile(restartLog);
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
