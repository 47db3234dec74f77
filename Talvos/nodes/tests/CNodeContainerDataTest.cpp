#include "nodes/CNodeContainer.h"

#include "nodes/PermissionNames.h"

#include "NodeServiceDoubles.h"

namespace nodetest {
namespace {

class CNodeContainerDataTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        group = Group(0, L"G");
        pc = Computer(group, L"pc", 20000);
        ComputerNode(pc).SetAgentAvailable(true);
        Notices();
    }
    static CConfigTree Section(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
        CConfigTree tree;
        tree.AddChild(section)->AddChild(key, value);
        return tree;
    }
    static std::wstring Value(const CConfigTree& set, const std::wstring& section, const std::wstring& key) {
        const CConfigTree* s = set.GetChild(section);
        const CConfigTree* k = s ? s->GetChild(key) : nullptr;
        return k ? k->GetString() : L"<none>";
    }
    uint32_t group = 0, pc = 0;
};

TEST_F(CNodeContainerDataTest, InheritableDataMergesDownThePathCloserValuesWin) {
    CConfigTree rootSet;
    CConfigTree* scan = rootSet.AddChild(L"scan");
    scan->AddChild(L"level", L"low");
    scan->AddChild(L"archives", L"yes");
    ASSERT_TRUE(container->SetNodesConfigData({0}, 5, rootSet));
    ASSERT_TRUE(container->SetNodesConfigData({group}, 5, Section(L"scan", L"level", L"high")));

    CConfigTree effective;
    ASSERT_TRUE(container->GetNodeConfigData(pc, 5, effective, false));
    EXPECT_EQ(Value(effective, L"scan", L"level"), L"high");    // the group's value
    EXPECT_EQ(Value(effective, L"scan", L"archives"), L"yes");  // only the root has it

    CConfigTree own;
    ASSERT_TRUE(container->GetNodeConfigData(pc, 5, own, true));
    EXPECT_TRUE(own.HasNoChildren());
    ASSERT_TRUE(container->GetNodeConfigData(group, 5, own, true));
    EXPECT_EQ(Value(own, L"scan", L"archives"), L"<none>");

    // Each node's change is announced with its state.
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].record.nodeId, 0u);
    EXPECT_EQ(posted[1].record.nodeId, group);
    EXPECT_EQ(posted[1].record.dataType, 2);

    // Setup data goes its own way; an unknown id stops the list.
    EXPECT_FALSE(container->SetNodesSetupData({group, 4711, pc}, 5, Section(L"setup", L"dir", L"/opt")));
    CConfigTree setup;
    container->GetNodeSetupData(pc, 5, setup, false);
    EXPECT_EQ(Value(setup, L"setup", L"dir"), L"/opt");
    EXPECT_FALSE(container->GetNodeSetupData(4711, 5, setup, false));
}

TEST_F(CNodeContainerDataTest, ResetAllChildrenEmptiesTheOwnSetsBelow) {
    container->SetNodesConfigData({group, pc}, 5, Section(L"scan", L"level", L"high"));
    ASSERT_TRUE(container->ResetAllChildren({group}, 5));
    CConfigTree own;
    container->GetNodeConfigData(pc, 5, own, true);
    EXPECT_TRUE(own.HasNoChildren());
    EXPECT_TRUE(container->HasProductSettings(5));  // empty sets still exist
    container->RemoveProductSettings(5);
    EXPECT_FALSE(container->HasProductSettings(5));
}

TEST_F(CNodeContainerDataTest, ConfigurationIsQueuedAsAJobOrKeptAsPendingOperation) {
    container->SetNodesConfigData({group}, 5, Section(L"scan", L"level", L"high"));
    container->SetNodeSoftwareID(pc, 5, false);
    CJobExecutor* executor = RecordingSession::Executor(9);

    ASSERT_TRUE(container->QueueProductConfiguration(pc, 5, executor, 1, false));
    std::vector<JobCall> calls = jobs.Calls(L"config");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].executor, executor);
    EXPECT_EQ(calls[0].mode, 0u);
    EXPECT_EQ(calls[0].value, 1u);
    EXPECT_EQ(calls[0].productId, 5u);
    EXPECT_EQ(Value(calls[0].data, L"scan", L"level"), L"high");

    // Pull mode: a pending operation, and the busy state.
    container->SetUsePull(pc, true);
    ASSERT_TRUE(container->QueueProductConfiguration(pc, 5, executor, 1, false));
    EXPECT_EQ(jobs.Calls(L"config").size(), 1u);
    EXPECT_TRUE(container->HasPendingOperations(pc));
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(pc, detail), 20008);

    // No configuration for the product: false, nothing queued.
    EXPECT_FALSE(container->QueueProductConfiguration(pc, 6, executor, 1, false));
    EXPECT_EQ(jobs.Calls(L"config").size(), 1u);
}

TEST_F(CNodeContainerDataTest, AFullConfigurationChangeFlushesForAnsweringAgents) {
    container->SetNodesConfigData({group}, 5, Section(L"scan", L"level", L"high"));
    container->SetNodeSoftwareID(pc, 5, false);
    const uint32_t silent = Computer(group, L"silent", 20002);
    container->SetNodeSoftwareID(silent, 5, false);
    int runs = 0;
    jobs.executions = 0;
    ASSERT_TRUE(container->NotifyConfigurationChange(group, 5, nullptr, 0, true));
    EXPECT_EQ(jobs.executions, 1);  // only the answering one ran its operation
    EXPECT_FALSE(container->HasPendingOperations(pc));
    EXPECT_TRUE(container->HasPendingOperations(silent));
    EXPECT_FALSE(container->NotifyConfigurationChange(4711, 5, nullptr, 0, true));
    (void)runs;
}

TEST_F(CNodeContainerDataTest, CopyProductSettingsTakesTheSecondSourceFirstAndBlanksFirewallValues) {
    container->SetNodesConfigData({group}, 5, Section(L"net", L"rule", L"allow #Firewall# ports"));
    container->SetNodesConfigData({pc}, 6, Section(L"net", L"rule", L"from six"));
    container->SetNodesSetupData({group}, 5, Section(L"setup", L"dir", L"five"));
    container->CopyProductSettings(5, 9);  // only the low half: product 5
    CConfigTree copied;
    container->GetNodeConfigData(group, 9, copied, true);
    EXPECT_EQ(Value(copied, L"net", L"rule"), L"empty");
    container->GetNodeSetupData(group, 9, copied, true);
    EXPECT_EQ(Value(copied, L"setup", L"dir"), L"five");

    container->CopyProductSettings(5 | (6u << 16), 10);
    CConfigTree fromSix;
    container->GetNodeConfigData(pc, 10, fromSix, true);
    EXPECT_EQ(Value(fromSix, L"net", L"rule"), L"from six");
    CConfigTree fromFive;
    container->GetNodeConfigData(group, 10, fromFive, true);
    EXPECT_EQ(Value(fromFive, L"net", L"rule"), L"empty");
}

TEST_F(CNodeContainerDataTest, RightsOnGroupsNeedTheRightOnEveryNodeBelowExceptTheNodeLocalOnes) {
    // User 7: everything on the group; on the computer below only browsing.
    CNodeUserPermissions groupTable;
    CUserPermissions all;
    all.Add(gAll);
    groupTable.Insert(7, all);
    container->SetNodeUserPermissions(group, groupTable);
    CNodeUserPermissions pcTable;
    CUserPermissions browse;
    browse.Add(gBrowseNodes);
    pcTable.Insert(7, browse);
    container->SetNodeUserPermissions(pc, pcTable);
    EXPECT_EQ(Notices().back().record.dataType, 18);

    struct Case {
        const wchar_t* right;
        bool granted;
    };
    const Case onGroup[] = {{gInstallProducts, false}, {gConfigureProducts, false}, {gDeleteGroups, false},
                            {gCreateGroups, true},     {gDeleteComputers, true},    {gPermissions, true},
                            {gBrowseNodes, true},      {gInsertComputers, true}};
    for (const Case& c : onGroup)
        EXPECT_EQ(container->HasPermission(7, {group}, c.right), c.granted) << WideToUtf8(c.right);
    EXPECT_FALSE(container->HasPermission(7, {pc}, gCreateGroups));
    EXPECT_TRUE(container->HasPermission(7, {}, gInstallProducts));

    // A user without an own entry gets the all-users entry of the nearest
    // table: the root's default grants everything where no table below says
    // otherwise.
    container->EnsureRootPermissions();
    const uint32_t free = Group(0, L"free");
    Computer(free, L"free-pc");
    EXPECT_TRUE(container->HasPermission(8, {free}, gInstallProducts));
    EXPECT_FALSE(container->HasPermission(8, {0}, gInstallProducts));  // not on group's computer
    CNodeUserPermissions table;
    bool inherited = false;
    ASSERT_TRUE(container->GetNodeUserPermissions(Computer(group, L"bare"), table, inherited));
    EXPECT_TRUE(inherited);
    EXPECT_TRUE(table.Contains(7));

    container->SetModified(false);
    container->RemoveUserFromPermissions(7);
    EXPECT_TRUE(container->IsModified());
    CNodeUserPermissions after;
    ASSERT_TRUE(container->GetNodeUserPermissions(group, after, inherited));
    EXPECT_TRUE(inherited);  // the group's table is empty now: the root's applies
    EXPECT_FALSE(after.Contains(7));
}

TEST_F(CNodeContainerDataTest, AutomaticUpdateSettingsComeFromTheFirstNodeThatDoesNotInherit) {
    AutoUpdateSettings own;
    own.inherit = false;
    own.server = L"mirror-a";
    own.testMode = false;
    container->SetAutomaticUpdateSettings(group, own);
    AutoUpdateSettings result = container->GetAutomaticUpdateSettings(pc);
    EXPECT_TRUE(result.inherit);
    EXPECT_EQ(result.server, L"mirror-a");
    EXPECT_FALSE(result.testMode);

    mirror.servers = {L"mirror-a"};
    mirror.testMode = {L"mirror-a"};
    EXPECT_TRUE(container->GetAutomaticUpdateSettings(pc).testMode);

    const AutoUpdateSettings unknown = container->GetAutomaticUpdateSettings(4711);
    EXPECT_TRUE(unknown.inherit);
    EXPECT_TRUE(unknown.server.empty());

    bool used = false;
    container->IsGuxUsed(L"MIRROR-A", used);
    EXPECT_TRUE(used);
    used = false;
    container->IsGuxUsed(L"mirror-b", used);
    EXPECT_FALSE(used);
}

TEST_F(CNodeContainerDataTest, AutomaticProductInstallationQueuesWhatIsMissing) {
    const uint32_t pull = Computer(group, L"pull", 20000);
    container->SetUsePull(pull, true);
    for (uint32_t id : {pc, pull}) {
        container->SetNodeSoftwareID(id, 3, false);
        container->SetNodeSoftwareID(id, 8, false);
        container->SetOsVersion(id, 0x601);
    }
    ComputerNode(pull).SetAgentAvailable(true);
    repository.unsupported = {{6, 0x601}};
    ProductInstallSettings settings;
    settings.enabled = true;
    settings.inherited = false;
    settings.productIds = {5, 6, 3};
    ASSERT_TRUE(container->SetAutomaticProductInstallationConfig(group, settings));

    // 5 is missing; 6 does not run on these computers. The agent that the
    // server calls took its operation at once; the polling one keeps it.
    EXPECT_EQ(jobs.executions, 1);
    EXPECT_FALSE(container->HasPendingOperations(pc));
    std::vector<CConfigTree> stored;
    container->GetAllPendingOperations(pull, stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].GetChild(L"ProductID")->GetString(), L"5");
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(pull, detail), 20008);

    // Applying again adds nothing: the pending installation counts as there.
    container->ApplyAutomaticProductInstallation(group, false);
    stored.clear();
    container->GetAllPendingOperations(pull, stored);
    EXPECT_EQ(stored.size(), 1u);
}

TEST_F(CNodeContainerDataTest, AutomaticInstallationOfTheAgentStartsASetupJob) {
    const uint32_t bare = Computer(group, L"bare", 20005);
    container->SetNodesSetupData({0}, 3, Section(L"setup", L"dir", L"/opt/agent"));
    ProductInstallSettings settings;
    settings.enabled = true;
    settings.inherited = false;
    settings.agent = true;
    settings.productIds = {3, 5};
    container->SetAutomaticProductInstallationConfig(group, settings);
    const std::vector<JobCall> setups = jobs.Calls(L"setup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].nodeId, bare);
    EXPECT_EQ(setups[0].productId, 3u);
    EXPECT_EQ(Value(setups[0].data, L"setup", L"dir"), L"/opt/agent");
    EXPECT_FALSE(container->HasPendingOperations(bare));
}

TEST_F(CNodeContainerDataTest, ServerTaskVersionsSynchronisationAndCollection) {
    const int32_t own = static_cast<int32_t>(container->NewTaskVersion(pc));
    const int32_t groupVersion = static_cast<int32_t>(container->NewTaskVersion(group));
    EXPECT_EQ(container->GetTaskVersion(pc),
              static_cast<uint32_t>(own + groupVersion + container->GetRoot().GetOwnTaskVersion()));
    EXPECT_EQ(container->GetTaskVersion(4711), 0xFFFFFFFFu);

    Notices();
    container->NotifyTasksChanged(pc, true);
    std::vector<uint32_t> ids;
    for (const Posted& p : Notices()) ids.push_back(p.record.nodeId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{pc, group, 0}));

    // Only computers with an agent that the server calls, of revision 2 or above.
    ComputerNode(pc).SetAgentRevision(2);
    const uint32_t old = Computer(group, L"old", 20000);
    ComputerNode(old).SetAgentRevision(1);
    const uint32_t pull = Computer(group, L"pull", 20000);
    ComputerNode(pull).SetAgentRevision(3);
    container->SetUsePull(pull, true);
    const uint32_t bare = Computer(group, L"bare", 20003);
    ComputerNode(bare).SetAgentRevision(3);
    container->ScheduleServerTaskSync(0);
    const std::vector<JobCall> calls = jobs.Calls(L"config");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].nodeId, pc);
    EXPECT_EQ(calls[0].mode, 5u);
    EXPECT_EQ(calls[0].productId, 0xFFFFFFFFu);

    ServerTaskList tasksOnPath;
    ASSERT_TRUE(container->CollectServerTasksOnPath(pc, tasksOnPath));
    EXPECT_EQ(tasksOnPath.nodes, (std::vector<uint32_t>{pc, group, 0}));
}

TEST_F(CNodeContainerDataTest, SoftwareInformationAndStatisticsOverSetsOfNodes) {
    container->SetNodeSoftwareID(pc, 3, false);
    container->SetNodeSoftwareID(pc, 5, false);
    const uint32_t second = Computer(group, L"second", 20000);
    ComputerNode(second).SetAgentAvailable(true);
    container->SetNodeSoftwareID(second, 5, false);
    container->SetNodeSoftwareID(second, 7, false);
    repository.modifiable[0] = {5, 11};

    CNodeContainer::IdList unionIds, intersection, modifiable;
    ASSERT_TRUE(container->GetNodesSoftwareInfo({group}, unionIds, intersection, &modifiable, false));
    EXPECT_EQ(unionIds, (CNodeContainer::IdList{3, 5, 7}));
    EXPECT_EQ(intersection, CNodeContainer::IdList{5});
    EXPECT_EQ(modifiable, (CNodeContainer::IdList{5, 11}));
    EXPECT_FALSE(container->GetNodesSoftwareInfo({group, 4711}, unionIds, intersection, nullptr, false));

    GroupComputerInfo info;
    EXPECT_EQ(ThrownMessage([&] { container->GetGroupComputerInfo({group, 4711}, info); }), 1504);
    EXPECT_EQ(info.computers, 2u);  // counted before the throw
    EXPECT_EQ(info.agentsAvailable, 2u);
    EXPECT_EQ(info.computersPerSoftware[5], 2u);
    EXPECT_EQ(info.computersPerSoftware[7], 1u);
}

TEST_F(CNodeContainerDataTest, PullModeConfigurationAndCommands) {
    container->SetNodesConfigData({group}, 3, Section(L"agent.general", L"use_pull_mode", L"true"));
    EXPECT_TRUE(container->IsPullModeConfigured(pc));
    container->SetNodesConfigData({pc}, 3, Section(L"agent.general", L"use_pull_mode", L"TRUE"));
    EXPECT_FALSE(container->IsPullModeConfigured(pc));

    CConfigTree command;
    command.AddChild(L"action", L"scan");
    container->FindNode(pc)->SetCommand(L"scan-now", command);
    CConfigTree out;
    ASSERT_TRUE(container->GetNodeCommand(pc, L"scan-now", out));
    EXPECT_EQ(out.GetChild(L"action")->GetString(), L"scan");
    CConfigTree all;
    ASSERT_TRUE(container->GetNodeCommands(pc, all));
    EXPECT_TRUE(all.HasKey(L"scan-now"));
    EXPECT_FALSE(container->GetNodeCommands(group, all));
}

}  // namespace
}  // namespace nodetest
