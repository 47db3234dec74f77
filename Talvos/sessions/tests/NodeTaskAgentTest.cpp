// A node task of a group in the running server, from the console's AddTask
// through the server's scheduler and the real computer jobs to real agent
// programs on loopback (with the fixture plug-in, product 101, which journals
// the commands it is given). When its time comes, the task reaches only the
// agents that cannot run tasks themselves (revision below 2); run by hand it
// reaches every push-mode agent, and a pull-mode one gets a pending command.
// An agent that is stopped gets the command as a pending operation, which
// reaches it once it is back.

#include "ConsoleOpsTestSupport.h"

#include "CAgentTestInstance.h"
#include "KvLoopback.h"

#include "jobs/CJobExecutor.h"
#include "nodes/CComputerNode.h"
#include "scheduler/CServerTasks.h"
#include "scheduler/CVekTaskScheduledObject.h"
#include "service/ServerGlobals.h"

#include "DataTypes/CConfigTree.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using consoletest::AdminConsoleTest;

constexpr uint32_t kProduct = 101;
constexpr uint32_t kNoNode = CNodeContainer::kNoNode;

// Polls for up to 60 s; the condition's last answer.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How often the fixture plug-in of the agent was given the command.
size_t CommandsGiven(const CAgentTestInstance& agent, const std::string& command) {
    const std::string journal = kvtest::ReadTextFile(agent.JournalDir() + "/FixturePlugin.journal");
    const std::string line = "commandProduct " + command + "\n";
    size_t count = 0;
    for (size_t at = journal.find(line); at != std::string::npos; at = journal.find(line, at + line.size())) ++count;
    return count;
}

class NodeTaskAgent : public AdminConsoleTest {
protected:
    void SetUp() override {
        AdminConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        group = Container().InsertGroupNode(0, L"Sales", kNoNode, L"");
        oldAgent = Computer(L"old-agent", L"127.0.0.1", 1, false, true);
        stoppedAgent = Computer(L"stopped-agent", L"127.0.0.1", 1, false, true);
        newPush = Computer(L"new-push", L"127.0.0.1", 2, false, true);
        newPull = Computer(L"new-pull", L"new-pull", 2, true, true);
        withoutProduct = Computer(L"without-product", L"127.0.0.1", 1, false, false);
        ASSERT_NO_FATAL_FAILURE(Serve(oldAgent, oldAgentProgram));
        ASSERT_NO_FATAL_FAILURE(Serve(newPush, newPushProgram));
        ASSERT_NO_FATAL_FAILURE(Serve(withoutProduct, withoutProductProgram));
        // The stopped agent ran once at its port and was stopped.
        ASSERT_NO_FATAL_FAILURE(Serve(stoppedAgent, stoppedProgram));
        stoppedProgram.SetPort(stoppedProgram.Port());
        stoppedProgram.Stop();
    }
    void TearDown() override {
        // The jobs end before the agents and the server go.
        if (CJobExecutor* executor = GetJobExecutor()) executor->WaitUntilIdle();
        AdminConsoleTest::TearDown();
    }

    // A computer of the group with the agent installed and, when asked,
    // the task's product, as the agent reported them.
    uint32_t Computer(const std::wstring& name, const std::wstring& netName, uint32_t revision, bool pull,
                      bool withProduct) {
        const uint32_t id = Container().AddComputerNode(group, name, netName, kNoNode, L"", false);
        Container().SetAgentRevision(id, revision);
        Container().SetUsePull(id, pull);
        Container().SetNodeSoftwareID(id, 3, false);
        if (withProduct) Container().SetNodeSoftwareID(id, kProduct, false);
        Container().SetAgentAvailable(id, true);
        return id;
    }
    // Starts the computer's agent (its GUID, its id, its port), as after its
    // registration.
    void Serve(uint32_t id, CAgentTestInstance& agent) {
        agent.SetGuid("node-task-agent-" + std::to_string(id));
        agent.AddFixturePlugin();
        agent.Set("general", "vek_id", std::to_string(id));
        ASSERT_TRUE(Container().SetComputerUUID(id, Utf8ToWide(agent.Guid())));
        ASSERT_TRUE(agent.Start()) << agent.Diagnostics();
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

    // The console adds a one-time task with the command on the group; its
    // id.
    uint32_t AddTask(const std::string& command, int32_t start) {
        Task task;
        task.name = "Scan " + command;
        task.periodicity = 0;
        task.weekDays = 127;
        // The server's own zone: the task's clock is the server's.
        task.clienttimezoneoffset = getTimezone();
        task.command.name = command;
        CommandParam depth;
        depth.name = "depth";
        depth.value = "full";
        task.command.parameters.push_back(depth);
        task.start = start;
        CSoapNodeIDs ids{};
        unsigned int node = group;
        ids.__sizepulNodeIDs = 1;
        ids.pulNodeIDs = &node;
        struct empty out;
        EXPECT_EQ(soap_call_AddTask(soap(), endpoint(), "", ids, kProduct, task, true, &out), SOAP_OK)
            << admin->FaultText();
        ServerTaskList tasks;
        server->Manager().GetServerTasks()->GetNodeTasks(group, tasks);
        EXPECT_FALSE(tasks.empty());
        return tasks.empty() ? 0 : tasks.back().TaskID;
    }
    // A task due in a few seconds. Its start must still lie ahead when the
    // server files it, else it never comes due: a start that passed before
    // the reply came is tried again further ahead.
    uint32_t AddTaskDueSoon(const std::string& command) {
        for (int32_t ahead = 2; ahead <= 64; ahead *= 2) {
            const int32_t start = static_cast<int32_t>(std::time(nullptr)) + ahead;
            const uint32_t id = AddTask(command, start);
            if (id == 0 || std::time(nullptr) < start) return id;
            server->Manager().GetServerTasks()->DeleteTask(group, id);
        }
        ADD_FAILURE() << "the console's AddTask took more than a minute";
        return 0;
    }
    int32_t StateOf(uint32_t taskId) {
        ServerTaskList tasks;
        server->Manager().GetServerTasks()->GetNodeTasks(group, tasks);
        for (const ServerTaskData& task : tasks)
            if (task.TaskID == taskId) return static_cast<int32_t>(task.State);
        return -1;
    }

    uint32_t group = 0, oldAgent = 0, stoppedAgent = 0, newPush = 0, newPull = 0, withoutProduct = 0;
    CAgentTestInstance oldAgentProgram, stoppedProgram, newPushProgram, withoutProductProgram;
};

TEST_F(NodeTaskAgent, ATaskComingDueReachesTheOldAgentsAndARunByHandEveryAgent) {
    const uint32_t task = AddTaskDueSoon("scan");
    ASSERT_NE(task, 0u);
    EXPECT_EQ(StateOf(task), CVekTaskScheduledObject::kStateNotTime);

    // Its time comes: only the agents of revision 1 hear of it from the
    // server, the stopped one as a pending command.
    ASSERT_TRUE(Eventually([&] { return CommandsGiven(oldAgentProgram, "scan") == 1; }))
        << oldAgentProgram.Diagnostics();
    ASSERT_TRUE(Eventually([&] { return !Pending(stoppedAgent).empty(); }));
    GetJobExecutor()->WaitUntilIdle();
    EXPECT_EQ(Pending(stoppedAgent), std::vector<std::wstring>{L"Command 101"});
    // The jobs have their copies of the task; the task itself stays in
    // progress.
    EXPECT_EQ(StateOf(task), CVekTaskScheduledObject::kStateInProgress);
    EXPECT_EQ(CommandsGiven(newPushProgram, "scan"), 0u) << "a revision-2 agent runs the task itself";
    EXPECT_TRUE(Pending(newPush).empty());
    EXPECT_TRUE(Pending(newPull).empty());
    EXPECT_EQ(CommandsGiven(withoutProductProgram, "scan"), 0u);
    EXPECT_TRUE(Pending(withoutProduct).empty());

    // Run by hand: every push-mode agent with the product gets it now, the
    // pull-mode one finds it pending at its next poll.
    struct empty out;
    ASSERT_EQ(soap_call_ExecuteTask(soap(), endpoint(), "", group, task, &out), SOAP_OK) << admin->FaultText();
    ASSERT_TRUE(Eventually([&] {
        return CommandsGiven(oldAgentProgram, "scan") == 2 && CommandsGiven(newPushProgram, "scan") == 1;
    })) << oldAgentProgram.Diagnostics()
        << newPushProgram.Diagnostics();
    ASSERT_TRUE(Eventually([&] { return !Pending(newPull).empty(); }));
    GetJobExecutor()->WaitUntilIdle();
    EXPECT_EQ(Pending(newPull), std::vector<std::wstring>{L"Command 101"});
    EXPECT_EQ(CommandsGiven(withoutProductProgram, "scan"), 0u);
    EXPECT_TRUE(Pending(withoutProduct).empty());
}

TEST_F(NodeTaskAgent, TheCommandAStoppedAgentMissedReachesItWhenItIsBack) {
    const uint32_t task = AddTaskDueSoon("inventory");
    ASSERT_NE(task, 0u);
    ASSERT_TRUE(Eventually([&] { return !Pending(stoppedAgent).empty(); }));
    GetJobExecutor()->WaitUntilIdle();
    ASSERT_EQ(Pending(stoppedAgent), std::vector<std::wstring>{L"Command 101"});
    EXPECT_EQ(CommandsGiven(stoppedProgram, "inventory"), 0u);

    // The agent comes back at its port and registers with the server, which
    // calls it back and then runs what waits for it.
    stoppedProgram.SetServerUrl("http://127.0.0.1:" + std::to_string(server->SyncPort()));
    ASSERT_TRUE(stoppedProgram.Start()) << stoppedProgram.Diagnostics();
    ASSERT_TRUE(Eventually([&] { return CommandsGiven(stoppedProgram, "inventory") == 1; }))
        << stoppedProgram.Diagnostics() << server->Log();
    GetJobExecutor()->WaitUntilIdle();
    EXPECT_TRUE(Pending(stoppedAgent).empty());
}

TEST_F(NodeTaskAgent, APullModeAgentCarriesOutTheCommandOfARunByHandWhenItSynchronises) {
    // A task of tomorrow, run by hand now.
    const uint32_t task = AddTask("scan", static_cast<int32_t>(std::time(nullptr)) + 86400);
    ASSERT_NE(task, 0u);
    struct empty out;
    ASSERT_EQ(soap_call_ExecuteTask(soap(), endpoint(), "", group, task, &out), SOAP_OK) << admin->FaultText();
    ASSERT_TRUE(Eventually([&] { return !Pending(newPull).empty(); }));
    GetJobExecutor()->WaitUntilIdle();
    ASSERT_EQ(Pending(newPull), std::vector<std::wstring>{L"Command 101"});

    // The pull-mode agent registers with the server and synchronises at its
    // start: it fetches the command, carries it out and takes it off the
    // list.
    CAgentTestInstance pullProgram;
    pullProgram.Set("general", "pull_mode_enable", "true");
    pullProgram.SetServerUrl("http://127.0.0.1:" + std::to_string(server->SyncPort()));
    ASSERT_NO_FATAL_FAILURE(Serve(newPull, pullProgram));
    ASSERT_TRUE(Eventually([&] { return CommandsGiven(pullProgram, "scan") == 1; })) << pullProgram.Diagnostics();
    ASSERT_TRUE(Eventually([&] { return Pending(newPull).empty(); })) << pullProgram.Diagnostics();
    EXPECT_EQ(CommandsGiven(pullProgram, "scan"), 1u);
}

}  // namespace
