// A product notification of the default mirror, from the test mirror over
// https all the way to the real agent program: the mirror reports package 5
// as updated, the server's automatic update mode gives a push-mode computer
// an update job, and after `updatejob_delay` the job tells the computer's
// agent to update product 5 from the mirror's HTTP address. A pull-mode
// computer of the same mirror gets the update as a pending operation instead,
// which its agent fetches when it synchronises; a computer that selected
// another mirror gets nothing.

#include "ConsoleOpsTestSupport.h"
#include "MirrorTestSupport.h"

#include "CAgentTestInstance.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "nodes/CComputerNode.h"
#include "service/CServerServiceConfig.h"

#include "DataTypes/CConfigTree.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#ifndef AGENT_PRODUCT5_PLUGIN_FILE
#error "AGENT_PRODUCT5_PLUGIN_FILE must name the agent's product-5 plug-in (Talvos/sessions/CMakeLists.txt)"
#endif

namespace {

using namespace consoletest;

constexpr uint32_t kPackage = 5;
constexpr int kUpdateDelaySeconds = 2;
constexpr char kGuid[] = "4c2e9a17-update-mode-agent";

class AutomaticUpdateAgent : public TestMirrorConsoleTest {
protected:
    // The mirror names an HTTP address of its own, so that the update
    // address is seen to come from the mirror's settings, not its name.
    MirrorSections MirrorConfiguration() const override {
        return {{"gux.communication", {{"http_server_ip", "127.0.0.2"}, {"http_server_port", "8090"}}}};
    }

    void SetUp() override {
        TestMirrorConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        server->Manager().GetServerConfig().manual_set(L"server", L"updatejob_delay",
                                                       std::to_wstring(kUpdateDelaySeconds));
    }

    // A computer of the root with the products, that selected the mirror.
    uint32_t Computer(const std::wstring& name, const std::wstring& netName, bool usePull, const std::wstring& mirror) {
        const uint32_t id = Container().AddComputerNode(0, name, netName, CNodeContainer::kNoNode, L"", false);
        AutoUpdateSettings settings;
        settings.inherit = false;
        settings.server = mirror;
        Container().SetAutomaticUpdateSettings(id, settings);
        Container().SetUsePull(id, usePull);
        for (uint32_t softwareId : {3u, kPackage}) Container().SetNodeSoftwareID(id, softwareId, false);
        // Its own log, as the node manager gives the computers it makes.
        CriticalSectionLock tree(Container().GetTreeLock());
        if (CNodeBase* node = Container().FindNode(id)) node->InitLogFile(Container().GetLogDirectory());
        return id;
    }
    // The computer's agent listens at the port with the GUID, as after its
    // registration.
    void PointAt(uint32_t id, const CAgentTestInstance& agent) {
        ASSERT_TRUE(Container().SetComputerUUID(id, Utf8ToWide(agent.Guid())));
        Container().SetAgentAvailable(id, true);
        CriticalSectionLock tree(Container().GetTreeLock());
        auto* node = static_cast<CComputerNode*>(Container().FindNode(id));
        ASSERT_NE(node, nullptr);
        node->SetPort(static_cast<uint16_t>(agent.Port()));
    }
    // The kinds and products of the computer's pending operations.
    std::vector<std::wstring> Pending(uint32_t id) {
        std::vector<CConfigTree> operations;
        Container().GetAllPendingOperations(id, operations);
        std::vector<std::wstring> out;
        for (const CConfigTree& operation : operations) {
            const CConfigTree* product = operation.GetChild(L"ProductID");
            out.push_back(operation.GetString() + L" " + (product ? product->GetString() : L"?"));
        }
        return out;
    }
    // The computer's own log, where its jobs report.
    std::string NodeLog(uint32_t id) {
        std::wstring path;
        {
            CriticalSectionLock tree(Container().GetTreeLock());
            if (CNodeBase* node = Container().FindNode(id)) path = node->GetNodeLog().getLogFileName();
        }
        return path.empty() ? std::string() : kvtest::ReadTextFile(WideToUtf8(path));
    }
    static std::string Journal(const CAgentTestInstance& agent) {
        return kvtest::ReadTextFile(agent.JournalDir() + "/FixturePluginProduct5.journal");
    }
};

TEST_F(AutomaticUpdateAgent, TheMirrorsNoticeReachesThePushAgentAfterTheDelayAndThePullAgentWhenItSynchronises) {
    CAgentTestInstance agent(kGuid);
    agent.AddPlugin("product5", AGENT_PRODUCT5_PLUGIN_FILE);
    const uint32_t push = Computer(L"push-computer", L"127.0.0.1", false, L"127.0.0.1");
    // The agent answers the server's probe with the computer's id.
    agent.Set("general", "vek_id", std::to_string(push));
    ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
    PointAt(push, agent);
    const uint32_t pull = Computer(L"pull-computer", L"pull-computer", true, L"127.0.0.1");
    const uint32_t elsewhere = Computer(L"other-mirror-computer", L"other-mirror-computer", true, L"mirror.example");
    ASSERT_EQ(Journal(agent).find("\nupdate "), std::string::npos);

    const auto sent = std::chrono::steady_clock::now();
    Mirror().QueueNotification({21, "", std::to_string(kPackage)});

    ASSERT_TRUE(WaitUntil([&] { return Journal(agent).find("\nupdate ") != std::string::npos; }))
        << Journal(agent) << agent.Diagnostics();
    const auto arrived = std::chrono::steady_clock::now();
    EXPECT_GE(arrived - sent, std::chrono::seconds(kUpdateDelaySeconds)) << "the update job waits updatejob_delay";
    // Exactly one request, for product 5, from the mirror's HTTP address.
    const std::string journal = Journal(agent);
    EXPECT_NE(journal.find("\nupdate http://127.0.0.2:8090\n"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\nupdate "), journal.rfind("\nupdate ")) << journal;

    // The job ends with its report in the computer's log and leaves nothing
    // pending for the reachable agent.
    ASSERT_TRUE(WaitUntil([&] { return NodeLog(push).find("[1513]") != std::string::npos; })) << NodeLog(push);
    EXPECT_TRUE(Pending(push).empty());
    EXPECT_EQ(Pending(pull), std::vector<std::wstring>{L"UpdateCommand 5"});
    EXPECT_TRUE(Pending(elsewhere).empty());

    // The pull-mode computer's agent registers and synchronises at its
    // start: it fetches the update with the same address and carries it out.
    CAgentTestInstance pullAgent(std::string(kGuid) + "-pull");
    pullAgent.AddPlugin("product5", AGENT_PRODUCT5_PLUGIN_FILE);
    pullAgent.Set("general", "pull_mode_enable", "true");
    pullAgent.Set("general", "vek_id", std::to_string(pull));
    pullAgent.SetServerUrl("http://127.0.0.1:" + std::to_string(server->SyncPort()));
    ASSERT_TRUE(Container().SetComputerUUID(pull, Utf8ToWide(pullAgent.Guid())));
    ASSERT_TRUE(pullAgent.Start()) << pullAgent.Diagnostics();
    ASSERT_TRUE(WaitUntil([&] { return Journal(pullAgent).find("\nupdate ") != std::string::npos; }))
        << pullAgent.Diagnostics();
    EXPECT_NE(Journal(pullAgent).find("\nupdate http://127.0.0.2:8090\n"), std::string::npos) << Journal(pullAgent);
    EXPECT_TRUE(WaitUntil([&] { return Pending(pull).empty(); })) << pullAgent.Diagnostics();
}

}  // namespace
