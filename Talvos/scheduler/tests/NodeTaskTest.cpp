// A node task's run against a node tree: which computers get a job, which a
// pending command, and which nothing (their agents run the task themselves).

#include "SchedulerTestSupport.h"

#include "scheduler/CServerTask.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CPendingOperation.h"
#include "nodes/IComputerJobs.h"

#include "DataTypes/CConfigTree.h"

#include <map>

namespace schedtest {
namespace {

// Runs CServerTask over a small tree and records what it asks for through IComputerJobs, so no
// agent is contacted. The recorder is registered with SetComputerJobs before each test and taken
// out after it. What a computer gets depends on its agent revision, its pull setting, whether it
// has the product, and whether the run was started by hand: revision 1 gets a job in either case,
// while later revisions get one, or a pending command when they pull, only in a run by hand.
constexpr uint32_t kProduct = 5;

// Implements what CPendingOperation demands with nothing to carry out; the tests only look at
// whether the container holds one.
class PendingCommand : public CPendingOperation {
public:
    explicit PendingCommand(uint32_t productId) : CPendingOperation(productId) {}
    void Execute() override {}
    std::wstring GetKindName() const override { return L"Command"; }
    std::wstring GetKindText() const override { return L"Command"; }
    std::wstring GetDetailsText() const override { return L""; }
};

// Records the jobs and pending commands a task makes.
class RecordingJobs : public IComputerJobs {
public:
    // Keyed by node id, so the comparisons do not depend on the order in which the task visits the
    // computers.
    std::map<uint32_t, std::wstring> taskJobs;  // computer -> command name
    std::vector<uint32_t> pendingCommands;      // product of each
    uint32_t lastTaskId = 0;

    // Answers that no job was queued and records nothing, like the configuration and setup jobs
    // below.
    bool QueueComputerInfoJob(CJobExecutor*, uint32_t, uint32_t, uint32_t, const std::wstring&, bool,
                              const std::wstring&, const std::wstring&) override {
        return false;
    }
    bool QueueComputerConfigJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t, const CConfigTree&,
                                uint32_t, uint32_t) override {
        return false;
    }
    bool QueueComputerTaskJob(CJobExecutor*, uint32_t, uint32_t nodeId, const std::wstring&, const CConfigTree& command,
                              uint32_t productId, const ServerTaskData& task) override {
        EXPECT_EQ(productId, kProduct);
        std::wstring name;
        // The command arrives as a tree whose first child bears the command's name and holds its
        // parameters. An empty tree leaves the name empty, which the tests then see as a
        // difference from "Scan".
        if (!command.GetChildren().empty()) {
            const auto& [first, tree] = *command.GetChildren().begin();
            name = first;
            const CConfigTree* depth = tree->GetChild(L"depth");
            // The pointer is tested first, so a missing parameter fails the expectation instead of
            // crashing the run.
            EXPECT_TRUE(depth && depth->GetString() == L"full");
        }
        taskJobs[nodeId] = name;
        lastTaskId = task.TaskID;
        return true;
    }
    bool QueueComputerSetupJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t, uint32_t,
                               const CConfigTree&, bool, bool, const std::wstring&, const std::wstring&, bool,
                               const SetupFileParameters*) override {
        return false;
    }
    std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t) override { return nullptr; }
    std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t, uint32_t, bool, const SetupFileParameters*,
                                                            bool) override {
        return nullptr;
    }
    std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree&) override {
        pendingCommands.push_back(productId);
        // A real object is needed here, as the test by hand checks that the container holds a
        // pending operation for the pull agent.
        return std::make_unique<PendingCommand>(productId);
    }
    std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t) override { return nullptr; }
    std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() override { return nullptr; }
};

class NodeTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetComputerJobs(&jobs);
        // The group must exist before the computers, since Computer inserts them below it.
        group = container.InsertGroupNode(0, L"Sales", kNone, L"");
        oldAgent = Computer(L"old", 1, false, true);
        newPush = Computer(L"push", 2, false, true);
        newPull = Computer(L"pull", 2, true, true);
        // Revision 1 like the old agent, so the missing product is the one thing that keeps it
        // from getting a job.
        withoutProduct = Computer(L"bare", 1, false, false);
        environment.nodes = &container;
        environment.clock = &clock;
    }
    // The registered pointer leads to a member of the fixture, which is destroyed after this call.
    void TearDown() override { SetComputerJobs(nullptr); }

    uint32_t Computer(const std::wstring& name, uint32_t revision, bool pull, bool withProduct) {
        const uint32_t id = container.AddComputerNode(group, name, name, kNone, L"", false);
        container.SetAgentRevision(id, revision);
        container.SetUsePull(id, pull);
        // Set for every computer, so availability plays no part in who is chosen.
        container.SetAgentAvailable(id, true);
        if (withProduct) container.UpdateNodeSoftware(id, {kProduct});
        return id;
    }
    ServerTaskData Record() {
        ServerTaskData record;
        record.TaskName = L"scan";
        record.TaskID = 10007;
        record.Type = kServerTaskOnNodes;
        record.TaskSoftwareID = kProduct;
        record.Command.name = L"Scan";
        // Becomes the "depth" child that the recorder checks below the command's name.
        record.Command.parameters = {{L"depth", L"full"}};
        return record;
    }

    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    FakeClock clock{1700000000};
    RecordingJobs jobs;
    CNodeContainer container{0};
    CServerTaskEnvironment environment;
    uint32_t group = 0, oldAgent = 0, newPush = 0, newPull = 0, withoutProduct = 0;
};

TEST_F(NodeTaskTest, AScheduledRunReachesOnlyAgentsThatCannotRunTasksThemselves) {
    // The task is given the group, and the computers below it are its targets.
    CServerTask task(group, Record(), environment);
    task.Execute();
    // The two agents of revision 2 run the task by their own schedule; a job from the server would
    // make them run it twice.
    EXPECT_EQ(jobs.taskJobs, (std::map<uint32_t, std::wstring>{{oldAgent, L"Scan"}}));
    EXPECT_EQ(jobs.lastTaskId, 10007u);
    EXPECT_TRUE(jobs.pendingCommands.empty());
    // With a job handed out, the task is in progress rather than finished.
    EXPECT_EQ(task.GetRecord().State, CVekTaskScheduledObject::kStateInProgress);
}

TEST_F(NodeTaskTest, ARunByHandGivesPushAgentsAJobAndPullAgentsAPendingCommand) {
    CServerTask task(group, Record(), environment);
    // Has to come before Execute; it is the only difference from the scheduled run above.
    task.SetRunNow();
    task.Execute();
    EXPECT_EQ(jobs.taskJobs, (std::map<uint32_t, std::wstring>{{oldAgent, L"Scan"}, {newPush, L"Scan"}}));
    // One command, for the pull agent, is left in the container for it. The bare computer gets
    // nothing in a run by hand either.
    EXPECT_EQ(jobs.pendingCommands, std::vector<uint32_t>{kProduct});
    EXPECT_TRUE(container.HasPendingOperations(newPull));
}

TEST_F(NodeTaskTest, AScheduledRunOnNewAgentsOnlyMakesNoJobAndLeavesTheState) {
    // A group of its own, so the old agent below "Sales" is out of the task's reach.
    const uint32_t modern = container.InsertGroupNode(0, L"Modern", kNone, L"");
    const uint32_t pc = container.AddComputerNode(modern, L"m1", L"m1", kNone, L"", false);
    container.SetAgentRevision(pc, 3);
    container.SetAgentAvailable(pc, true);
    container.UpdateNodeSoftware(pc, {kProduct});
    CServerTask task(modern, Record(), environment);
    task.Execute();
    EXPECT_TRUE(jobs.taskJobs.empty());
    // No job was made, so the task must not be shown as in progress with nothing that could end
    // it.
    EXPECT_EQ(task.GetRecord().State, CVekTaskScheduledObject::kStateNotTime);
}

}  // namespace
}  // namespace schedtest
