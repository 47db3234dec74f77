#include "core/AgentRegistration.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

namespace {

// The service object's side of the registration, as the test sets it.
class TestRegistrationHost : public IAgentRegistrationHost {
public:
    bool HasSoapServer() override { return soapServer; }
    std::string GetSoapServerAddress() override { return "127.0.0.1"; }
    int GetSoapServerPort() override { return 7030; }
    void GetLoadedProductIds(std::vector<int32_t>& ids) override {
        ids.insert(ids.end(), loaded.begin(), loaded.end());
    }
    int32_t GetOldestPluginInterfaceVersion() override { return oldest; }
    uint32_t GetAgentId() override { return agentId; }
    void SetAgentId(uint32_t id) override {
        agentId = id;
        ++agentIdSet;
    }
    int32_t GetClockOffset() override { return clockOffset; }
    void SetClockOffset(int32_t offset) override { clockOffset = offset; }
    bool CheckRun() override {
        ++checks;
        return stopAfterChecks < 0 || checks < stopAfterChecks;
    }

    bool soapServer = true;
    std::vector<int32_t> loaded{3, 101, 104};
    int32_t oldest = 2610;
    std::atomic<uint32_t> agentId{0};
    int agentIdSet = 0;
    std::atomic<int32_t> clockOffset{0};
    std::atomic<int> checks{0};
    int stopAfterChecks = -1;  // -1: runs for ever
};

class AgentRegistrationTest : public ::testing::Test {
protected:
    AgentRegistrationTest()
        : serverPeer(server), evhostPeer(evhost), iniPath(env.data + L"/agent.ini"), config(iniPath, false) {
        ConfigureClients(config, serverPeer.endpoint(), evhostPeer.endpoint());
        config.SetGuid(L"G1");
        config.SetDisplayName(L"Agent One");
        config.saveToFile();
        // The agent's program in the install directory (no version note).
        WriteFileAtomic(env.install + L"/agent", "#!/bin/sh\n");
    }

    void Register() {
        ServerProxy serverProxy(config);
        EvhostProxy evhostProxy(config);
        AgentRegistration registration(host, config, serverProxy, evhostProxy, std::chrono::milliseconds(1));
        registration.registerWithServer();
    }

    // agent.ini as it is on disk now.
    AgentConfig Saved() { return AgentConfig(iniPath, true); }

    AgentTestEnvironment env;
    FakeServer server;
    FakeEvhost evhost;
    LoopbackPeer serverPeer;
    LoopbackPeer evhostPeer;
    std::wstring iniPath;
    AgentConfig config;
    TestRegistrationHost host;
};

TEST_F(AgentRegistrationTest, FirstRegistrationStoresTheAnsweredIdAndRegistersTheSource) {
    evhost.serverTime = static_cast<int32_t>(std::time(nullptr)) + 3600;
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    Register();

    EXPECT_EQ(std::vector<std::string>{"registerAgent4-newplugins"}, server.Calls());
    ASSERT_EQ(1u, server.Registrations().size());
    const EntityInfo info = server.Registrations()[0];
    EXPECT_EQ(0u, info.id);
    EXPECT_EQ(3u, info.type);
    EXPECT_EQ(WideToUtf8(AgentMessage(1000)), info.name);
    EXPECT_EQ("-", info.version);
    EXPECT_EQ("Agent One", info.display_name);
    EXPECT_EQ("G1", info.guid);
    EXPECT_EQ((std::vector<xsd__uint>{3, 101, 104}), info.product_ids);
    EXPECT_EQ(WideToUtf8(Network::getHostName()), info.host);
    EXPECT_EQ("127.0.0.1", info.ip);
    EXPECT_EQ(7030u, info.port);
    EXPECT_NE(0u, info.os_id);
    EXPECT_FALSE(info.os_name.empty());
    EXPECT_GE(info.connect_time, before);
    EXPECT_LE(info.connect_time, static_cast<uint32_t>(std::time(nullptr)));

    EXPECT_EQ(4711u, host.agentId);
    EXPECT_EQ(4711u, Saved().GetVekId());
    EXPECT_EQ(4711u, config.GetVekId());

    // Then the event manager, with the id the server gave.
    ASSERT_EQ(1u, evhost.Sources().size());
    EXPECT_EQ(4711u, evhost.Sources()[0].id);
    EXPECT_EQ("G1", evhost.Sources()[0].guid);
    EXPECT_NEAR(3600, host.clockOffset.load(), 2);
    EXPECT_TRUE(server.CallsOf("notifyError").empty());
    EXPECT_NE(std::string::npos, env.LogText().find(WideToUtf8(AgentMessage(1081, {L"4711"}))));
}

TEST_F(AgentRegistrationTest, ProductIdsStartWithTheAgentAndListEveryProductOnce) {
    struct Case {
        std::vector<int32_t> loaded;
        std::vector<xsd__uint> sent;
    };
    const Case cases[] = {{{}, {3}}, {{3}, {3}}, {{3, 101}, {3, 101}}, {{101, 102}, {3, 101, 102}}};
    ServerProxy serverProxy(config);
    EvhostProxy evhostProxy(config);
    AgentRegistration registration(host, config, serverProxy, evhostProxy);
    for (const Case& c : cases) {
        host.loaded = c.loaded;
        EntityInfo info;
        registration.FillEntityInfo(info);
        EXPECT_EQ(c.sent, info.product_ids);
    }
}

TEST_F(AgentRegistrationTest, OperationByModeAndPluginVersion) {
    struct Case {
        const char* name;
        bool pull;
        int32_t oldest;
        std::string operation;
    };
    const Case cases[] = {
        {"push, new plug-ins", false, 2610, "registerAgent4-newplugins"},
        {"push, an old plug-in", false, 2200, "registerAgent4"},
        {"pull", true, 2610, "registerAgentNat"},
        {"pull, an old plug-in", true, 1700, "registerAgentNat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.ClearCalls();
        config.SetPullModeEnabled(c.pull);
        host.oldest = c.oldest;
        Register();
        EXPECT_EQ(std::vector<std::string>{c.operation}, server.Calls());
    }
}

TEST_F(AgentRegistrationTest, FallbackThroughOlderRegistrations) {
    server.Script("registerAgent4-newplugins", FakeAnswer::ClientFault);
    server.Script("registerAgent3", FakeAnswer::ClientFault);
    Register();
    EXPECT_EQ((std::vector<std::string>{"registerAgent4-newplugins", "registerAgent3", "registerAgent2"}),
              server.Calls());
    EXPECT_EQ(4711u, Saved().GetVekId());
    EXPECT_EQ(1u, evhost.Sources().size());
}

TEST_F(AgentRegistrationTest, FailedRegistrationIsRetriedWithTheSameRecord) {
    server.Script("registerAgent4-newplugins", FakeAnswer::ServerFault, 2);
    Register();
    EXPECT_EQ(std::vector<std::string>(3, "registerAgent4-newplugins"), server.Calls());
    const auto sent = server.Registrations();
    ASSERT_EQ(1u, sent.size());  // only the successful call is recorded with its record
    EXPECT_EQ(2 * AgentRegistration::RETRY_WAIT_STEPS, host.checks.load());
    EXPECT_EQ(4711u, host.agentId);
}

TEST_F(AgentRegistrationTest, StopDuringTheRetryWaitSkipsTheEventManager) {
    server.Script("registerAgent4-newplugins", FakeAnswer::ServerFault);
    host.stopAfterChecks = 5;
    Register();
    EXPECT_EQ(std::vector<std::string>{"registerAgent4-newplugins"}, server.Calls());
    EXPECT_EQ(5, host.checks.load());
    EXPECT_TRUE(evhost.Calls().empty());
    EXPECT_EQ(0u, host.agentId);
    EXPECT_EQ(0u, Saved().GetVekId());
}

TEST_F(AgentRegistrationTest, NoSoapServerNoRegistration) {
    host.soapServer = false;
    Register();
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_TRUE(evhost.Calls().empty());
    EXPECT_NE(std::string::npos, env.LogText().find("Cancelling server registration..."));
}

TEST_F(AgentRegistrationTest, WhatTheServerAnswersDifferentlyIsStored) {
    struct Case {
        const char* name;
        uint32_t agentId;  // before the registration
        NodeInfo answer;
        bool written;  // agent.ini written at all
        uint32_t vekId;
        std::wstring guid;
        std::wstring displayName;
    };
    auto node = [](uint32_t id, const char* guid, const char* name) {
        NodeInfo n;
        n.id = id;
        n.guid = guid;
        n.display_name = name;
        return n;
    };
    const Case cases[] = {
        {"unchanged answer", 4711, node(4711, "G1", "Agent One"), false, 0, L"G1", L"Agent One"},
        {"new guid", 4711, node(4711, "G2", "Agent One"), true, 0, L"G2", L"Agent One"},
        {"new display name", 4711, node(4711, "G1", "Rechner Ü"), true, 0, L"G1", L"Rechner Ü"},
        {"new id", 4711, node(815, "G1", "Agent One"), true, 815, L"G1", L"Agent One"},
        // An empty guid would lock the server out of the agent: the agent keeps its own.
        {"empty guid", 4711, node(4711, "", "Agent One"), false, 0, L"G1", L"Agent One"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentConfig fresh(iniPath, false);
        ConfigureClients(fresh, serverPeer.endpoint(), evhostPeer.endpoint());
        fresh.SetGuid(L"G1");
        fresh.SetDisplayName(L"Agent One");
        fresh.SetVekId(c.agentId);
        config = fresh;
        RemoveFile(iniPath);
        host.agentId = c.agentId;
        server.registrationAnswer = c.answer;

        Register();
        EXPECT_EQ(c.written, FileExists(iniPath));
        EXPECT_EQ(c.guid, config.GetGuid());
        EXPECT_EQ(c.displayName, config.GetDisplayName());
        if (c.written) {
            const AgentConfig saved = Saved();
            EXPECT_EQ(c.guid, saved.GetGuid());
            EXPECT_EQ(c.displayName, saved.GetDisplayName());
            if (c.vekId) {
                EXPECT_EQ(c.vekId, saved.GetVekId());
            }
        }
        // The event manager sees the record with what the server answered.
        EXPECT_EQ(WideToUtf8(c.guid), evhost.Sources().back().guid);
        EXPECT_EQ(c.answer.id, evhost.Sources().back().id);
    }
}

TEST_F(AgentRegistrationTest, UnreachableEventManagerIsReportedToTheServer) {
    ConfigureClients(config, serverPeer.endpoint(), L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()));
    host.clockOffset = 17;
    Register();
    const auto errors = server.CallsOf("notifyError");
    ASSERT_EQ(1u, errors.size());
    const std::string prefix = "notifyError 4711 3 2 " + WideToUtf8(AgentMessage(1040, {L""}));
    EXPECT_EQ(0u, errors[0].find(prefix)) << errors[0];
    EXPECT_GT(errors[0].size(), prefix.size());  // the fault text follows
    EXPECT_EQ(17, host.clockOffset.load());      // unchanged
    EXPECT_EQ(4711u, Saved().GetVekId());        // the server registration stays
}

TEST_F(AgentRegistrationTest, MissingProgramFileEndsTheRegistrationWithAnException) {
    RemoveFile(env.install + L"/agent");
    EXPECT_THROW(Register(), Exception);
    EXPECT_TRUE(server.Calls().empty());
}

}  // namespace
