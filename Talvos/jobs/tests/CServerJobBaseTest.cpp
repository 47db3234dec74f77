// The job frame: which states are probed anew, what the chain flag changes,
// what is posted, and a computer that went away. The agent port has no
// agent behind it, so a probe of the reachable name gives 20001 and a probe
// of the unresolvable name 20002 (with an agent recorded).

#include "jobs/CComputerConfigJob.h"
#include "jobs/CComputerSetupJob.h"

#include "ServerJobTestSupport.h"

#include "nodes/CComputerNode.h"

using namespace jobtest;

namespace {

enum class JobType { Config, Setup };

struct FrameCase {
    const char* name;
    JobType type;
    int32_t startState;
    const wchar_t* netName;
    bool chained;
    bool agentRecorded;
    bool minimizeRefresh;
    // Expected:
    int32_t finalState;
    bool failed;
    bool posted;
};

const FrameCase kFrameCases[] = {
    // A configuration job probes an agent that looked reachable; it is gone,
    // so the push waits as a pending operation and the computer shows busy.
    {"ConfigProbesAReachableAgent", JobType::Config, 20000, kReachableName, false, true, false, 20006, false, true},
    // ... but not a computer that is known to be unreachable.
    {"ConfigDoesNotProbe20002", JobType::Config, 20002, kReachableName, false, true, false, 20007, false, true},
    {"ConfigKeeps20001", JobType::Config, 20001, kUnreachableName, false, true, false, 20006, false, true},
    // Without the agent the configuration job has nothing to do.
    {"ConfigKeeps20003", JobType::Config, 20003, kUnreachableName, false, false, false, 20003, false, true},
    // A chained job never turns itself into a pending operation: it fails,
    // and the busy form goes back to the plain one.
    {"ChainedConfigFailsAfterTheProbe", JobType::Config, 20000, kReachableName, true, true, false, 20001, true, true},
    {"ChainedConfigTurns20006Back", JobType::Config, 20006, kUnreachableName, true, true, false, 20001, true, true},
    {"ChainedConfigTurns20007Back", JobType::Config, 20007, kReachableName, true, true, false, 20002, true, true},
    // A setup job probes a computer known to be unreachable.
    {"SetupProbes20002", JobType::Setup, 20002, kReachableName, false, true, false, 20001, false, true},
    {"ChainedSetupOnAnUnreachableComputerFails", JobType::Setup, 20007, kUnreachableName, true, true, false, 20002,
     true, true},
    // With minimize_refresh only a change or a failure is posted; the first
    // failure of a computer (error entry 0) too.
    {"MinimizedNothingChangedPostsNothing", JobType::Config, 20003, kUnreachableName, false, false, true, 20003, false,
     false},
    {"MinimizedStateChangePosts", JobType::Config, 20000, kReachableName, false, true, true, 20006, false, true},
    {"MinimizedFirstFailurePosts", JobType::Config, 20001, kUnreachableName, true, true, true, 20001, true, true},
};

class FrameTable : public ServerJobTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameTable, ProbeChainAndPostFollowTheStateAndTheJobKind) {
    const FrameCase& c = GetParam();
    config->manual_set(L"server.general", L"minimize_refresh", c.minimizeRefresh ? L"true" : L"false");
    std::vector<uint32_t> software{kProduct};
    if (c.agentRecorded) software.push_back(kAgent);
    const uint32_t pc = Computer(c.netName, c.startState, software);

    std::unique_ptr<CServerJobBase> job;
    if (c.type == JobType::Config) {
        CConfigTree data;
        data.SetChild(L"general", L"")->SetChild(L"key", L"value");
        job = std::make_unique<CComputerConfigJob>(7, pc, c.netName, CComputerConfigJob::kKindPushConfiguration, data,
                                                   kProduct, nullptr, c.chained);
    } else {
        job = std::make_unique<CComputerSetupJob>(nullptr, 7, pc, c.netName, kProduct, kProduct, CConfigTree(), false,
                                                  L"", L"", c.chained, false, nullptr, false);
    }
    const std::vector<Posted> atStart = OfCode(Posts(), ChangeNodeInfo);
    EXPECT_EQ(atStart.size(), c.minimizeRefresh ? 0u : 1u) << "the consoles see the job begin";
    job->Run();

    EXPECT_EQ(StateOf(pc), c.finalState);
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kProduct);
    EXPECT_EQ(!errors.empty(), c.failed);
    const int32_t code = c.type == JobType::Config ? 3 : 4;
    const std::vector<Posted> posted = OfCode(Posts(), code);
    ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
    if (!c.posted) return;
    EXPECT_EQ(posted[0].record.nodeId, pc);
    EXPECT_EQ(posted[0].record.nodeStatus, static_cast<uint32_t>(c.finalState));
    EXPECT_EQ(posted[0].record.softwareId, kProduct);
    if (c.failed) {
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(posted[0].Key(L"ErrorID"), std::to_wstring(errors.front().entry.errorId));
        EXPECT_EQ(posted[0].Key(L"ErrorString"), errors.front().entry.text);
        EXPECT_EQ(posted[0].Key(L"ErrorLeveL"), L"1");
    } else {
        EXPECT_EQ(posted[0].Key(L"ErrorID"), L"<none>");
    }
}

INSTANTIATE_TEST_SUITE_P(ServerJobBase, FrameTable, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ServerJobBaseTest : public ServerJobTest {};

TEST_F(ServerJobBaseTest, AChainedJobRunsTheComputersNextPendingOperationAndStaysBusy) {
    const uint32_t pc = Computer(kUnreachableName, 20006, {kAgent, kProduct});
    container->AddPendingOperation(pc, std::make_unique<RecordedOperation>(kProduct, L"First"));
    container->AddPendingOperation(pc, std::make_unique<RecordedOperation>(kProduct, L"Second"));
    std::vector<CConfigTree> before;
    container->GetAllPendingOperations(pc, before);
    ASSERT_EQ(before.size(), 2u);

    CComputerConfigJob(7, pc, kUnreachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(), kProduct,
                       nullptr, true)
        .Run();

    std::vector<CConfigTree> after;
    container->GetAllPendingOperations(pc, after);
    EXPECT_EQ(after.size(), 1u) << "the first one ran and was dropped";
    EXPECT_EQ(StateOf(pc), 20006) << "the chain goes on, the computer stays busy";
}

TEST_F(ServerJobBaseTest, AComputerThatWentAwayFailsTheJobWithoutTouchingIt) {
    const uint32_t stopped = Computer(kReachableName, 20000, {kAgent, kProduct});
    CComputerConfigJob job(7, stopped, kReachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(),
                           kProduct, nullptr, false);
    {
        CriticalSectionLock tree(container->GetTreeLock());
        static_cast<CComputerNode*>(container->FindNode(stopped))->RequestStop();
    }
    Posts();
    job.Run();
    const std::vector<NodeErrorStateInfo> errors = Errors(stopped, kProduct);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"no longer exists"), std::wstring::npos)
        << WideToUtf8(errors.front().entry.text);
    EXPECT_EQ(StateOf(stopped), 20000) << "not probed";

    // A computer deleted before its job ran: nothing is recorded anywhere.
    const uint32_t deleted = Computer(kReachableName, 20000, {kAgent, kProduct});
    CNodeContainer::IdList gone;
    ASSERT_TRUE(container->DeleteNode(deleted, gone));
    Posts();
    CComputerConfigJob late(7, deleted, kReachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(),
                            kProduct, nullptr, false);
    late.Run();
    EXPECT_TRUE(OfCode(Posts(), 3).empty());
    EXPECT_FALSE(container->IsComputer(deleted));
}

TEST_F(ServerJobBaseTest, NothingHappensWhileTheServerShutsDown) {
    // The flag stays set for the process: this runs in a child of its own.
    EXPECT_EXIT(
        {
            const uint32_t pc = Computer(kReachableName, 20000, {kAgent, kProduct});
            SetServerShuttingDown();
            CComputerConfigJob(7, pc, kReachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(),
                               kProduct, nullptr, false)
                .Run();
            std::exit(StateOf(pc) == 20000 && Errors(pc, kProduct).empty() && OfCode(Posts(), 3).empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
