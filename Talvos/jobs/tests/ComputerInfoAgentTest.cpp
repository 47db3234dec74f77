// The computer information job of a computer of the tree against the real
// agent: its state, its operating system as the agent reports it, what the
// node keeps and what the consoles are told.
#include "jobs/CComputerInfoJob.h"
#include "nodes/AgentStates.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CPendingOperation.h"
#include "nodes/IAsyncReplyQueueSource.h"
#include "peers/CAgentConnectionFactory.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"

#include "CAgentTestInstance.h"
#include "CTestTempDir.h"
#include "DataTypes/CConfigTree.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Offers one queue as the whole list of reply queues, so what a job posts to the consoles lands
// where the test can take it. The queue is shared, so a holder of the list keeps it alive.
class CapturedReplies : public IAsyncReplyQueueSource {
public:
    std::shared_ptr<CAsyncReplyQueue> queue = std::make_shared<CAsyncReplyQueue>(10u);
    void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) override {
        queues.clear();
        queues.push_back(queue);
    }
    // The values of the last posted tree's item.
    std::map<std::wstring, std::wstring> Last() {
        std::map<std::wstring, std::wstring> values;
        // Drains the queue, so the values of earlier trees are dropped and a second call sees just
        // what was posted in between. With nothing new the map is empty, and at() on it throws.
        while (std::unique_ptr<CNodeInfoTree> tree = queue->TakeNext()) {
            // Cleared before the check for an item: if the last tree has none, the result is empty
            // and not the values of the tree before it.
            values.clear();
            if (!tree->First()) continue;
            for (const auto& child : tree->GetCurrentItem()->GetChildren())
                values[child.first] = child.second->GetString();
        }
        return values;
    }
};

class ComputerInfoWithAgent : public ::testing::Test {
protected:
    // The order matters: the node is added first because the agent is configured with its UUID and
    // id, and the agent is started before its port is written to the configuration.
    void SetUp() override {
        ASSERT_TRUE(localizer.Load(Utf8ToWide(KV_MESSAGE_FILE)));
        SetMessageLocalizer(&localizer);
        nodes.SetLogDirectory(logs.WPath());
        SetNodeContainer(&nodes);
        computer = nodes.AddComputerNode(0, L"PC1", L"127.0.0.1", 0xFFFFFFFF, L"pc1.log", false);
        ASSERT_NE(computer, 0xFFFFFFFFu);
        std::wstring uuid;
        ASSERT_TRUE(nodes.GetComputerUUID(computer, uuid, true));
        agent.SetGuid(WideToUtf8(uuid));
        // The agent answers its liveness check with the computer's id.
        agent.Set("general", "vek_id", std::to_string(computer));
        ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
        config.manual_set(L"server", L"communication", L"agentport", std::to_wstring(agent.Port()));
        SetServerConfig(&config);
        SetAgentConnectionFactory(&factory);
        SetAsyncReplyQueueSource(&replies);
    }
    // Runs before the members are destroyed, also after a failed or skipped test. The globals hold
    // addresses of these members, so they are cleared here, in the reverse order of SetUp.
    void TearDown() override {
        SetAsyncReplyQueueSource(nullptr);
        SetAgentConnectionFactory(nullptr);
        SetServerConfig(nullptr);
        SetNodeContainer(nullptr);
        SetMessageLocalizer(nullptr);
    }
    std::wstring Text(uint32_t id) { return CKvMessage(&localizer).FormatText(id); }

    CKvLocalizer localizer;
    CTestTempDir logs{"kvinfoagent"};
    // Members are built in the order of declaration: the path comes from logs and the factory
    // below takes the address of config, so neither may move above what it uses.
    CServerServiceConfig config{logs.WPath("vek.conf")};
    CAgentConnectionFactory factory{&config};
    CNodeContainer nodes{0};
    CAgentTestInstance agent;
    CapturedReplies replies;
    uint32_t computer = 0;
};

TEST_F(ComputerInfoWithAgent, AnAnsweringAgentGivesItsSystemAndCountsAsInstalled) {
    CComputerInfoJob job(0, CComputerInfoJob::kKindTreeComputer, computer, L"127.0.0.1", true, L"", L"");
    job.Run();
    EXPECT_EQ(job.GetState(), AGENT_STATE_AGENT_REACHABLE) << agent.Diagnostics();
    EXPECT_NE(job.GetOsText(), L"-");
    EXPECT_NE(nodes.GetOsVersion(computer), 0u);
    CConfigTree detail;
    EXPECT_EQ(nodes.GetNodeStatus(computer, detail), AGENT_STATE_AGENT_REACHABLE);
    const auto posted = replies.Last();
    // The tree carries the state as decimal text: AGENT_STATE_AGENT_REACHABLE appears as 20000.
    EXPECT_EQ(posted.at(L"NodeStatus"), L"20000");
    EXPECT_EQ(posted.at(L"Os"), job.GetOsText());
    EXPECT_EQ(posted.at(L"ClientService"), Text(2004));

    // Without its agent the computer still answers the echo: the agent
    // counts as installed but not answering, and the system is unknown
    // (no file share here).
    ASSERT_EQ(agent.Stop(), 0);
    // Same arguments as the first job, so the stopped agent accounts for the different result.
    CComputerInfoJob again(0, CComputerInfoJob::kKindTreeComputer, computer, L"127.0.0.1", true, L"", L"");
    again.Run();
    // Whether the echo gets an answer depends on the machine. Without one the computer looks
    // unreachable, and the remaining checks would not apply; those above have already run.
    if (again.GetState() == AGENT_STATE_UNREACHABLE_WITH_AGENT) GTEST_SKIP() << "no ICMP echo here";
    EXPECT_EQ(again.GetState(), AGENT_STATE_AGENT_NOT_ANSWERING);
    EXPECT_EQ(again.GetOsText(), L"-");
    EXPECT_EQ(replies.Last().at(L"ClientService"), Text(2004));
}

TEST_F(ComputerInfoWithAgent, ALightRefreshAsksOnlyAPullModeAgentToSynchronise) {
    CConfigTree detail;
    detail.SetChild(L"Os", L"Linux");
    // The stored status is planted once before the loop. Both passes must post it unchanged, which
    // shows that the light refresh reads the node instead of building a new status.
    ASSERT_TRUE(nodes.SetComputerStatus(computer, AGENT_STATE_AGENT_REACHABLE, false, &detail));
    for (const bool pull : {false, true}) {
        SCOPED_TRACE(pull ? "pull mode" : "push mode");
        ASSERT_TRUE(nodes.SetUsePull(computer, pull));
        // The log keeps growing over both passes. Searching from its length before the job counts
        // only a request made in this pass.
        const size_t logStart = agent.ReadLog().size();
        CComputerInfoJob job(0, CComputerInfoJob::kKindTreeComputer, computer, L"127.0.0.1", false, L"", L"");
        job.Run();
        // The log is read as soon as Run returns, so the agent must have noted the request by
        // then.
        const bool asked = agent.ReadLog().find("Server asks for a synchronization", logStart) != std::string::npos;
        EXPECT_EQ(asked, pull) << agent.Diagnostics();
        // The stored status goes to the consoles as it is.
        const auto posted = replies.Last();
        EXPECT_EQ(posted.at(L"NodeStatus"), L"20000");
        EXPECT_EQ(posted.at(L"Os"), L"Linux");
    }
}

// Work waiting for the computer, as the node tree keeps it.
class WaitingOperation : public CPendingOperation {
public:
    // Empty because the operation is never meant to run here; its presence in the computer's list
    // is what changes the state.
    void Execute() override {}
    std::wstring GetKindName() const override { return L"Config"; }
    std::wstring GetKindText() const override { return L"waiting"; }
};

TEST_F(ComputerInfoWithAgent, PendingWorkShowsTheBusyFormOfTheState) {
    ASSERT_TRUE(nodes.AddPendingOperation(computer, std::make_unique<WaitingOperation>()));
    CComputerInfoJob job(0, CComputerInfoJob::kKindTreeComputer, computer, L"127.0.0.1", true, L"", L"");
    job.Run();
    // The agent answers as in the first test, yet the waiting operation turns 20000 into 20008.
    // The job, the node and the posted tree must agree on it.
    EXPECT_EQ(job.GetState(), AGENT_STATE_BUSY_AGENT_REACHABLE) << agent.Diagnostics();
    CConfigTree detail;
    EXPECT_EQ(nodes.GetNodeStatus(computer, detail), AGENT_STATE_BUSY_AGENT_REACHABLE);
    EXPECT_EQ(replies.Last().at(L"NodeStatus"), L"20008");
}

}  // namespace
