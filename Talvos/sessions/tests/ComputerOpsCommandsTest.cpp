// The console operations that hand work to computers, through the server's
// SOAP port: product commands, computer information, installation, removal,
// configuration pushes, file copies and product updates become jobs or
// pending operations of the node tree; the software and the command tasks of
// nodes are read from it.

#include "ComputerOpsTestSupport.h"

#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/VirtualGroupFilterInfo.h"

#include "corlibw/CriticalSection.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace computerops {
namespace {

class ComputerOpsCommands : public ComputerOpsTest {
protected:
    unsigned int SendCommand(uint32_t nodeId, std::string data) {
        unsigned int code = 99;
        EXPECT_EQ(soap_call_SendCommandAsync(soap(), endpoint(), "", nodeId, kProduct, Bytes(data), code), SOAP_OK)
            << admin->FaultText();
        return code;
    }
    unsigned int SendCommandToNodes(std::vector<unsigned int> ids, std::string data) {
        unsigned int code = 99;
        EXPECT_EQ(soap_call_SendCommandAsyncNodes(soap(), endpoint(), "", NodeIds(ids), kProduct, Bytes(data), code),
                  SOAP_OK)
            << admin->FaultText();
        return code;
    }
    static std::set<uint32_t> NodesOf(const std::vector<JobCall>& calls) {
        std::set<uint32_t> nodes;
        for (const JobCall& call : calls) nodes.insert(call.nodeId);
        return nodes;
    }
    uint32_t VirtualGroup(uint32_t baseId, const std::wstring& name, const std::wstring& pattern) {
        VirtualGroupFilterInfo filter;
        filter.meFilterType = eFilterWildcardSearch;
        filter.mcSearchCriteria = pattern;
        filter.mcFilterName = name;
        return server->Manager().GetVirtualGroupsHandler()->AddVirtualGroup(filter, baseId);
    }
};

TEST_F(ComputerOpsCommands, ACommandReachesEveryComputerOfTheGroupAsJobOrPendingOperation) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t direct = Computer(berlin, L"PC1");
    const uint32_t polling = Computer(berlin, L"PC2", true);
    const uint32_t pollingWithout = Computer(berlin, L"PC3", true, {kAgent});

    EXPECT_EQ(SendCommand(berlin, CommandXml(L"Scan", L"Depth", L"full")), 0u);

    const std::vector<JobCall> config = jobs.Calls(L"config");
    ASSERT_EQ(config.size(), 1u) << "a job only for the computer the server contacts";
    EXPECT_EQ(config[0].nodeId, direct);
    EXPECT_EQ(config[0].mode, IComputerJobs::kConfigKindCommand);
    EXPECT_EQ(config[0].productId, kProduct);
    const CConfigTree* scan = config[0].data.GetChild(L"Scan");
    ASSERT_NE(scan, nullptr);
    EXPECT_EQ(scan->GetChild(L"Depth")->GetString(), L"full");

    std::vector<CConfigTree> pending;
    Container().GetAllPendingOperations(polling, pending);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].GetString(), L"Command");
    EXPECT_FALSE(Container().HasPendingOperations(pollingWithout)) << "a polling computer without the product";

    // The group keeps the command's data for the console.
    CConfigTree stored;
    ASSERT_TRUE(Container().GetNodeCommand(berlin, L"Scan", stored));
    EXPECT_EQ(stored.GetChild(L"Depth")->GetString(), L"full");
}

TEST_F(ComputerOpsCommands, CommandDataThatIsNoDocumentQueuesNothing) {
    const uint32_t pc = Computer(0, L"PC1");
    const std::string broken[] = {"<Config><Config Name=\"Scan\">", "", "not xml at all",
                                  "<!DOCTYPE x [<!ENTITY e \"e\">]><Config/>"};
    for (const std::string& data : broken) {
        EXPECT_EQ(SendCommand(pc, data), 1208u) << data;
        EXPECT_EQ(SendCommandToNodes({pc}, data), 1208u) << data;
    }
    EXPECT_TRUE(jobs.Calls(L"config").empty());
    CConfigTree commands;
    Container().GetNodeCommands(pc, commands);
    EXPECT_TRUE(commands.HasNoChildren());
}

TEST_F(ComputerOpsCommands, ACommandThatCannotBeDeliveredStopsTheList) {
    const uint32_t pc1 = Computer(0, L"PC1");
    const uint32_t pc2 = Computer(0, L"PC2");
    const uint32_t pc3 = Computer(0, L"PC3");
    jobs.RefuseJobsFor(pc2);

    // The list stops at the computer whose job is refused; what came before
    // stays queued, what comes after is not tried.
    std::string data = CommandXml(L"Scan", L"Depth", L"full");
    std::vector<unsigned int> ids{pc1, pc2, pc3};
    unsigned int code = 99;
    EXPECT_NE(soap_call_SendCommandAsyncNodes(soap(), endpoint(), "", NodeIds(ids), kProduct, Bytes(data), code),
              SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 4505);
    EXPECT_EQ(NodesOf(jobs.Calls(L"config")), std::set<uint32_t>{pc1});

    // A node that is not in the tree is one on which nobody holds a right.
    EXPECT_NE(soap_call_SendCommandAsync(soap(), endpoint(), "", 987654, kProduct, Bytes(data), code), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 7371);
}

TEST_F(ComputerOpsCommands, ACommandForAVirtualGroupGoesToItsMembers) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t pc1 = Computer(berlin, L"PC1");
    const uint32_t pc2 = Computer(berlin, L"PC2");
    Computer(berlin, L"LAPTOP");
    const uint32_t desks = VirtualGroup(berlin, L"Desks", L"PC*");

    EXPECT_EQ(SendCommandToNodes({desks}, CommandXml(L"Scan", L"Depth", L"quick")), 0u);
    EXPECT_EQ(NodesOf(jobs.Calls(L"config")), (std::set<uint32_t>{pc1, pc2}));
}

TEST_F(ComputerOpsCommands, ASynchronousCommandAsksTheAgentFirst) {
    const uint32_t pc = Computer(0, L"PC1");
    std::string data = CommandXml(L"Scan", L"Depth", L"full");
    CSoapDynamicByteArray answer{};
    // The agent answers, but no command runs at once: refused, without data.
    ASSERT_EQ(soap_call_SendTempSync(soap(), endpoint(), "", pc, kProduct, Bytes(data), answer), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(answer.ulError, 1208u);
    EXPECT_EQ(answer.__sizepchData, 0);

    agents.alive = false;
    EXPECT_NE(soap_call_SendTempSync(soap(), endpoint(), "", pc, kProduct, Bytes(data), answer), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 4506);
    EXPECT_TRUE(jobs.Calls(L"config").empty());
}

TEST_F(ComputerOpsCommands, ComputerInformationProbesOrRefreshesTheComputers) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t pc1 = Computer(berlin, L"PC1");
    const uint32_t office = Group(berlin, L"Office");
    const uint32_t pc2 = Computer(office, L"PC2");

    unsigned int code = 99;
    ASSERT_EQ(soap_call_GetComputerInfoAsync(soap(), endpoint(), "", pc1, false, code), SOAP_OK);
    EXPECT_EQ(code, 0u);
    std::vector<JobCall> info = jobs.Calls(L"info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].nodeId, pc1);
    EXPECT_TRUE(info[0].flag) << "a full probe";

    jobs.Clear();
    empty out{};
    ASSERT_EQ(soap_call_GetComputerInfoAsyncExt2(soap(), endpoint(), "", pc2, Text("root"), Text("secret"), &out),
              SOAP_OK);
    info = jobs.Calls(L"info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].text1, L"root");
    EXPECT_EQ(info[0].text2, L"secret");

    // Asking the agents to poll reaches every computer below the group with
    // a light refresh.
    jobs.Clear();
    ASSERT_EQ(soap_call_TriggerPull(soap(), endpoint(), "", berlin, &out), SOAP_OK);
    info = jobs.Calls(L"info");
    EXPECT_EQ(NodesOf(info), (std::set<uint32_t>{pc1, pc2}));
    for (const JobCall& call : info) EXPECT_FALSE(call.flag);

    ASSERT_EQ(soap_call_GetComputerInfoAsync(soap(), endpoint(), "", 987654, false, code), SOAP_OK);
    EXPECT_EQ(code, 1208u);
}

TEST_F(ComputerOpsCommands, InstallationAndRemovalQueueSetupJobsWithTheCredentials) {
    const uint32_t pc1 = Computer(0, L"PC1", false, {kAgent});
    const uint32_t pc2 = Computer(0, L"PC2", false, {kAgent});
    std::vector<unsigned int> ids{pc1, pc2};
    unsigned int ret = 99;
    ASSERT_EQ(soap_call_InstallComputers(soap(), endpoint(), "", Text("admin"), Text("pass"), NodeIds(ids), kProduct,
                                         ret),
              SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(ret, 0u);
    std::vector<JobCall> setup = jobs.Calls(L"setup");
    ASSERT_EQ(setup.size(), 2u);
    for (const JobCall& call : setup) {
        EXPECT_EQ(call.productId, kProduct);
        EXPECT_FALSE(call.flag);
        EXPECT_EQ(call.text1, L"admin");
        EXPECT_EQ(call.text2, L"pass");
    }
    EXPECT_EQ(NodesOf(setup), (std::set<uint32_t>{pc1, pc2}));

    jobs.Clear();
    ASSERT_EQ(soap_call_UnInstallComputers(soap(), endpoint(), "", NodeIds(ids), kAgent, ret), SOAP_OK);
    EXPECT_EQ(ret, 0u);
    setup = jobs.Calls(L"setup");
    ASSERT_EQ(setup.size(), 2u);
    EXPECT_TRUE(setup[0].flag) << "a removal";

    // A product without a package cannot be installed.
    std::vector<unsigned int> one{pc1};
    EXPECT_NE(soap_call_InstallComputers(soap(), endpoint(), "", Text(""), Text(""), NodeIds(one), 777, ret), SOAP_OK);
    EXPECT_EQ(FaultMessage(*admin), 17);
}

TEST_F(ComputerOpsCommands, ABusyComputerAnswersItsCodeInsteadOfAFault) {
    const uint32_t pc = Computer(0, L"PC1");
    {
        CriticalSectionLock tree(Container().GetTreeLock());
        static_cast<CComputerNode*>(Container().FindNode(pc))->Hold();
    }
    std::vector<unsigned int> ids{pc};
    unsigned int ret = 99;
    ASSERT_EQ(soap_call_InstallComputers(soap(), endpoint(), "", Text(""), Text(""), NodeIds(ids), kProduct, ret),
              SOAP_OK);
    EXPECT_EQ(ret, 30005u);
    ASSERT_EQ(soap_call_UpdateComputerConfig(soap(), endpoint(), "", NodeIds(ids), kProduct, ret), SOAP_OK);
    EXPECT_EQ(ret, 30005u);
    {
        CriticalSectionLock tree(Container().GetTreeLock());
        static_cast<CComputerNode*>(Container().FindNode(pc))->Release();
    }
}

TEST_F(ComputerOpsCommands, FileCopiesGoToTheComputersThatHaveTheProduct) {
    const uint32_t pc1 = Computer(0, L"PC1");
    const uint32_t pc2 = Computer(0, L"PC2", false, {kAgent});
    const uint32_t tempSoftware = 4000;
    repository = FakeRepository({kAgent, kProduct, tempSoftware});
    std::vector<unsigned int> ids{pc1, pc2};
    unsigned int ret = 99;
    ASSERT_EQ(soap_call_CopyFilesToComputers(soap(), endpoint(), "", NodeIds(ids), kProduct, tempSoftware,
                                             Text("setup.cfg"), Text("/quiet"), ret),
              SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(ret, 0u);
    const std::vector<JobCall> setup = jobs.Calls(L"setup");
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].nodeId, pc1);
    EXPECT_TRUE(setup[0].withFile);
    EXPECT_EQ(setup[0].fileName, L"setup.cfg");

    // Temporary software the repository does not hold: refused.
    ASSERT_EQ(soap_call_CopyFilesToComputers(soap(), endpoint(), "", NodeIds(ids), kProduct, 4001, Text("a"), Text(""),
                                             ret),
              SOAP_OK);
    EXPECT_EQ(ret, 1208u);
}

TEST_F(ComputerOpsCommands, AProductUpdateIsAJobForEveryComputerTheServerContacts) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t with = Computer(berlin, L"PC1");
    const uint32_t without = Computer(berlin, L"PC2", false, {kAgent});
    Computer(berlin, L"PC3", true, {kAgent});  // polls and lacks the product: nothing to do

    empty out{};
    ASSERT_EQ(soap_call_UpdateProduct(soap(), endpoint(), "", berlin, kProduct, &out), SOAP_OK) << admin->FaultText();
    const std::vector<JobCall> config = jobs.Calls(L"config");
    EXPECT_EQ(NodesOf(config), (std::set<uint32_t>{with, without}));
    for (const JobCall& call : config) {
        EXPECT_EQ(call.mode, IComputerJobs::kConfigKindProductUpdate);
        EXPECT_EQ(call.productId, kProduct);
        EXPECT_TRUE(call.data.HasNoChildren());
    }
}

TEST_F(ComputerOpsCommands, AProductUpdateForAPollingComputerWaitsAsAPendingUpdate) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t pushed = Computer(berlin, L"PC1");
    const uint32_t polling = Computer(berlin, L"PC2", true);
    const uint32_t lacking = Computer(berlin, L"PC3", true, {kAgent});
    empty out{};
    ASSERT_EQ(soap_call_UpdateProduct(soap(), endpoint(), "", berlin, kProduct, &out), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(NodesOf(jobs.Calls(L"config")), (std::set<uint32_t>{pushed}));
    std::vector<CConfigTree> stored;
    ASSERT_TRUE(Container().GetAllPendingOperations(polling, stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].GetString(), L"UpdateCommand");
    EXPECT_EQ(stored[0].GetChild(L"ProductID")->GetString(), std::to_wstring(kProduct));
    EXPECT_FALSE(Container().HasPendingOperations(lacking));
    EXPECT_FALSE(Container().HasPendingOperations(pushed));
}

TEST_F(ComputerOpsCommands, ARefusedUpdateJobLeavesAPendingUpdateWhenTheAgentIsInstalled) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t refused = Computer(berlin, L"PC1");
    const uint32_t refusedNoAgent = Computer(berlin, L"PC2", false, {kProduct});
    const uint32_t queued = Computer(berlin, L"PC3");
    jobs.RefuseJobsFor(refused);
    jobs.RefuseJobsFor(refusedNoAgent);
    empty out{};
    ASSERT_EQ(soap_call_UpdateProduct(soap(), endpoint(), "", berlin, kProduct, &out), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(NodesOf(jobs.Calls(L"config")), (std::set<uint32_t>{queued}));

    std::vector<CConfigTree> stored;
    ASSERT_TRUE(Container().GetAllPendingOperations(refused, stored));
    ASSERT_EQ(stored.size(), 1u) << "the update is kept for the agent";
    EXPECT_EQ(stored[0].GetString(), L"UpdateCommand");
    EXPECT_EQ(stored[0].GetChild(L"ProductID")->GetString(), std::to_wstring(kProduct));
    EXPECT_FALSE(Container().HasPendingOperations(refusedNoAgent)) << "no agent to take it";
    EXPECT_FALSE(Container().HasPendingOperations(queued));
}

TEST_F(ComputerOpsCommands, TheSoftwareOfNodesIsGatheredFromTheTree) {
    const uint32_t pc1 = Computer(0, L"PC1", false, {kAgent, kProduct});
    const uint32_t pc2 = Computer(0, L"PC2", false, {kAgent, 130});
    Container().SetAgentAvailable(pc1, true);
    Container().SetAgentAvailable(pc2, true);

    CSoftwareInfoResponse reply{};
    ASSERT_EQ(soap_call_GetNodesSoftwareInfo(soap(), endpoint(), "", {pc1, pc2}, false, reply), SOAP_OK)
        << admin->FaultText();
    const CSoftwareInfo& info = reply.return_;
    EXPECT_EQ(info.ulError, 0u);
    ASSERT_NE(info.mpcSoftwareNodesUnion, nullptr);
    ASSERT_NE(info.mpcSoftwareNodesIntersection, nullptr);
    EXPECT_EQ(std::set<unsigned int>(info.mpcSoftwareNodesUnion->begin(), info.mpcSoftwareNodesUnion->end()),
              (std::set<unsigned int>{kAgent, kProduct, 130}));
    EXPECT_EQ(*info.mpcSoftwareNodesIntersection, std::vector<unsigned int>{kAgent});
    EXPECT_TRUE(info.mbComputerOnline);

    Container().SetAgentAvailable(pc2, false);
    CSoftwareInfoResponse offline{};
    ASSERT_EQ(soap_call_GetNodesSoftwareInfo(soap(), endpoint(), "", {pc1, pc2}, false, offline), SOAP_OK);
    EXPECT_FALSE(offline.return_.mbComputerOnline) << "one agent is not available";

    // The commands of nodes without software: nothing to describe.
    const uint32_t bare = Computer(0, L"PC3", false, {});
    CNodeCommands commands{};
    ASSERT_EQ(soap_call_GetNodesCommands(soap(), endpoint(), "", {bare}, commands), SOAP_OK) << admin->FaultText();
    EXPECT_TRUE(commands.mcCommandInfos.empty());
}

TEST_F(ComputerOpsCommands, TheCommandTasksOfANodeAreThoseOfItsSubtreeWithTheirNodes) {
    const uint32_t berlin = Group(0, L"Berlin");
    const uint32_t pc = Computer(berlin, L"PC1");
    ServerTaskData scan;
    scan.TaskName = L"Nightly scan";
    scan.TaskID = 11;
    scan.Password = L"stored secret";
    tasks.tasks[berlin].push_back(scan);
    ServerTaskData update;
    update.TaskName = L"Update";
    update.TaskID = 12;
    tasks.tasks[pc].push_back(update);
    tasks.tasks[0].push_back(ServerTaskData());  // above the node: not listed

    ExtTaskArrayResponse reply{};
    ASSERT_EQ(soap_call_GetCommandTasks(soap(), endpoint(), "", berlin, reply), SOAP_OK) << admin->FaultText();
    ASSERT_NE(reply.return_.array, nullptr);
    const std::vector<ExtTask>& listed = *reply.return_.array;
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Nightly scan");
    EXPECT_EQ(listed[0].NodeID, berlin);
    EXPECT_EQ(listed[0].NodeName, "Berlin");
    EXPECT_TRUE(listed[0].password.empty()) << "a stored password never goes to a console";
    EXPECT_EQ(listed[1].id, 12u);
    EXPECT_EQ(listed[1].NodeID, pc);
    EXPECT_EQ(listed[1].NodeName, "PC1");

    // A virtual group has none, and needs no right for that.
    const uint32_t desks = VirtualGroup(berlin, L"Desks", L"PC*");
    auto user = User(L"nobody", {});
    ExtTaskArrayResponse none{};
    ASSERT_EQ(soap_call_GetCommandTasks(user->soap(), user->endpoint(), "", desks, none), SOAP_OK) << user->FaultText();
    // An empty list travels as no element at all.
    EXPECT_TRUE(!none.return_.array || none.return_.array->empty());
}

}  // namespace
}  // namespace computerops
