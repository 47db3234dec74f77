// The configuration job without an agent that answers: what each kind
// leaves behind for later, what the chain flag changes, what the node log
// says, and the kinds' job texts.

#include "jobs/CComputerConfigJob.h"

#include "ServerJobTestSupport.h"

#include "nodes/IServerTaskSource.h"
#include "sessions/ServerTaskRecords.h"

using namespace jobtest;

namespace {

class ConfigJobTest : public ServerJobTest {
protected:
    static CConfigTree Command(const std::wstring& name) {
        CConfigTree command;
        command.SetChild(name, L"")->SetChild(L"param", L"1");
        return command;
    }
};

struct PendingCase {
    int32_t kind;
    const wchar_t* pendingKind;
};

class ConfigJobPendingKinds : public ConfigJobTest, public ::testing::WithParamInterface<PendingCase> {};

// The agent is installed but does not answer (20001): every kind waits as
// its pending operation, the computer shows busy and the job succeeded.
TEST_P(ConfigJobPendingKinds, AnAbsentAgentGetsTheWorkAsItsPendingOperation) {
    const PendingCase& c = GetParam();
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    ServerTaskData task;
    task.TaskName = L"Nightly";
    CComputerConfigJob job(7, pc, kUnreachableName, c.kind, Command(L"scan"), kProduct,
                           c.kind == CComputerConfigJob::kKindServerTaskCommand ? &task : nullptr, false);
    job.Run();
    EXPECT_EQ(makers.Made(), std::vector<std::wstring>{c.pendingKind});
    EXPECT_TRUE(container->HasPendingOperations(pc));
    EXPECT_EQ(StateOf(pc), 20006);
    EXPECT_TRUE(Errors(pc, kProduct).empty());
}

INSTANTIATE_TEST_SUITE_P(ComputerConfigJob, ConfigJobPendingKinds,
                         ::testing::Values(PendingCase{0, L"Config"}, PendingCase{1, L"Config"},
                                           PendingCase{2, L"Command"}, PendingCase{3, L"Command"},
                                           PendingCase{4, L"UpdateCommand"}));

TEST_F(ConfigJobTest, ThroughAPendingOperationAnAbsentAgentFailsWith1503) {
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    CComputerConfigJob(7, pc, kUnreachableName, CComputerConfigJob::kKindCommand, Command(L"scan"), kProduct, nullptr,
                       true)
        .Run();
    EXPECT_TRUE(makers.Made().empty()) << "a chained job is never kept for later";
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, kProduct);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"The agent does not answer."), std::wstring::npos);
    EXPECT_EQ(errors.front().entry.text.rfind(L"Command: ", 0), 0u) << WideToUtf8(errors.front().entry.text);
    const std::string log = NodeLog(pc);
    EXPECT_NE(log.find("[1500]"), std::string::npos) << log;
    EXPECT_NE(log.find("[1503]"), std::string::npos) << log;
    // The console command's line names the computer, the job and the command.
    EXPECT_NE(log.find("(command scan)"), std::string::npos) << log;
}

TEST_F(ConfigJobTest, APendingOperationThatCannotBeMadeFailsTheJobInsteadOfLosingTheWork) {
    makers.refuse = true;
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    CComputerConfigJob(7, pc, kUnreachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(), kProduct,
                       nullptr, false)
        .Run();
    EXPECT_FALSE(container->HasPendingOperations(pc));
    EXPECT_EQ(Errors(pc, kProduct).size(), 1u);
    EXPECT_NE(NodeLog(pc).find("could not be kept as a pending operation"), std::string::npos);
}

TEST_F(ConfigJobTest, ComputersWithoutTheProductOrTheAgentAreLeftAlone) {
    for (const std::vector<uint32_t>& software : {std::vector<uint32_t>{kAgent}, std::vector<uint32_t>{kProduct}}) {
        const uint32_t pc = Computer(kUnreachableName, 20001, software);
        CComputerConfigJob(7, pc, kUnreachableName, CComputerConfigJob::kKindPushConfiguration, CConfigTree(), kProduct,
                           nullptr, false)
            .Run();
        EXPECT_TRUE(makers.Made().empty());
        EXPECT_TRUE(Errors(pc, kProduct).empty());
        EXPECT_EQ(NodeLog(pc).find("[1500]"), std::string::npos) << "nothing reported";
        EXPECT_EQ(StateOf(pc), 20001);
    }
}

TEST_F(ConfigJobTest, ServerTasksAreNeverSentFromAnEmptyTableWhileThereIsNone) {
    ASSERT_EQ(GetServerTaskSource(), nullptr);
    // Also a computer without any product (the job is for no product).
    const uint32_t pc = Computer(kUnreachableName, 20001, {});
    CComputerConfigJob(7, pc, kUnreachableName, CComputerConfigJob::kKindServerTasks, CConfigTree(), 0xFFFFFFFF,
                       nullptr, false)
        .Run();
    EXPECT_TRUE(makers.Made().empty()) << "not even for later";
    const std::vector<NodeErrorStateInfo> errors = Errors(pc, 0xFFFFFFFF);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().entry.text.find(L"not available yet"), std::wstring::npos);
    // The line of a server-task job names the computer and the job only.
    EXPECT_NE(NodeLog(pc).find("PC-1: Server tasks: "), std::string::npos) << NodeLog(pc);
}

TEST_F(ConfigJobTest, JobTextsFollowTheKind) {
    const uint32_t pc = Computer(kUnreachableName, 20001, {kAgent, kProduct});
    ServerTaskData task;
    task.TaskName = L"Nightly";
    const struct {
        int32_t kind;
        const ServerTaskData* task;
        std::wstring text;
    } cases[] = {
        {0, nullptr, L"Configuration"},
        {1, nullptr, L"Configuration"},
        {2, nullptr, L"Command"},
        {3, &task, L"Server task Nightly"},
        {5, nullptr, L"Server tasks"},
        {17, nullptr, L"Configuration"},
        // No update mirror is set up: the address is empty.
        {4, nullptr, L"Update from "},
    };
    for (const auto& c : cases) {
        CComputerConfigJob job(7, pc, kUnreachableName, c.kind, CConfigTree(), kProduct, c.task, false);
        EXPECT_EQ(job.GetJobText(), c.text) << c.kind;
    }
    EXPECT_EQ(GetNodeUpdateURL(pc), L"");
}

TEST_F(ConfigJobTest, AnUnknownKindDoesNothing) {
    const uint32_t pc = Computer(kUnreachableName, 20000, {kAgent, kProduct});
    CComputerConfigJob job(7, pc, kUnreachableName, 17, CConfigTree(), kProduct, nullptr, false);
    job.Run();
    EXPECT_TRUE(makers.Made().empty());
    EXPECT_TRUE(Errors(pc, kProduct).empty());
    EXPECT_FALSE(container->HasPendingOperations(pc));
}

}  // namespace
