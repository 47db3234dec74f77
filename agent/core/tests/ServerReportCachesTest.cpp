// The version and status reports of the server client, with the plug-in
// container holding the built-in agent plug-in and fixture plug-ins, against
// a fake server on loopback.

#include "core/ServerReportCaches.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"
#include "core/ServerProxy.h"

#include "plugins/PluginContainer.h"

#include <gtest/gtest.h>

#include <memory>

#ifndef AGENT_FIXTURE_PLUGIN_FILE
#error "AGENT_FIXTURE_PLUGIN_FILE must name the fixture plug-in"
#endif

namespace {

constexpr uint32_t kAgentId = 4711;

class ServerReportCachesTest : public ::testing::Test {
protected:
    ServerReportCachesTest() : peer(server), config(env.data + L"/agent.ini", false), pluginHost(config) {
        ConfigureClients(config, peer.endpoint(), L"http://127.0.0.1:1");
    }

    // The built-in plug-in and the plug-ins named (agent.ini "plugins").
    void Load(std::initializer_list<std::pair<const wchar_t*, const char*>> plugins) {
        for (const auto& [name, file] : plugins) config.SetPlugin(name, Utf8ToWide(file));
        container = std::make_unique<PluginContainer>(pluginHost);
        container->loadAllPlugins(config);
    }

    void SetFixtureStatus(int32_t status) {
        CriticalSectionLock hold(*container);
        container->GetPluginByProductId(101)->commandProduct({{{"status", std::to_string(status)}}, "set-status"});
    }

    AgentTestEnvironment env;
    FakeServer server;
    LoopbackPeer peer;
    AgentConfig config;
    QuietPluginHost pluginHost;
    std::unique_ptr<PluginContainer> container;
};

TEST_F(ServerReportCachesTest, VersionReportListsEveryPluginAndItsModulesOnce) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    ServerProxy proxy(config);
    proxy.NotifyVersionInfo(kAgentId, *container);
    proxy.NotifyVersionInfo(kAgentId, *container);  // nothing changed: nothing sent

    EXPECT_EQ(std::vector<std::string>{"notifyVersionInfo 4711"}, server.Calls());
    ASSERT_EQ(1u, server.VersionReportCount());
    const auto& [products, modules] = server.versionReports[0];
    ASSERT_EQ(2u, products.size());
    EXPECT_EQ(3u, products[0].progid);
    EXPECT_EQ(101u, products[1].progid);
    EXPECT_EQ("fixture-main.so", products[1].componentName);
    EXPECT_EQ("1.2.3.4", products[1].version);
    EXPECT_EQ("main module", products[1].details);

    // The agent's modules first (product 3), then the fixture's, in their order.
    std::vector<ProductRecord> agentModules;
    {
        CriticalSectionLock hold(*container);
        container->GetPluginByProductId(3)->getProductVersionInfo(agentModules);
    }
    ASSERT_FALSE(agentModules.empty());
    ASSERT_EQ(agentModules.size() + 2, modules.size());
    for (size_t i = 0; i < agentModules.size(); ++i) {
        EXPECT_EQ(3u, modules[i].progid);
        EXPECT_EQ(agentModules[i].moduleName, modules[i].componentName);
    }
    EXPECT_EQ("fixture-main.so", modules[agentModules.size()].componentName);
    EXPECT_EQ("fixture-helper.so", modules[agentModules.size() + 1].componentName);
    EXPECT_EQ(101u, modules.back().progid);

    // Begin and end message for both calls.
    const std::string log = env.LogText();
    const std::string done = WideToUtf8(AgentMessage(1091) + AgentMessage(1002));
    EXPECT_NE(log.find(done), log.rfind(done));
}

// The server takes a report for a computer only from that computer's agent:
// every report call carries the agent's GUID, set at registration.
TEST_F(ServerReportCachesTest, ReportsCarryTheAgentsGuid) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    config.SetGuid(L"{0A1B-guid}");
    ServerProxy proxy(config);
    proxy.NotifyVersionInfo(kAgentId, *container);
    proxy.NotifyStatus(kAgentId, *container);
    const std::vector<std::string> userData = server.UserDataOfCalls();
    ASSERT_GE(userData.size(), 3u) << Join(server.Calls());
    for (const std::string& sent : userData) EXPECT_EQ(sent, "{0A1B-guid}") << Join(server.Calls());
}

TEST_F(ServerReportCachesTest, StatusReportThenOneStateChangePerProduct) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}, {L"old", AGENT_FIXTURE_PLUGIN_V1650_FILE}});
    ServerProxy proxy(config);
    proxy.NotifyStatus(kAgentId, *container);
    EXPECT_EQ(
        (std::vector<std::string>{"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 0"}),
        server.Calls());
    ASSERT_EQ(1u, server.StatusReportCount());
    const auto& [products, modules] = server.statusReports[0];
    ASSERT_EQ(2u, products.size());  // the 1650 plug-in takes no part
    EXPECT_EQ(3, products[0].product_id);
    EXPECT_EQ(101, products[1].product_id);
    ASSERT_EQ(2u, modules.size());
    EXPECT_EQ(3, modules[0].product_id);
    EXPECT_EQ("fixture-main.so", modules[1].module_name);
    EXPECT_EQ(101, modules[1].product_id);

    server.ClearCalls();
    proxy.NotifyStatus(kAgentId, *container);
    EXPECT_TRUE(server.Calls().empty());

    SetFixtureStatus(2);
    proxy.NotifyStatus(kAgentId, *container);
    EXPECT_EQ(
        (std::vector<std::string>{"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 2"}),
        server.Calls());
    EXPECT_EQ(2, server.statusReports[1].second[1].error_status);
}

// A report whose send failed goes out again on the next call, and only once
// it has gone out does a call without changes send nothing.
TEST_F(ServerReportCachesTest, FailedReportIsSentAgainByTheNextCall) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    struct Case {
        const char* name;
        const char* failing;
        std::function<void(ServerProxy&)> report;
        std::vector<std::string> failedRound;  // what the server saw in the failing round
        std::vector<std::string> nextRound;
    };
    const Case cases[] = {
        {"versions",
         "notifyVersionInfo",
         [&](ServerProxy& p) { p.NotifyVersionInfo(kAgentId, *container); },
         {"notifyVersionInfo 4711"},
         {"notifyVersionInfo 4711"}},
        {"status",
         "notifyStatus",
         [&](ServerProxy& p) { p.NotifyStatus(kAgentId, *container); },
         // the state changes go out even though the status report failed
         {"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 0"},
         {"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 0"}},
        {"state change",
         "notifyStatusChange",
         [&](ServerProxy& p) { p.NotifyStatus(kAgentId, *container); },
         {"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 0"},
         {"notifyStatus 4711", "notifyStatusChange 4711 3 1", "notifyStatusChange 4711 101 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProxy proxy(config);
        server.ClearCalls();
        server.Script(c.failing, FakeAnswer::ServerFault, 1);
        EXPECT_NO_THROW(c.report(proxy));
        EXPECT_EQ(c.failedRound, server.Calls());

        server.ClearCalls();
        c.report(proxy);
        EXPECT_EQ(c.nextRound, server.Calls());

        server.ClearCalls();
        c.report(proxy);
        EXPECT_TRUE(server.Calls().empty());
    }
    EXPECT_NE(std::string::npos, env.LogText().find("scripted failure of notifyVersionInfo"));
}

TEST_F(ServerReportCachesTest, NewProxySendsInFullAndEmptyContainerSendsNothing) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    {
        ServerProxy proxy(config);
        proxy.NotifyVersionInfo(kAgentId, *container);
        proxy.NotifyStatus(kAgentId, *container);
    }
    server.ClearCalls();
    ServerProxy renewed(config);
    renewed.NotifyVersionInfo(kAgentId, *container);
    renewed.NotifyStatus(kAgentId, *container);
    EXPECT_EQ(4u, server.Calls().size());

    server.ClearCalls();
    PluginContainer empty(pluginHost);
    ServerProxy proxy(config);
    proxy.NotifyVersionInfo(kAgentId, empty);
    proxy.NotifyStatus(kAgentId, empty);
    EXPECT_TRUE(server.Calls().empty());
}

TEST_F(ServerReportCachesTest, ReportsRunWhileTheCallerHoldsTheContainerLock) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    ServerProxy proxy(config);
    CriticalSectionLock hold(*container);  // a plug-in callback on the calling thread
    proxy.NotifyStatus(kAgentId, *container);
    proxy.NotifyVersionInfo(kAgentId, *container);
    EXPECT_EQ(4u, server.Calls().size());
}

// Two reports gathered one after the other whose sends reach the server in
// the opposite order: the server holds the older data, so the caches must
// not claim the newer one.
TEST_F(ServerReportCachesTest, OutOfOrderSendEmptiesTheCaches) {
    Load({{L"fixture", AGENT_FIXTURE_PLUGIN_FILE}});
    ServerReportCaches caches;
    ServerReportCaches::StatusReport first;
    caches.GatherStatus(*container, first);
    SetFixtureStatus(5);
    ServerReportCaches::StatusReport second;
    caches.GatherStatus(*container, second);
    EXPECT_TRUE(first.changed);
    EXPECT_TRUE(second.changed);

    caches.CommitStatus(second);
    ServerReportCaches::StatusReport unchanged;
    caches.GatherStatus(*container, unchanged);
    EXPECT_FALSE(unchanged.changed);

    caches.CommitStatus(first);  // arrives late
    ServerReportCaches::StatusReport after;
    caches.GatherStatus(*container, after);
    EXPECT_TRUE(after.changed);
}

}  // namespace
