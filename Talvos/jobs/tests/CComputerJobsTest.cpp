// Queueing the computer jobs: on the caller's executor, else on the global
// one, refused (false) when there is none; what reaches the job.

#include "jobs/CComputerJobs.h"
#include "jobs/CJobExecutor.h"

#include "ServerJobTestSupport.h"

#include "sessions/ServerTaskRecords.h"

using namespace jobtest;

namespace {

class ComputerJobsTest : public ServerJobTest {
protected:
    // Runs what was queued: the executor's end waits for its running jobs.
    static void Drain(std::unique_ptr<CJobExecutor>& executor) {
        executor->WaitUntilIdle();
        executor.reset();
    }

    CComputerJobs jobs;
};

TEST_F(ComputerJobsTest, EachQueueOperationRunsItsJobOnTheGivenExecutor) {
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    auto executor = std::make_unique<CJobExecutor>(1, false);
    CConfigTree data;
    data.SetChild(L"scan", L"");
    ServerTaskData task;
    task.TaskName = L"Nightly";
    EXPECT_TRUE(jobs.QueueComputerConfigJob(executor.get(), 7, pc, kUnreachableName,
                                            IComputerJobs::kConfigKindConfiguration, data, kProduct, 0));
    EXPECT_TRUE(jobs.QueueComputerTaskJob(executor.get(), 7, pc, kUnreachableName, data, kProduct, task));
    EXPECT_TRUE(jobs.QueueComputerConfigJob(executor.get(), 7, pc, kUnreachableName,
                                            IComputerJobs::kConfigKindProductUpdate, CConfigTree(), kProduct, 0));
    // An installation of a product on the computer whose agent is away; the
    // deploy-agents right is the job's "agent first" (not needed here).
    const uint32_t away = Computer(kUnreachableName, 20002, {kAgent});
    EXPECT_TRUE(jobs.QueueComputerSetupJob(executor.get(), 7, away, kUnreachableName, 121, 121, CConfigTree(), false,
                                           false, L"", L"", true, nullptr));
    Drain(executor);
    EXPECT_EQ(makers.Made(), (std::vector<std::wstring>{L"Config", L"Command", L"UpdateCommand", L"Setup:install"}));
}

TEST_F(ComputerJobsTest, WithoutAnExecutorEveryJobIsRefused) {
    ASSERT_EQ(GetJobExecutor(), nullptr);
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    EXPECT_FALSE(jobs.QueueComputerConfigJob(nullptr, 7, pc, kUnreachableName, 0, CConfigTree(), kProduct, 0));
    EXPECT_FALSE(
        jobs.QueueComputerTaskJob(nullptr, 7, pc, kUnreachableName, CConfigTree(), kProduct, ServerTaskData()));
    EXPECT_FALSE(jobs.QueueComputerSetupJob(nullptr, 7, pc, kUnreachableName, kProduct, kProduct, CConfigTree(), false,
                                            false, L"", L"", false, nullptr));
    EXPECT_FALSE(QueueChainedConfigJob(7, pc, kUnreachableName, 0, CConfigTree(), kProduct));
    EXPECT_FALSE(QueueChainedSetupJob(7, pc, kUnreachableName, kProduct, kProduct, true, nullptr, false));
    EXPECT_TRUE(makers.Made().empty());
    EXPECT_TRUE(OfCode(Posts(), ChangeNodeInfo).empty()) << "no job was made";
}

TEST_F(ComputerJobsTest, ChainedJobsRunOnTheGlobalExecutorAndAreNeverKeptForLater) {
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    auto executor = std::make_unique<CJobExecutor>(1, false);
    SetJobExecutor(executor.get());
    EXPECT_TRUE(QueueChainedConfigJob(7, pc, kUnreachableName, 2, CConfigTree(), kProduct));
    const uint32_t away = Computer(kUnreachableName, 20002, {kAgent});
    EXPECT_TRUE(QueueChainedSetupJob(7, away, kUnreachableName, 121, 121, true, nullptr, false));
    Drain(executor);
    SetJobExecutor(nullptr);
    EXPECT_TRUE(makers.Made().empty());
    // Both failed on the absent agent and recorded it.
    EXPECT_EQ(Errors(pc, kProduct).size(), 1u);
    EXPECT_EQ(Errors(away, 121).size(), 1u);
}

}  // namespace
