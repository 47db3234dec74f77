/*
 * Checks the manager operations that act on a whole subtree: information jobs, commands,
 * installation and removal, file copies, configuration updates and the insertion of browsed
 * network nodes. The manager walks from the given node to the computers below it and serves each
 * by its mode: push computers get a job in the recording double, pull computers a pending
 * operation in the container. Refusals show as a false result, an error number or an exception.
 */
#include "nodes/CNodeManager.h"

#include "nodes/CNodeStateManager.h"

#include "NodeServiceDoubles.h"

#include "service/CKvNodeException.h"

namespace nodetest {
namespace {

class CNodeManagerSubtreeTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        session = std::make_unique<RecordingSession>(temp.wfile("session"));
        group = Group(0, L"G");
        sub = Group(group, L"Sub");
        a = Computer(group, L"a", 20000);
        b = Computer(sub, L"b", 20000);
        manager = std::make_unique<CNodeManager>(*container, session.get(), 0);
        // The packages the repository knows. Product 7 is missing from it, which a test below uses
        // to provoke message 17.
        repository.packages = {3, 5, 9};
        Notices();
    }
    void TearDown() override {
        // The manager refers to the container and the session, so it goes before the base class
        // tears down its part.
        manager.reset();
        NodeTreeTest::TearDown();
    }
    static bool Busy(const std::function<void()>& call) {
        try {
            call();
        } catch (const CKvNodeException& e) {
            // Another code of the same exception type counts as not busy, so a refusal for a
            // different reason fails the test.
            return e.code == 30005;
        }
        return false;
    }
    std::vector<uint32_t> Nodes(const std::vector<JobCall>& calls) {
        std::vector<uint32_t> ids;
        for (const JobCall& call : calls) ids.push_back(call.nodeId);
        return ids;
    }

    std::unique_ptr<RecordingSession> session;
    std::unique_ptr<CNodeManager> manager;
    uint32_t group = 0, sub = 0, a = 0, b = 0;
};

TEST_F(CNodeManagerSubtreeTest, InformationJobsForDirectChildrenOrTheWholeSubtree) {
    ASSERT_TRUE(manager->QueueComputerInfoJobs(group, true, L"", L""));
    EXPECT_EQ(Nodes(jobs.Calls(L"info")), std::vector<uint32_t>{a});
    jobs.calls.clear();
    ASSERT_TRUE(manager->QueueComputerInfoJobs(group, false, L"", L""));
    // With false the walk goes into subgroups before it takes the group's own computers, hence b
    // from Sub ahead of a.
    EXPECT_EQ(Nodes(jobs.Calls(L"info")), (std::vector<uint32_t>{b, a}));
    EXPECT_FALSE(manager->QueueComputerInfoJobs(4711, false, L"", L""));
    jobs.accept = false;
    EXPECT_FALSE(manager->QueueComputerInfoJobs(b, true, L"", L""));
}

TEST_F(CNodeManagerSubtreeTest, CommandsGoAsJobsOrAsPendingOperationsToComputersThatHaveTheProduct) {
    CConfigTree command;
    command.AddChild(L"name", L"scan");
    ASSERT_TRUE(manager->SendCommandAsync(group, 5, command));
    std::vector<JobCall> calls = jobs.Calls(L"config");
    // Neither computer has product 5 recorded, yet both get a job: in push mode the command is
    // sent regardless. The check for the product applies to pull computers, as the second half
    // shows with a and b.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].mode, 2u);
    EXPECT_EQ(calls[0].executor, session->GetComputerConfigJobExecutor());
    EXPECT_EQ(calls[0].data.GetChild(L"name")->GetString(), L"scan");

    jobs.calls.clear();
    container->SetUsePull(a, true);
    container->SetUsePull(b, true);
    container->SetNodeSoftwareID(a, 5, false);
    ASSERT_TRUE(manager->SendCommandAsync(group, 5, command));
    EXPECT_TRUE(jobs.Calls(L"config").empty());
    EXPECT_TRUE(container->HasPendingOperations(a));
    EXPECT_FALSE(container->HasPendingOperations(b));

    container->SetUsePull(b, false);
    jobs.accept = false;
    EXPECT_EQ(ThrownMessage([&] { manager->SendCommandAsync(b, 5, command); }), 4505);
}

TEST_F(CNodeManagerSubtreeTest, InstallationRefusesBusySubtreesBeforeQueuingAnything) {
    // Just b is held, one level further down. Computer a is free, but it must not get a job
    // either, so the whole subtree is checked before the first one is queued.
    CNodeStateManager job(this, b);
    EXPECT_TRUE(Busy([&] { manager->InstallComputers(group, 5, false, L"", L""); }));
    EXPECT_TRUE(Busy([&] { manager->UnInstallComputers(group, 5); }));
    EXPECT_TRUE(Busy([&] { manager->UpdateComputerConfig({group}, 5, 0, false); }));
    SetupFileParameters file{L"x.msi", L""};
    EXPECT_TRUE(Busy([&] { manager->CopyFileToComputers(group, 5, 9, file, L"", L""); }));
    EXPECT_TRUE(jobs.calls.empty());
}

TEST_F(CNodeManagerSubtreeTest, ComputersUnderAutomaticInstallationAreLeftToItAndNamed) {
    const uint32_t c = Computer(sub, L"c", 20000);
    ProductInstallSettings automatic;
    automatic.enabled = true;
    automatic.inherited = false;
    container->SetAutomaticProductInstallationConfig(sub, automatic);
    jobs.calls.clear();
    // The message is thrown after the walk and not in place of it: a still gets its job, while b
    // and c, both under the automatic setting of Sub, are collected by name.
    EXPECT_EQ(ThrownMessage([&] { manager->InstallComputers(group, 5, false, L"", L""); }), 7761);
    EXPECT_EQ(manager->GetCollectedErrors(), L"b, c");
    EXPECT_EQ(Nodes(jobs.Calls(L"setup")), std::vector<uint32_t>{a});

    // The agent itself is not left to it.
    jobs.calls.clear();
    ASSERT_TRUE(manager->InstallComputers(group, 3, false, L"", L""));
    EXPECT_EQ(Nodes(jobs.Calls(L"setup")), (std::vector<uint32_t>{b, c, a}));
    // The names collected by the failed call before are gone, so each call starts its own list.
    EXPECT_TRUE(manager->GetCollectedErrors().empty());
}

TEST_F(CNodeManagerSubtreeTest, InstallationCarriesSetupDataAndTheDeployRightOrWaitsForPolling) {
    CConfigTree setup;
    setup.AddChild(L"setup")->AddChild(L"dir", L"/opt/p5");
    container->SetNodesSetupData({group}, 5, setup);
    session->userId = 12;  // no rights of its own: the all-users entry decides
    container->EnsureRootPermissions();
    ASSERT_TRUE(manager->InstallComputers(a, 5, true, L"t1", L"t2"));
    std::vector<JobCall> calls = jobs.Calls(L"setup");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executor, session->GetComputerSetupJobExecutor());
    EXPECT_EQ(calls[0].context, 77u);
    EXPECT_TRUE(calls[0].modify);
    EXPECT_FALSE(calls[0].flag);
    EXPECT_TRUE(calls[0].right);
    EXPECT_EQ(calls[0].data.GetChild(L"setup")->GetChild(L"dir")->GetString(), L"/opt/p5");

    EXPECT_EQ(ThrownMessage([&] { manager->InstallComputers(a, 7, false, L"", L""); }), 17);

    // Pull mode: a pending installation where the product is missing and the
    // package runs on the computer's system.
    jobs.calls.clear();
    container->SetUsePull(a, true);
    container->SetUsePull(b, true);
    container->SetOsVersion(b, 0x501);
    // Product 5 does not run on the system version set for b, so of the two pull computers a alone
    // gets the pending installation.
    repository.unsupported = {{5, 0x501}};
    ASSERT_TRUE(manager->InstallComputers(group, 5, false, L"", L""));
    EXPECT_TRUE(jobs.Calls(L"setup").empty());
    EXPECT_TRUE(container->HasPendingOperations(a));
    EXPECT_FALSE(container->HasPendingOperations(b));
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(a, detail), 20008);

    // Removal: pending only where the product is.
    container->DropPendingOperations(a, false);
    container->SetNodeSoftwareID(b, 5, false);
    ASSERT_TRUE(manager->UnInstallComputers(group, 5));
    EXPECT_FALSE(container->HasPendingOperations(a));
    EXPECT_TRUE(container->HasPendingOperations(b));
    container->SetUsePull(a, false);
    // Back in push mode a gets the removal job although product 5 is not recorded for it; the
    // agent's side has to cope with that. The flag is true for a removal.
    ASSERT_TRUE(manager->UnInstallComputers(a, 5));
    calls = jobs.Calls(L"setup");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].flag);
}

TEST_F(CNodeManagerSubtreeTest, FilesAreCopiedOnlyForPackagesWithoutInstallerToComputersWithTheProduct) {
    SetupFileParameters file{L"update.cfg", L"apply"};
    repository.withInstaller = {5};
    // Here package 5 has an installer of its own, so the copy is refused before any job is queued.
    EXPECT_FALSE(manager->CopyFileToComputers(group, 5, 5, file, L"", L""));
    EXPECT_TRUE(jobs.calls.empty());

    container->SetNodeSoftwareID(a, 5, false);
    container->SetNodeSoftwareID(b, 5, false);
    container->SetUsePull(b, true);
    ASSERT_TRUE(manager->CopyFileToComputers(group, 5, 9, file, L"", L""));
    const std::vector<JobCall> calls = jobs.Calls(L"setup");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].nodeId, a);
    EXPECT_EQ(calls[0].softwareId, 9u);
    EXPECT_TRUE(calls[0].withFile);
    std::vector<CConfigTree> pending;
    container->GetAllPendingOperations(b, pending);
    ASSERT_EQ(pending.size(), 1u);
}

TEST_F(CNodeManagerSubtreeTest, ConfigurationUpdatesOverLists) {
    CConfigTree config;
    config.AddChild(L"scan")->AddChild(L"level", L"high");
    container->SetNodesConfigData({group}, 5, config);
    // The unknown id turns the result to false but does not stop the list: the computers of the
    // group are still served.
    EXPECT_FALSE(manager->UpdateComputerConfig({group, 4711}, 5, 0, false));
    EXPECT_EQ(Nodes(jobs.Calls(L"config")), (std::vector<uint32_t>{b, a}));
    EXPECT_EQ(jobs.Calls(L"config")[0].executor, session->GetComputerConfigJobExecutor());
}

TEST_F(CNodeManagerSubtreeTest, DroppingABrowsedDomainInsertsTheComputersNotYetThere) {
    session->entries[1] = {1, L"WORKGROUP", L"", true};
    session->entries[2] = {2, L"new-pc", L"NEW-PC", false};
    session->entries[3] = {3, L"a", L"A-NET", false};  // its display name is in the tree
    session->entries[4] = {4, L"other", L"B", false};  // its network name is in the tree
    session->childrenOf[1] = {2, 3, 4};
    CNodeContainer::IdList inserted;
    // Two of the three children are already in the tree, one by display name and one by network
    // name, and 80 reports that some were skipped. The third is inserted all the same, inside a
    // new group named after the domain, because the last argument is true.
    EXPECT_EQ(manager->DragDropNetworkNode(sub, 1, inserted, true), 80u);
    ASSERT_EQ(inserted.size(), 1u);
    uint32_t workgroup = 0;
    ASSERT_TRUE(container->FindChildByName(sub, L"WORKGROUP", workgroup));
    uint32_t parent = 0;
    container->GetParentId(inserted[0], parent);
    EXPECT_EQ(parent, workgroup);
    EXPECT_EQ(Nodes(jobs.Calls(L"info")), inserted);

    inserted.clear();
    session->entries[5] = {5, L"flat", L"FLAT", false};
    session->childrenOf[6] = {5};
    session->entries[6] = {6, L"DOMAIN", L"", true};
    // With false no group is made for the domain, and its computer lands directly in Sub.
    EXPECT_EQ(manager->DragDropNetworkNode(sub, 6, inserted, false), 0u);
    container->GetParentId(inserted.at(0), parent);
    EXPECT_EQ(parent, sub);

    EXPECT_EQ(manager->DragDropNetworkNode(sub, 99, inserted, true), 2u);
    EXPECT_EQ(manager->DragDropNetworkNode(a, 2, inserted, true), 2u);
    // A domain without an entry in childrenOf cannot be listed, which gives 1208. In the list call
    // below that error also wins over the result for node 5.
    session->entries[7] = {7, L"BROKEN", L"", true};
    EXPECT_EQ(manager->DragDropNetworkNode(sub, 7, inserted, false), 1208u);
    EXPECT_EQ(manager->DragDropNetworkNodes(sub, {5, 7}), 1208u);
}

}  // namespace
}  // namespace nodetest
