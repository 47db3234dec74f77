/*
 * Checks the manager's work on single nodes: insertion and deletion with their logs, notices and
 * jobs, and the conversations with agents. The manager combines the container, which holds the
 * tree, with a session double that supplies directories and job executors, while a scripted agent
 * double decides how each probe is answered and logs what was called. Several tests also demand
 * that the tree lock is not held while an agent is opened, as a slow computer would otherwise
 * block everyone who needs the tree.
 */
#include "nodes/CNodeManager.h"

#include "nodes/CNodeStateManager.h"

#include "NodeServiceDoubles.h"

namespace nodetest {
namespace {

class CNodeManagerTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        fs::create_directories(temp.path() / "session" / "logs");
        fs::create_directories(temp.path() / "session" / "Temp");
        session = std::make_unique<RecordingSession>(temp.wfile("session"));
        group = Group(0, L"G");
        pc = Computer(group, L"pc", 20000);
        // Gives pc a log file, which NodeLog() reads to see what the manager recorded.
        container->FindNode(pc)->InitLogFile(logs);
        // The last argument makes G the current node, the one that id 0 stands for in FindNode; in
        // the container 0 is the root.
        manager = std::make_unique<CNodeManager>(*container, session.get(), group);
        Notices();
    }
    void TearDown() override {
        manager.reset();
        NodeTreeTest::TearDown();
    }
    // The content of the computer's own log.
    std::string NodeLog(uint32_t id) {
        std::wstring name;
        container->GetNodeLogFileName(id, name);
        return ReadFile(temp.path() / "logs" / WideToUtf8(name));
    }

    std::unique_ptr<RecordingSession> session;
    std::unique_ptr<CNodeManager> manager;
    uint32_t group = 0, pc = 0;
};

TEST_F(CNodeManagerTest, IdZeroStandsForTheCurrentNode) {
    EXPECT_EQ(manager->FindNode(0), container->FindNode(group));
    EXPECT_EQ(manager->FindNode(pc), container->FindNode(pc));
    EXPECT_EQ(&manager->GetNodeContainer(), container.get());
    EXPECT_TRUE(manager->IsComputer(pc));
    EXPECT_TRUE(manager->NetNameExists(L"PC"));
}

TEST_F(CNodeManagerTest, InsertedNodesGetTheirLogAnnouncementAndInformationJob) {
    const uint32_t sub = manager->InsertGroupNode(group, L"Sub");
    ASSERT_NE(sub, CNodeContainer::kNoNode);
    std::wstring logName;
    container->GetNodeLogFileName(sub, logName);
    EXPECT_FALSE(logName.empty());
    EXPECT_EQ(manager->InsertGroupNode(4711, L"x"), CNodeContainer::kNoNode);

    const uint32_t computer = manager->InsertComputerNode(sub, L"Neu", L"neu");
    ASSERT_NE(computer, CNodeContainer::kNoNode);
    container->GetNodeLogFileName(computer, logName);
    EXPECT_TRUE(fs::exists(temp.path() / "session" / "logs" / WideToUtf8(logName)));
    // The new group brings no information job, so the one entry belongs to the computer.
    const std::vector<JobCall> info = jobs.Calls(L"info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].nodeId, computer);
    EXPECT_EQ(info[0].executor, session->GetComputerInfoJobExecutor());
    EXPECT_EQ(info[0].context, 77u);
    EXPECT_TRUE(info[0].flag);
    // The consoles hear of both new nodes.
    const std::vector<Posted> posted = Notices();
    // The refused insertion under 4711 posted nothing, otherwise there would be three.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].record.dataType, 5);
    EXPECT_EQ(posted[0].record.nodeId, sub);
    EXPECT_EQ(posted[0].record.parentId, group);
    EXPECT_EQ(posted[1].record.dataType, 5);
    EXPECT_EQ(posted[1].record.nodeId, computer);
}

TEST_F(CNodeManagerTest, DeletingTellsTheConsolesTheFormerParent) {
    CNodeContainer::IdList removed;
    ASSERT_TRUE(manager->DeleteNode(pc, removed));
    EXPECT_EQ(removed, CNodeContainer::IdList{pc});
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.dataType, 6);
    // The container posts nothing on deletion, so the manager does it, and it needs the parent's
    // id from before the node is gone.
    EXPECT_EQ(posted[0].record.parentId, group);
    EXPECT_FALSE(manager->DeleteNode(pc, removed));
}

TEST_F(CNodeManagerTest, AnUndeterminedStateAsksForInformationEachTime) {
    const uint32_t unknown = Computer(group, L"unknown", 19999);
    ConsoleNodeRecord record;
    ASSERT_TRUE(manager->GetNodeInfo(unknown, record));
    ASSERT_TRUE(manager->GetNodeInfo(unknown, record));
    ASSERT_TRUE(manager->GetNodeInfo(pc, record));
    const std::vector<JobCall> info = jobs.Calls(L"info");
    // Two queries of the undetermined computer give two jobs, with no memory of the first; pc with
    // its known state adds none.
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].nodeId, unknown);
    EXPECT_EQ(info[1].nodeId, unknown);

    std::vector<ConsoleNodeRecord> children;
    ASSERT_TRUE(manager->GetGroupNodeChildren(group, children));
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1].nodeStatus, 19999u);
    // Listing the children asks once more for the undetermined one, which raises the count from
    // two to three.
    EXPECT_EQ(jobs.Calls(L"info").size(), 3u);
}

TEST_F(CNodeManagerTest, AgentChecksAskTwiceWithoutTheTreeLock) {
    struct Case {
        std::vector<bool> answers;
        long thrown;
        const char* logged;
    };
    // Answers are used up in order, one per probe, and -1 means that no message was thrown. A
    // silent first probe is logged as 4507 but thrown as 4506; a silent second one is 4506 in both
    // places.
    const Case cases[] = {
        {{true, true}, -1, nullptr},
        {{false}, 4506, "[4507]"},
        {{true, false}, 4506, "[4506]"},
    };
    for (const Case& c : cases) {
        agents.script.aliveAnswers = c.answers;
        // The log grows from case to case, so only the part behind the former length is examined.
        const std::string before = NodeLog(pc);
        bool result = true;
        EXPECT_EQ(ThrownMessage([&] { result = manager->SendTempSync(pc); }), c.thrown);
        if (c.thrown == -1) {
            EXPECT_FALSE(result);
        }
        const std::string added = NodeLog(pc).substr(before.size());
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        } else {
            EXPECT_TRUE(added.empty()) << added;
        }
    }
    EXPECT_FALSE(agents.heldTreeLockWhileOpening);
    EXPECT_EQ(agents.log.front(), L"open PC:7030 ");
    EXPECT_FALSE(manager->SendTempSync(group));
}

TEST_F(CNodeManagerTest, AgentsAreCalledAtThePortTheyRegisteredWith) {
    agents.script.aliveAnswers = {true, true, true, true};
    manager->SendTempSync(pc);
    static_cast<CComputerNode*>(container->FindNode(pc))->SetPort(7123);
    manager->SendTempSync(pc);
    // Each call leaves three entries, the opening and two probes, so the openings stand at 0 and
    // 3. The second one must use the port set in between.
    ASSERT_EQ(agents.log.size(), 6u);
    EXPECT_EQ(agents.log[0], L"open PC:7030 ");
    EXPECT_EQ(agents.log[3], L"open PC:7123 ");
}

TEST_F(CNodeManagerTest, FilesFromAgentsStayInTheSessionsTemporaryDirectory) {
    std::wstring local;
    // Here id 0 means the local machine and not the current node: the path comes back unchanged
    // and no agent is asked.
    ASSERT_TRUE(manager->GetFileFromAgent(0, L"/var/log/x.log", local));
    EXPECT_EQ(local, L"/var/log/x.log");

    agents.script.aliveAnswers = {true};
    // Both kinds of slash separate, and just the last piece is kept, so the path sent along cannot
    // lead out of the Temp directory.
    ASSERT_TRUE(manager->GetFileFromAgent(pc, L"..\\..\\secret/../agent.log", local));
    EXPECT_EQ(local, temp.wfile("session") + L"/Temp/agent.log");

    agents.script.aliveAnswers = {true};
    agents.script.fetchWorks = false;
    EXPECT_FALSE(manager->GetFileFromAgent(pc, L"agent.log", local));
    EXPECT_NE(NodeLog(pc).find("[4500]"), std::string::npos);

    agents.script.aliveAnswers = {true};
    // The last piece is itself a step upwards and no file name, so the request fails.
    EXPECT_FALSE(manager->GetFileFromAgent(pc, L"..", local));
    EXPECT_FALSE(manager->GetFileFromAgent(group, L"agent.log", local));
}

TEST_F(CNodeManagerTest, ASilentAgentLeavesTheComputerNotAnsweringAndTellsTheConsoles) {
    // Set beforehand, so that the check below can see the silent agent clear it.
    ComputerNode(pc).SetAgentAvailable(true);
    agents.script.aliveAnswers = {false};
    std::wstring local;
    EXPECT_EQ(ThrownMessage([&] { manager->GetFileFromAgent(pc, L"agent.log", local); }), 4503);
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(pc, detail), 20001);
    EXPECT_FALSE(ComputerNode(pc).IsAgentAvailable());
    bool told = false;
    // Other notices may be posted as well, so one of type 2 with the new state is enough.
    for (const Posted& p : Notices()) told |= p.record.dataType == 2 && p.record.nodeStatus == 20001;
    EXPECT_TRUE(told);
    EXPECT_NE(NodeLog(pc).find("[4503]"), std::string::npos);
    EXPECT_FALSE(agents.heldTreeLockWhileOpening);
}

TEST_F(CNodeManagerTest, ProductInformationComesLiveFromAnsweringAgentsElseFromTheNode) {
    NodeProductStatus broken;
    broken.productId = 5;
    broken.errorState = 2;
    agents.script.productStates = {broken};
    std::vector<NodeProductStatus> products;
    std::vector<NodeModuleStatus> modules;
    ASSERT_TRUE(manager->GetNodeStatusInfo(pc, products, modules));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_TRUE(container->HasProductErrorState(pc, 5));  // recorded from the answer
    EXPECT_EQ(notifier.changes.size(), 1u);

    // Not answering: what is stored with the computer, without asking.
    NodeProductStatus stored;
    stored.productId = 8;
    ComputerNode(pc).SetStatusInfo({stored}, {});
    // In this state the manager answers from the list stored with the computer, product 8. The log
    // emptied next proves that no agent was opened for it.
    container->SetComputerStatus(pc, 20002, false, nullptr);
    agents.log.clear();
    ASSERT_TRUE(manager->GetNodeProductStatusInfo(pc, products));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].productId, 8u);
    EXPECT_TRUE(agents.log.empty());

    std::vector<NodeVersionInfo> versions, moduleVersions;
    EXPECT_TRUE(manager->GetNodeProductsVersionInfo(pc, versions, moduleVersions));
    EXPECT_FALSE(manager->GetNodeProductsVersionInfo(group, versions, moduleVersions));
    EXPECT_FALSE(agents.heldTreeLockWhileOpening);
}

TEST_F(CNodeManagerTest, SoftwareInUseByAJob) {
    container->SetNodeSoftwareID(pc, 5, false);
    EXPECT_FALSE(manager->IsSoftwareInUseByJob(5));
    // Two things must meet: a job holds the computer, and the computer has the product. Product 6
    // fails the second condition.
    CNodeStateManager job(this, pc);
    EXPECT_TRUE(manager->IsSoftwareInUseByJob(5));
    EXPECT_FALSE(manager->IsSoftwareInUseByJob(6));
}

TEST_F(CNodeManagerTest, LogFilesThroughTheSessionsHelper) {
    std::string content;
    EXPECT_FALSE(manager->GetComputerLogFile(pc, content));
    WriteFile(temp.path() / "node.log", "line one\n");
    session->logFiles[pc] = temp.wfile("node.log");
    ASSERT_TRUE(manager->GetComputerLogFile(pc, content));
    EXPECT_EQ(content, "line one\n");
    // A known path is not enough; the file behind it must be readable too.
    session->logFiles[pc] = temp.wfile("missing.log");
    EXPECT_FALSE(manager->GetComputerLogFile(pc, content));
    std::wstring path;
    EXPECT_TRUE(manager->GetComputerLogFilePath(pc, L"a.log", path));
    std::vector<CLogFileRecord> files;
    EXPECT_TRUE(manager->GetLogFilesList(pc, files));
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(CNodeManagerTest, TheTestTreeHoldsTenGroupsOfAThousandComputers) {
    // The tree hangs below the root, although the current node is G.
    ASSERT_TRUE(manager->CreateTestTree(0));
    uint32_t top = 0;
    ASSERT_TRUE(container->FindChildByName(0, L"TestWurzel", top));
    CNodeContainer::ChildList middles;
    container->GetChildren(top, middles);
    ASSERT_EQ(middles.size(), 10u);
    EXPECT_EQ(middles[3].second, L"MittelKnoten 3");
    CNodeContainer::ChildList leaves;
    container->GetChildren(middles[3].first, leaves);
    ASSERT_EQ(leaves.size(), 1000u);
    // Numbering starts at 0, so the last of a thousand leaves ends in 999.
    EXPECT_EQ(leaves[999].second, L"Blatt 3.999");
    EXPECT_TRUE(container->NetNameExists(L"blatt 3.999"));
    // Ten times a thousand leaves and pc from the fixture make 10001, while the jobs count the new
    // computers alone.
    EXPECT_EQ(container->CountComputers(), 10001u);
    EXPECT_EQ(jobs.Calls(L"info").size(), 10000u);
}

}  // namespace
}  // namespace nodetest
