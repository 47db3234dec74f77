// The server's client of one agent: its URL and time-outs from the server
// configuration, and its operations against the real agent program (with a
// relay that shows what went over the wire), plus the agent doubles for a
// slow agent, a renamed reply element and an attachment cut short.

#include "peers/CClientServiceConnection.h"
#include "peers/CAgentConnectionFactory.h"

#include "CAgentDouble.h"
#include "CAgentTestInstance.h"
#include "CTestTempDir.h"
#include "KvCertificate.h"
#include "KvTcpRelay.h"

#include "nodes/CComputerNode.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/CLogFileRecord.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/ServerTaskRecords.h"

#include "ConfigurationRecords.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CKvLoggerConfiguration.h"
#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <stdsoap2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A server configuration in memory.
class ServerConfig {
public:
    ServerConfig() : config(dir.WPath("vek.conf")) {}
    void Set(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
        config.manual_set(section, key, value);
    }
    CTestTempDir dir{"peers-config"};
    CServerServiceConfig config;
};

// The message texts that the exceptions of these tests carry.
class ExceptionMessages {
public:
    ExceptionMessages() : m_old(GetExceptionLocalizer()) {
        m_table.AddMessage(7115, L"File %1 cannot be opened.");
        SetExceptionLocalizer(&m_table);
    }
    ~ExceptionMessages() { SetExceptionLocalizer(m_old); }

private:
    CKvLocalizer m_table;
    CKvLocalizer* m_old;
};

const std::wstring kAgentName = GetComponentDisplayName(KV_COMPONENT_AGENT);

// Runs the call; the CKvLocalizedException it threw, if any.
std::optional<CKvLocalizedException> Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (const CKvLocalizedException& e) {
        return e;
    }
    return std::nullopt;
}

std::string ReadFile(const std::wstring& path) { return kvtest::ReadTextFile(WideToUtf8(path)); }

// ---- URL and time-outs -------------------------------------------------------------

TEST(ClientServiceConnectionTest, UrlFollowsUseSslAndPort) {
    struct Case {
        const wchar_t* useSsl;  // null: absent
        uint32_t port;
        const char* url;
    } cases[] = {
        {L"TRUE", 0, "https://agent-host"}, {L"TRUE", 7030, "https://agent-host:7030"},
        {L"1", 0, "https://agent-host"},    {L"1", 7030, "https://agent-host:7030"},
        {L"yes", 0, "http://agent-host"},   {L"yes", 7030, "http://agent-host:7030"},
        {nullptr, 0, "http://agent-host"},  {nullptr, 7030, "http://agent-host:7030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.useSsl ? WideToUtf8(c.useSsl) : "absent") + " " + std::to_string(c.port));
        ServerConfig server;
        if (c.useSsl) server.Set(L"soap", L"use_ssl", c.useSsl);
        CClientServiceConnection connection(server.config, L"agent-host", c.port, L"guid");
        EXPECT_EQ(c.url, connection.GetEndpoint());
    }
    EXPECT_EQ(L"http://h:65535", CUrlFormatter(true, L"h", 65535).Format());
    EXPECT_EQ(L"https://h", CUrlFormatter(false, L"h", 0).Format());
}

TEST(ClientServiceConnectionTest, UrlIsCutAt259Characters) {
    ServerConfig server;
    const std::wstring host(300, L'a');
    CClientServiceConnection connection(server.config, host, 7030, L"guid");
    ASSERT_EQ(259u, connection.GetEndpoint().size());
    EXPECT_EQ("http://" + std::string(252, 'a'), connection.GetEndpoint());
}

TEST(ClientServiceConnectionTest, TimeoutsAreMultiplesOfTheAgentDefault) {
    struct Case {
        const wchar_t* agentDefault;  // null: absent
        const wchar_t* connect;       // null: absent
        int32_t n;
        bool keepConnect;
        int receive, send, connectTimeout;
    } cases[] = {
        {nullptr, nullptr, -1, true, 5, 5, 10},   {L"0", nullptr, -1, true, 5, 5, 10},
        {nullptr, nullptr, -5, true, 25, 25, 10}, {L"0", L"0", -5, true, 25, 25, 10},
        {L"7", L"3", -2, true, 14, 14, 3},        {nullptr, nullptr, 2, false, 2, 2, 2},
        {L"7", L"3", 180, true, 180, 180, 3},     {L"-4", L"-9", -1, true, 5, 5, 10},
        {L"abc", L"x", -8, true, 40, 40, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + (c.agentDefault ? " " + WideToUtf8(c.agentDefault) : ""));
        ServerConfig server;
        if (c.agentDefault) server.Set(L"server.communication", L"agentdefaulttimeout", c.agentDefault);
        if (c.connect) server.Set(L"communication", L"connect_timeout", c.connect);
        CClientServiceConnection connection(server.config, L"127.0.0.1", 1, L"guid");
        connection.SetTimeouts(c.n, c.keepConnect);
        EXPECT_EQ(c.receive, connection.GetSoap()->recv_timeout);
        EXPECT_EQ(c.send, connection.GetSoap()->send_timeout);
        EXPECT_EQ(c.connectTimeout, connection.GetSoap()->connect_timeout);
    }
}

// ---- against the real agent --------------------------------------------------------

constexpr char kGuid[] = "4f3c2a1e-8d7b-4c6a-9e5f-0a1b2c3d4e5f";
constexpr uint32_t kFixtureProduct = 101;

// One agent for the cases below (it takes a second to start).
class RealAgentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_agent = new CAgentTestInstance(kGuid);
        s_agent->AddFixturePlugin();
        ASSERT_TRUE(s_agent->Start());
    }
    static void TearDownTestSuite() {
        delete s_agent;
        s_agent = nullptr;
    }
    void SetUp() override {
        if (!s_agent || !s_agent->Runs()) GTEST_SKIP() << "the agent did not start";
        relay = std::make_unique<kvtest::CTcpRelay>(s_agent->Port());
    }

    // A connection to the agent through the relay.
    std::unique_ptr<CClientServiceConnection> Connect(const std::wstring& guid = Utf8ToWide(kGuid)) {
        return std::make_unique<CClientServiceConnection>(server.config, L"127.0.0.1", relay->Port(), guid);
    }
    std::string RelayEndpoint() const { return "http://127.0.0.1:" + std::to_string(relay->Port()); }

    static CAgentTestInstance* s_agent;
    ServerConfig server;
    std::unique_ptr<kvtest::CTcpRelay> relay;
    ExceptionMessages messages;
};

CAgentTestInstance* RealAgentTest::s_agent = nullptr;

TEST_F(RealAgentTest, EveryOperationCarriesTheGuidAndAnEmptySoapAction) {
    auto connection = Connect();
    // The agent has not registered with a server: its id is 0.
    EXPECT_TRUE(connection->GetInterfaceVersion());
    EXPECT_TRUE(connection->IsAlive(0));
    EXPECT_FALSE(connection->IsAlive(4711));

    std::wstring osName;
    uint32_t osId = 0;
    EXPECT_TRUE(connection->GetOSVersionInfo(osName, osId));
    EXPECT_FALSE(osName.empty());

    std::vector<BasicProductRecord> products;
    EXPECT_TRUE(connection->ListInstalledProducts(products));

    std::vector<NodeVersionInfo> versions;
    EXPECT_TRUE(connection->GetProductVersionInfo(kFixtureProduct, versions));
    ASSERT_EQ(2u, versions.size());
    EXPECT_EQ(L"fixture-main.so", versions[0].component);
    EXPECT_EQ(L"1.2.3.4", versions[0].version);
    std::vector<NodeVersionInfo> all{{L"kept", L"0", L"", 1}};
    EXPECT_TRUE(connection->GetProductVersions(all));
    EXPECT_GT(all.size(), 1u);
    EXPECT_EQ(L"kept", all[0].component);

    std::vector<CLogFileRecord> logs;
    EXPECT_TRUE(connection->GetAllLogFilesList(logs));
    bool fixtureLog = false;
    for (const CLogFileRecord& log : logs)
        fixtureLog |= log.name == L"/var/log/fixture.log" && log.productid == kFixtureProduct && log.size == 1234;
    EXPECT_TRUE(fixtureLog);

    std::vector<NodeProductStatus> states;
    EXPECT_TRUE(connection->QueryAgentNodeInfo(states));
    std::vector<NodeModuleStatus> modules;
    EXPECT_TRUE(connection->QueryProductStatus(kFixtureProduct, modules));

    CConfigTree configuration;
    configuration.AddChild(L"Scanner")->AddChild(L"Level", L"3");
    EXPECT_TRUE(connection->SetProductConfig(kFixtureProduct, configuration));
    CConfigTree readBack;
    EXPECT_TRUE(connection->GetProductConfig(kFixtureProduct, readBack));

    CommandRecord command{L"set-status", {{L"status", L"0"}}};
    EXPECT_TRUE(connection->CommandProduct(kFixtureProduct, command));
    CConfigTree commandItem;
    commandItem.AddChild(L"set-status")->AddChild(L"status", L"0");
    EXPECT_TRUE(connection->SendCommand(kFixtureProduct, commandItem));
    EXPECT_TRUE(connection->DoServerSync());
    EXPECT_TRUE(connection->SetTasks({}));

    const auto exchanges = relay->Exchanges();
    EXPECT_EQ(16u, exchanges.size());
    for (const auto& exchange : exchanges) {
        SCOPED_TRACE(exchange.request.substr(0, 300));
        EXPECT_EQ("\"\"", kvtest::HttpHeader(exchange.request, "SOAPAction"));
        EXPECT_NE(std::string::npos,
                  kvtest::HttpBody(exchange.request).find(std::string("<userData>") + kGuid + "</userData>"));
    }
}

TEST_F(RealAgentTest, ATwoSectionCommandItemSendsNothing) {
    auto connection = Connect();
    CConfigTree item;
    item.AddChild(L"one");
    item.AddChild(L"two");
    EXPECT_FALSE(connection->SendCommand(kFixtureProduct, item));
    EXPECT_FALSE(connection->SendCommand(kFixtureProduct, CConfigTree()));
    EXPECT_EQ(0u, relay->ConnectionCount());
}

TEST_F(RealAgentTest, AWrongGuidGivesTheAgentsRefusalNamingItsUrl) {
    auto connection = Connect(L"not-the-agents-guid");
    EXPECT_FALSE(connection->IsAlive(0));  // a probe never throws
    const auto failure = Thrown([&] {
        std::wstring name;
        uint32_t id = 0;
        connection->GetOSVersionInfo(name, id);
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(kAgentName + L" (" + Utf8ToWide(RelayEndpoint()) + L")", failure->component);
    EXPECT_NE(std::wstring::npos, failure->text().find(L"does not carry this agent's guid")) << failure->text();
    EXPECT_EQ(SOAP_SVR_FAULT, failure->code());
    EXPECT_EQ(0u, failure->GetDisplayText().find(kAgentName));
}

TEST_F(RealAgentTest, AFailedCallPutsTheDefaultTimeoutsBack) {
    server.Set(L"server.communication", L"agentdefaulttimeout", L"3");
    auto connection = Connect();
    // Product 999 is served by no plug-in: the agent answers a fault.
    std::vector<NodeVersionInfo> versions;
    const auto failure = Thrown([&] { connection->GetProductVersionInfo(999, versions); });
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->text().empty());
    EXPECT_EQ(3, connection->GetSoap()->recv_timeout);
    EXPECT_EQ(3, connection->GetSoap()->send_timeout);
    EXPECT_EQ(10, connection->GetSoap()->connect_timeout);
    EXPECT_TRUE(versions.empty());
}

TEST_F(RealAgentTest, GetFileStreamsTwentyMegabytesToDisk) {
    // Not UTF-8 text: the agent sends it as it is.
    std::string content(20u << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131u + 0xF7u) & 0xFFu);
    const std::string remote = s_agent->DataDir() + "/logs/big.bin";
    ASSERT_TRUE(kvtest::WriteTextFile(remote, content));
    CTestTempDir local("peers-getfile");
    auto connection = Connect();
    std::wstring localPath;
    ASSERT_TRUE(connection->GetFile(kFixtureProduct, Utf8ToWide(remote), local.WPath(), localPath));
    EXPECT_EQ(local.WPath() + L"/big.bin", localPath);
    EXPECT_EQ(content.size(), fs::file_size(WideToUtf8(localPath)));
    EXPECT_TRUE(ReadFile(localPath) == content);
    fs::remove(remote);
}

TEST_F(RealAgentTest, GetFileIntoAMissingDirectoryThrows7115AndSendsNothing) {
    CTestTempDir local("peers-getfile");
    const std::wstring missing = local.WPath() + L"/no/such/dir";
    auto connection = Connect();
    for (const std::wstring& remote : {std::wstring(L"/var/log/fixture.log"), std::wstring(L"C:\\logs\\..")}) {
        SCOPED_TRACE(WideToUtf8(remote));
        std::wstring localPath;
        const std::wstring directory = remote.back() == L'.' ? local.WPath() : missing;
        const auto failure = Thrown([&] { connection->GetFile(kFixtureProduct, remote, directory, localPath); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(GetComponentDisplayName(KV_COMPONENT_SERVER), failure->component);
        EXPECT_EQ(-1, failure->code());
        EXPECT_NE(std::wstring::npos, failure->text().find(L"[7115]")) << failure->text();
        EXPECT_NE(std::wstring::npos, failure->text().find(localPath)) << failure->text();
    }
    EXPECT_EQ(0u, relay->ConnectionCount());
}

TEST_F(RealAgentTest, AFaultingGetFileLeavesAnEmptyFile) {
    CTestTempDir local("peers-getfile");
    const std::wstring stale = local.WPath() + L"/agent.ini";
    ASSERT_TRUE(kvtest::WriteTextFile(WideToUtf8(stale), "an older download"));
    auto connection = Connect();
    std::wstring localPath;
    // The agent never hands out its own agent.ini.
    const auto failure = Thrown(
        [&] { connection->GetFile(kFixtureProduct, Utf8ToWide(s_agent->ConfigPath()), local.WPath(), localPath); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(kAgentName + L" (" + Utf8ToWide(RelayEndpoint()) + L")", failure->component);
    EXPECT_EQ(stale, localPath);
    ASSERT_TRUE(fs::exists(WideToUtf8(localPath)));
    EXPECT_EQ(0u, fs::file_size(WideToUtf8(localPath)));
    // The context is clean again: the next call works.
    EXPECT_TRUE(connection->IsAlive(0));
}

TEST_F(RealAgentTest, CopyFilesUploadsEachFileOverOneConnectionPerFile) {
    CTestTempDir local("peers-copy");
    const std::string first = (local / "setup.cfg").string();
    const std::string second = (local / "payload.bin").string();
    ASSERT_TRUE(kvtest::WriteTextFile(first, "first file"));
    ASSERT_TRUE(kvtest::WriteTextFile(second, std::string(300000, 'x')));
    auto connection = Connect();
    ASSERT_TRUE(connection->CopyFiles(kFixtureProduct, {Utf8ToWide(first), Utf8ToWide(second)}, L"upload\\", L""));
    // setupDimeWrite and installFile of one file on one connection.
    ASSERT_EQ(2u, relay->ConnectionCount());
    for (const auto& exchange : relay->Exchanges()) {
        EXPECT_NE(std::string::npos, exchange.request.find("Agent:setupDimeWrite"));
        EXPECT_NE(std::string::npos, exchange.request.find("Agent:installFile"));
    }
    const std::string journal = kvtest::ReadTextFile(s_agent->JournalDir() + "/FixturePlugin.journal");
    const size_t at = journal.find("installFiles ");
    ASSERT_NE(std::string::npos, at) << journal;
    const std::string target = journal.substr(at + 13, journal.find('\n', at) - at - 13);
    EXPECT_NE(std::string::npos, target.find("upload/setup.cfg")) << target;
    EXPECT_EQ("first file", kvtest::ReadTextFile(target));
    const std::string secondTarget = target.substr(0, target.size() - 9) + "payload.bin";
    EXPECT_EQ(300000u, fs::file_size(secondTarget));
}

TEST_F(RealAgentTest, CopyFilesRunsTheProgramFromItsSubdirectory) {
    CTestTempDir local("peers-copy");
    const std::string file = (local / "run.sh").string();
    ASSERT_TRUE(kvtest::WriteTextFile(file, "#!/bin/sh\nexit 0\n"));
    auto connection = Connect();
    // The agent runs only signed programs: it refuses this one, after the
    // upload, with a fault.
    const auto failure =
        Thrown([&] { connection->CopyFiles(kFixtureProduct, {Utf8ToWide(file)}, L"tools\\run.sh", L"--quiet -x"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(0u, failure->component.find(kAgentName));
    const auto exchanges = relay->Exchanges();
    ASSERT_EQ(2u, exchanges.size());
    const std::string execute = kvtest::HttpBody(exchanges[1].request);
    EXPECT_NE(std::string::npos, execute.find("Agent:executeFile")) << execute;
    EXPECT_NE(std::string::npos, execute.find("<subdirectory>tools</subdirectory>")) << execute;
    EXPECT_NE(std::string::npos, execute.find("<fileName>run.sh</fileName>")) << execute;
    EXPECT_NE(std::string::npos, execute.find("<commandLine>--quiet -x</commandLine>")) << execute;
    EXPECT_EQ(5, connection->GetSoap()->recv_timeout);
}

TEST_F(RealAgentTest, ADownloadThatFindsNoRoomStopsWithTheSystemError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    const std::string remote = s_agent->DataDir() + "/logs/full";
    ASSERT_TRUE(kvtest::WriteTextFile(remote, std::string(1u << 20, '\xF3')));
    auto connection = Connect();
    std::wstring localPath;
    // Every write to /dev/full fails with "no space left" (28).
    const auto failure = Thrown([&] { connection->GetFile(kFixtureProduct, Utf8ToWide(remote), L"/dev", localPath); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(L"/dev/full", localPath);
    EXPECT_NE(std::wstring::npos, failure->text().find(L"[28]")) << failure->text();
    EXPECT_TRUE(connection->IsAlive(0));
    fs::remove(remote);
}

TEST_F(RealAgentTest, CopyFilesOfAMissingFileThrows7115) {
    CTestTempDir local("peers-copy");
    const std::wstring missing = local.WPath() + L"/missing.bin";
    auto connection = Connect();
    const auto failure = Thrown([&] { connection->CopyFiles(kFixtureProduct, {missing}, L"", L""); });
    ASSERT_TRUE(failure);
    EXPECT_NE(std::wstring::npos, failure->text().find(L"[7115]"));
    EXPECT_NE(std::wstring::npos, failure->text().find(missing));
    // The prepared connection was closed; the next call stands alone.
    EXPECT_TRUE(connection->IsAlive(0));
}

TEST(ClientServiceConnectionTest, AnUnreachableAgentFailsProbesQuietlyAndCallsLoudly) {
    ServerConfig server;
    CClientServiceConnection connection(server.config, L"127.0.0.1", kvtest::FreeLoopbackPort(), L"guid");
    EXPECT_FALSE(connection.IsAlive(0));
    EXPECT_FALSE(connection.GetInterfaceVersion());
    std::vector<NodeVersionInfo> versions;
    const auto failure = Thrown([&] { connection.GetProductVersions(versions); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(0u, failure->component.find(kAgentName + L" (http://127.0.0.1:"));
    EXPECT_FALSE(failure->text().empty());
    EXPECT_EQ(5, connection.GetSoap()->recv_timeout);
}

// ---- the doubles ---------------------------------------------------------------------

TEST(ClientServiceConnectionTest, ASlowAgentRunsIntoTheTimeout) {
    ServerConfig server;
    CAgentDouble agent("guid");
    agent.HoldReplies();
    CClientServiceConnection connection(server.config, L"127.0.0.1", agent.Port(), L"guid");
    connection.SetTimeouts(1, false);
    EXPECT_FALSE(connection.IsAlive(0));
    agent.ReleaseReplies();
    connection.SetTimeouts(-1, true);
    EXPECT_TRUE(connection.IsAlive(0));
}

TEST(ClientServiceConnectionTest, AnAgentFaultBecomesTheExceptionText) {
    ServerConfig server;
    CAgentDouble agent("guid");
    agent.FailWith("setProductConfig", "  the disk is full \n", 28);
    CClientServiceConnection connection(server.config, L"127.0.0.1", agent.Port(), L"guid");
    CConfigTree configuration;
    configuration.AddChild(L"General")->AddChild(L"Key", L"Value");
    const auto failure = Thrown([&] { connection.SetProductConfig(3, configuration); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(L"the disk is full", failure->text());
    EXPECT_EQ(kAgentName + L" (http://127.0.0.1:" + std::to_wstring(agent.Port()) + L")", failure->component);
    EXPECT_EQ(5, connection.GetSoap()->recv_timeout);

    // Without the fault the configuration arrives as the item was.
    CAgentDouble good("guid");
    CClientServiceConnection again(server.config, L"127.0.0.1", good.Port(), L"guid");
    ASSERT_TRUE(again.SetProductConfig(3, configuration));
    const ConfigurationRecord stored = good.StoredConfiguration();
    ASSERT_EQ(1u, stored.sections.size());
    EXPECT_EQ(L"General", stored.sections[0].name);
    ASSERT_EQ(1u, stored.sections[0].parameters.size());
    EXPECT_EQ(L"Key", stored.sections[0].parameters[0].name);
    EXPECT_EQ(L"Value", stored.sections[0].parameters[0].value);
    CConfigTree readBack;
    ASSERT_TRUE(again.GetProductConfig(3, readBack));
    EXPECT_TRUE(readBack == configuration);
    ASSERT_EQ(2u, good.Calls().size());
    EXPECT_EQ("guid", good.Calls()[0].userData);
    EXPECT_EQ(3u, good.Calls()[0].productId);
}

// A reply of the real agent, recorded through the relay.
std::string RecordedReply(CAgentTestInstance& agent, const std::function<void(CClientServiceConnection&)>& call) {
    ServerConfig server;
    kvtest::CTcpRelay relay(agent.Port());
    CClientServiceConnection connection(server.config, L"127.0.0.1", relay.Port(), Utf8ToWide(agent.Guid()));
    call(connection);
    const auto exchanges = relay.Exchanges();
    return exchanges.empty() ? std::string() : exchanges.back().reply;
}

TEST_F(RealAgentTest, AReplyElementOfAnotherNameIsReadByType) {
    const std::string reply = RecordedReply(*s_agent, [](CClientServiceConnection& c) {
        std::wstring name;
        uint32_t id = 0;
        c.GetOSVersionInfo(name, id);
    });
    std::string body = kvtest::HttpBody(reply);
    const std::string element = "OSVersionInfoResponse";
    for (size_t at = body.find(element); at != std::string::npos; at = body.find(element))
        body.replace(at, element.size(), "osAnswer");
    ASSERT_NE(std::string::npos, body.find("osAnswer")) << body;
    kvtest::CScriptedHttpPeer peer;
    peer.SetReply(kvtest::HttpResponse(body, kvtest::HttpHeader(reply, "Content-Type")));
    ServerConfig server;
    CClientServiceConnection connection(server.config, L"127.0.0.1", peer.Port(), L"guid");
    std::wstring name;
    uint32_t id = 0;
    ASSERT_TRUE(connection.GetOSVersionInfo(name, id));
    std::wstring expectedName;
    uint32_t expectedId = 0;
    auto direct = Connect();
    ASSERT_TRUE(direct->GetOSVersionInfo(expectedName, expectedId));
    EXPECT_EQ(expectedName, name);
    EXPECT_EQ(expectedId, id);
}

TEST_F(RealAgentTest, AnAttachmentCutShortStopsTheReceptionWithAnError) {
    std::string content(1u << 20, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7u + 0xF1u) & 0xFFu);
    const std::string remote = s_agent->DataDir() + "/logs/cut.bin";
    ASSERT_TRUE(kvtest::WriteTextFile(remote, content));
    CTestTempDir first("peers-cut");
    const std::string reply = RecordedReply(*s_agent, [&](CClientServiceConnection& c) {
        std::wstring path;
        c.GetFile(kFixtureProduct, Utf8ToWide(remote), first.WPath(), path);
    });
    ASSERT_GT(reply.size(), content.size());
    const std::string body = kvtest::HttpBody(reply);
    const std::string whole = kvtest::HttpResponse(body, kvtest::HttpHeader(reply, "Content-Type"));

    kvtest::CScriptedHttpPeer peer;
    peer.SetReply(whole, whole.size() / 2);
    ServerConfig server;
    CClientServiceConnection connection(server.config, L"127.0.0.1", peer.Port(), L"guid");
    CTestTempDir local("peers-cut");
    std::wstring localPath;
    const auto failure =
        Thrown([&] { connection.GetFile(kFixtureProduct, Utf8ToWide(remote), local.WPath(), localPath); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(0u, failure->component.find(kAgentName));
    const auto written = fs::file_size(WideToUtf8(localPath));
    EXPECT_LT(written, content.size());
    EXPECT_EQ(content.substr(0, written), ReadFile(localPath));

    // The whole reply gives the whole file: the cut alone made the failure.
    peer.SetReply(whole);
    ASSERT_TRUE(connection.GetFile(kFixtureProduct, Utf8ToWide(remote), local.WPath(), localPath));
    EXPECT_TRUE(ReadFile(localPath) == content);
    fs::remove(remote);
}

// ---- SSL ----------------------------------------------------------------------------

// With use_ssl on, the agent's certificate is checked against
// soap/agent_ca_file (else the system's authorities); soap/agent_ssl_verify
// "false" turns the check off.
TEST(ClientServiceConnectionTest, WithSslTheAgentsCertificateIsChecked) {
    CTestTempDir keys("peers-ssl");
    fs::path serverPem, certificate;
    ASSERT_TRUE(kvtest::MakeSelfSignedCertificate(keys.Path(), "agent-pw", serverPem, certificate));
    CTestTempDir otherKeys("peers-ssl-other");
    fs::path otherPem, otherCertificate;
    ASSERT_TRUE(kvtest::MakeSelfSignedCertificate(otherKeys.Path(), "", otherPem, otherCertificate));

    // What the connections log.
    struct ProcessLog {
        explicit ProcessLog(const std::wstring& path) {
            log.initlog(path, CKvLoggerConfiguration(KvLogDebug, L"%loglevel% %logstring%\n"));
            CKvLogger::setInstance(&log);
        }
        ~ProcessLog() { CKvLogger::setInstance(nullptr); }
        CKvLogger log;
    } processLog(keys.WPath("server.log"));

    CAgentTestInstance agent("ssl-guid");
    agent.Set("communication", "ssl_enable", "true");
    agent.Set("communication", "ssl_key_file", serverPem.string());
    agent.Set("communication", "ssl_key_password", "agent-pw");
    ASSERT_TRUE(agent.Start()) << agent.Diagnostics();

    struct Case {
        const char* name;
        std::string caFile;     // empty: absent
        const wchar_t* verify;  // null: absent
        bool answers;
    } cases[] = {
        {"the installation's authority", certificate.string(), nullptr, true},
        {"another authority", otherCertificate.string(), nullptr, false},
        {"the system's authorities", "", nullptr, false},
        {"checking turned off", "", L"false", true},
        {"checking turned on explicitly", otherCertificate.string(), L"true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig server;
        server.Set(L"soap", L"use_ssl", L"true");
        if (!c.caFile.empty()) server.Set(L"soap", L"agent_ca_file", Utf8ToWide(c.caFile));
        if (c.verify) server.Set(L"soap", L"agent_ssl_verify", c.verify);
        CClientServiceConnection connection(server.config, L"127.0.0.1", agent.Port(), L"ssl-guid");
        EXPECT_EQ("https://127.0.0.1:" + std::to_string(agent.Port()), connection.GetEndpoint());
        EXPECT_EQ(c.answers, connection.IsAlive(0));
        std::wstring name;
        uint32_t id = 0;
        const auto failure = Thrown([&] { connection.GetOSVersionInfo(name, id); });
        EXPECT_EQ(c.answers, !failure) << (failure ? WideToUtf8(failure->text()) : "");
        if (failure) {
            EXPECT_EQ(0u, failure->component.find(kAgentName + L" (https://127.0.0.1:"));
        }
    }
    // Turning the check off is never silent.
    EXPECT_NE(std::string::npos, kvtest::ReadTextFile((keys / "server.log").string())
                                     .find("soap/agent_ssl_verify is false: the certificates of the agents"));
}

// ---- the node tree's connections ---------------------------------------------------

TEST_F(RealAgentTest, TheNodeTreesConnectionAsksTheAgentAndAnswersFailuresWithFalse) {
    CAgentConnectionFactory factory(&server.config);
    EXPECT_EQ(nullptr, factory.Open(L"", relay->Port(), Utf8ToWide(kGuid)));
    EXPECT_EQ(nullptr, factory.Open(L"127.0.0.1", 0, Utf8ToWide(kGuid)));
    EXPECT_EQ(nullptr, factory.Open(L"127.0.0.1", 70000, Utf8ToWide(kGuid)));
    auto agent = factory.Open(L"127.0.0.1", relay->Port(), Utf8ToWide(kGuid));
    ASSERT_NE(nullptr, agent);
    EXPECT_TRUE(agent->IsAlive(0));

    std::vector<NodeVersionInfo> products, modules;
    ASSERT_TRUE(agent->GetProductVersions(products, modules));
    bool fixtureProduct = false;
    for (const NodeVersionInfo& product : products) fixtureProduct |= product.productId == int32_t(kFixtureProduct);
    EXPECT_TRUE(fixtureProduct);
    bool fixtureModule = false;
    for (const NodeVersionInfo& module : modules) fixtureModule |= module.component == L"fixture-helper.so";
    EXPECT_TRUE(fixtureModule);

    std::vector<NodeProductStatus> states;
    std::vector<NodeModuleStatus> moduleStates;
    EXPECT_TRUE(agent->QueryProductStatus(states, moduleStates));

    std::vector<CLogFileRecord> logs;
    ASSERT_TRUE(agent->GetLogFilesList(logs));
    bool fixtureLog = false;
    for (const CLogFileRecord& log : logs) fixtureLog |= log.name == L"/var/log/fixture.log";
    EXPECT_TRUE(fixtureLog);

    // The caller's name for the download counts.
    const std::string remote = s_agent->DataDir() + "/logs/node.log";
    ASSERT_TRUE(kvtest::WriteTextFile(remote, "node log lines\n"));
    CTestTempDir local("peers-factory");
    const std::wstring localPath = local.WPath() + L"/1234-node.log";
    ASSERT_TRUE(agent->GetFile(Utf8ToWide(remote), localPath));
    // The agent sends text files as UTF-16 with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("node log lines\n")) utf16 += std::string{c, '\0'};
    EXPECT_EQ(utf16, ReadFile(localPath));
    EXPECT_FALSE(fs::exists((local / "node.log").string()));
    // A file the agent refuses: false, no exception.
    EXPECT_FALSE(agent->GetFile(Utf8ToWide(s_agent->ConfigPath()), local.WPath() + L"/x.ini"));
    fs::remove(remote);

    auto stranger = factory.Open(L"127.0.0.1", relay->Port(), L"another-guid");
    ASSERT_NE(nullptr, stranger);
    EXPECT_FALSE(stranger->IsAlive(0));
    // The log list's caller names the agent's refusal in the computer's log.
    EXPECT_THROW(stranger->GetLogFilesList(logs), CKvLocalizedException);
    EXPECT_FALSE(stranger->QueryProductStatus(states, moduleStates));
}

}  // namespace
