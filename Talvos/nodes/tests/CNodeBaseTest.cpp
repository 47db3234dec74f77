#include "nodes/CComputerNode.h"
#include "nodes/CGroupNode.h"
#include "nodes/PermissionNames.h"

#include "NodeTestSupport.h"

#include "service/ServerGlobals.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A root, a group "Berlin" below it and a computer "PC1" in the group.
class CNodeBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    void SetUp() override {
        group = static_cast<CGroupNode*>(root.AddChild(std::make_unique<CGroupNode>(0, NODE_ID_NONE)));
        group->SetName(L"Berlin");
        computer = static_cast<CComputerNode*>(
            group->AddChild(std::make_unique<CComputerNode>(0, L"PC1", L"PC1.LAN", NODE_ID_NONE)));
        computer->SetAgentAvailable(true);
    }

    static void SetConfig(CNodeBase& node, const std::wstring& key, const std::wstring& value) {
        node.EnsureConfigData(3).SetChild(L"agent.general", L"")->SetChild(key, value);
    }

    static std::wstring EffectiveConfig(CNodeBase& node, const std::wstring& key) {
        CConfigTree effective;
        node.GetEffectiveData(effective);
        const CConfigTree* v = effective.GetChild(L"inheritable");
        for (const wchar_t* step : {L"inheritableconfig", L"3", L"agent.general"}) v = v ? v->GetChild(step) : nullptr;
        v = v ? v->GetChild(key) : nullptr;
        return v ? v->GetString() : L"<none>";
    }

    CGroupNode root{0, 0};
    CGroupNode* group = nullptr;
    CComputerNode* computer = nullptr;
};

TEST_F(CNodeBaseTest, NewNodesTakeDistinctIdsFromTheCounter) {
    EXPECT_GE(group->GetId(), FIRST_NODE_ID);
    EXPECT_GT(computer->GetId(), group->GetId());
    const uint32_t next = PeekNextNodeId();
    RaiseNodeIdCounter(next + 100);
    EXPECT_EQ(TakeNextNodeId(), next + 101);
    RaiseNodeIdCounter(5);  // never lowers it
    EXPECT_EQ(PeekNextNodeId(), next + 102);
    EXPECT_EQ(CGroupNode(0, 4711).GetId(), 4711u);
}

TEST_F(CNodeBaseTest, EffectiveDataMergesTheInheritableDataDownThePath) {
    SetConfig(root, L"k", L"root");
    SetConfig(root, L"only_root", L"r");
    SetConfig(*group, L"k", L"group");
    computer->EnsureSpecificData().SetChild(L"own", L"1");
    computer->EnsureTemporaryData().SetChild(L"tmp", L"2");

    EXPECT_EQ(EffectiveConfig(*computer, L"k"), L"group");
    EXPECT_EQ(EffectiveConfig(*computer, L"only_root"), L"r");
    EXPECT_EQ(EffectiveConfig(root, L"k"), L"root");
    CConfigTree effective;
    computer->GetEffectiveData(effective);
    EXPECT_EQ(effective.GetChild(L"specific")->GetChild(L"own")->GetString(), L"1");
    EXPECT_EQ(effective.GetChild(L"temporary")->GetChild(L"tmp")->GetString(), L"2");
    // The ancestors' data is not changed by the merge.
    EXPECT_EQ(EffectiveConfig(*group, L"k"), L"group");
    EXPECT_EQ(root.GetConfigData(3)->GetChild(L"agent.general")->GetChild(L"k")->GetString(), L"root");
}

TEST_F(CNodeBaseTest, ANodeWithoutInheritableDataGetsAnEmptyOneWhenEffectiveDataIsBuilt) {
    CGroupNode bare(0, NODE_ID_NONE);
    EXPECT_EQ(bare.GetInheritableData(), nullptr);
    CConfigTree effective;
    bare.GetEffectiveData(effective);
    ASSERT_NE(bare.GetInheritableData(), nullptr);
    EXPECT_TRUE(bare.GetInheritableData()->HasNoChildren());
    EXPECT_TRUE(effective.HasKey(L"inheritable") && effective.HasKey(L"specific") && effective.HasKey(L"temporary"));
}

TEST_F(CNodeBaseTest, PullModeIsExactlyTrueInTheEffectiveAgentConfiguration) {
    EXPECT_FALSE(computer->UsesPullMode());
    SetConfig(root, L"use_pull_mode", L"true");
    EXPECT_TRUE(computer->UsesPullMode());
    SetConfig(*group, L"use_pull_mode", L"TRUE");
    EXPECT_FALSE(computer->UsesPullMode());
    EXPECT_TRUE(root.UsesPullMode());
}

TEST_F(CNodeBaseTest, TaskVersionIsTheSumUpToTheRoot) {
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"TaskVersion", L"100");
    root.LoadData(data);
    data.GetChild(L"specific")->SetChild(L"TaskVersion", L"20");
    group->LoadData(data);
    data.GetChild(L"specific")->SetChild(L"TaskVersion", L"-3");
    computer->LoadData(data);
    EXPECT_EQ(computer->GetTaskVersion(), 117);
    EXPECT_EQ(group->GetTaskVersion(), 120);
    EXPECT_EQ(computer->GetOwnTaskVersion(), -3);
}

TEST_F(CNodeBaseTest, ANewTaskVersionAlwaysDiffersFromTheOldOne) {
    // With one chance in 32768 per draw of equal values, a repeat would
    // show within these draws almost surely.
    for (int i = 0; i < 200000; ++i) {
        const int32_t before = group->GetOwnTaskVersion();
        const int32_t drawn = group->NewTaskVersion();
        ASSERT_NE(drawn, before);
        ASSERT_GE(drawn, 0);
        ASSERT_LE(drawn, 32767);
        ASSERT_EQ(group->GetOwnTaskVersion(), drawn);
    }
}

TEST_F(CNodeBaseTest, SoftwareIds) {
    EXPECT_TRUE(computer->AddSoftwareID(5, false));
    EXPECT_FALSE(computer->AddSoftwareID(5, false));
    ASSERT_NE(computer->GetConfigData(5), nullptr);
    ASSERT_NE(computer->GetSetupData(5), nullptr);
    std::vector<uint32_t> ids;
    computer->GetSoftwareIDs(ids, true, true);
    EXPECT_EQ(ids, std::vector<uint32_t>{5});
    EXPECT_TRUE(computer->HasProductData(5));

    // A group adds to its direct computers; a subgroup answers false.
    EXPECT_FALSE(group->AddSoftwareID(7, false));
    EXPECT_TRUE(group->AddSoftwareID(7, true));
    EXPECT_TRUE(computer->HasSoftwareID(7, true, true));
    group->AddChild(std::make_unique<CGroupNode>(0, NODE_ID_NONE));
    EXPECT_FALSE(group->AddSoftwareID(8, true));
    EXPECT_TRUE(computer->HasSoftwareID(8, true, true));

    // Stored values that are empty or "-1" are no ids.
    computer->GetSpecificData()->AddChild(L"SoftwareID", L"");
    computer->GetSpecificData()->AddChild(L"SoftwareID", L"-1");
    computer->GetSoftwareIDs(ids, true, true);
    EXPECT_EQ(ids, (std::vector<uint32_t>{5, 7, 8}));

    EXPECT_TRUE(computer->RemoveSoftwareID(7, false));
    EXPECT_FALSE(computer->HasProductData(7));
    EXPECT_FALSE(computer->RemoveSoftwareID(7, false));
    group->RemoveSoftwareID(5, true);
    computer->GetSoftwareIDs(ids, true, true);
    EXPECT_EQ(ids, std::vector<uint32_t>{8});
}

TEST_F(CNodeBaseTest, ProductInstallSettingsAreInheritedFromTheNearestAncestor) {
    ProductInstallSettings out;
    computer->GetProductInstall(out, true);
    EXPECT_TRUE(out.inherited);
    EXPECT_FALSE(out.enabled);
    EXPECT_TRUE(out.productIds.empty());

    ProductInstallSettings rootSetting;
    rootSetting.inherited = false;
    rootSetting.enabled = true;
    rootSetting.productIds = {12, 3};
    root.SetProductInstall(rootSetting);
    ProductInstallSettings groupSetting;
    groupSetting.inherited = false;
    groupSetting.agent = true;
    groupSetting.uninstall = true;
    group->SetProductInstall(groupSetting);
    EXPECT_EQ(group->GetSpecificData()->GetChild(L"ProductInstall")->GetChild(L"SoftwareIDs")->GetString(), L"");
    EXPECT_EQ(root.GetSpecificData()->GetChild(L"ProductInstall")->GetChild(L"SoftwareIDs")->GetString(), L"12,3");

    computer->GetProductInstall(out, true);
    EXPECT_TRUE(out.inherited);
    EXPECT_TRUE(out.agent);
    EXPECT_FALSE(out.uninstall);  // the stored value is not read back
    group->GetProductInstall(out, true);
    EXPECT_FALSE(out.inherited);

    groupSetting.inherited = true;  // back to inheriting
    group->SetProductInstall(groupSetting);
    computer->GetProductInstall(out, true);
    EXPECT_TRUE(out.inherited);
    EXPECT_TRUE(out.enabled);
    EXPECT_EQ(out.productIds, (std::vector<uint32_t>{12, 3}));
}

TEST_F(CNodeBaseTest, MembersRoundTripThroughTheSpecificData) {
    AutoUpdateSettings settings;
    settings.inherit = false;
    settings.server = L"mirror1";
    settings.testMode = true;
    group->SetAutoUpdateSettings(settings);
    group->GetPermissions().Insert(9, CUserPermissions());
    CConfigTree stored;
    group->GetData(stored);
    const CConfigTree* specific = stored.GetChild(L"specific");
    EXPECT_EQ(specific->GetChild(L"AutomaticUpdate_server")->GetString(), L"mirror1");
    EXPECT_EQ(specific->GetChild(L"AutomaticUpdate_testmode")->GetString(), L"true");
    EXPECT_EQ(specific->GetChild(L"TaskVersion")->GetString(), L"0");
    EXPECT_TRUE(specific->GetChild(L"Users")->HasKey(L"9"));

    CGroupNode copy(0, NODE_ID_NONE);
    copy.LoadData(stored);
    EXPECT_FALSE(copy.GetAutoUpdateSettings().inherit);
    EXPECT_EQ(copy.GetAutoUpdateSettings().server, L"mirror1");
    EXPECT_TRUE(copy.GetAutoUpdateSettings().testMode);
    EXPECT_TRUE(copy.GetPermissions().Contains(9));

    settings.inherit = true;
    settings.testMode = false;
    group->SetAutoUpdateSettings(settings);
    group->GetData(stored);
    EXPECT_FALSE(stored.GetChild(L"specific")->HasKey(L"AutomaticUpdate_server"));
    EXPECT_FALSE(stored.GetChild(L"specific")->HasKey(L"AutomaticUpdate_testmode"));
}

TEST_F(CNodeBaseTest, TheRootNeverInheritsAutomaticUpdateSettings) {
    EXPECT_FALSE(root.GetAutoUpdateSettings().inherit);
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"name", L"Network");
    root.LoadData(data);
    EXPECT_FALSE(root.GetAutoUpdateSettings().inherit);
    group->LoadData(data);
    EXPECT_TRUE(group->GetAutoUpdateSettings().inherit);
}

TEST_F(CNodeBaseTest, RightsDefaultsOnLoad) {
    TestAndClearNodesModified();
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"name", L"Network");
    root.LoadData(data);
    // No stored rights: every user holds All through the all-users entry,
    // and the tree is to be saved.
    EXPECT_EQ(root.GetPermissions().GetUserRights(55).ToString(), L"All");
    EXPECT_TRUE(TestAndClearNodesModified());

    // Stored rights that leave the administrator out: he gets All anyway.
    CConfigTree* users = data.GetChild(L"specific")->AddChild(L"Users");
    users->AddChild(L"0", L"BROWSE_NODES");
    users->AddChild(L"-1", L"BROWSE_NODES");
    root.LoadData(data);
    EXPECT_EQ(root.GetPermissions().GetUserRights(0).ToString(), L"All");
    EXPECT_EQ(root.GetPermissions().GetUserRights(55).ToString(), L"BROWSE_NODES");
    EXPECT_FALSE(TestAndClearNodesModified());

    // Other nodes without stored rights keep an empty table and inherit.
    CConfigTree plain;
    plain.AddChild(L"specific")->AddChild(L"name", L"x");
    group->LoadData(plain);
    EXPECT_TRUE(group->GetPermissions().IsEmpty());
    EXPECT_FALSE(TestAndClearNodesModified());
}

TEST_F(CNodeBaseTest, NameCommandsAndInheritableCopies) {
    std::wstring name = L"unchanged";
    CGroupNode bare(0, NODE_ID_NONE);
    bare.GetName(name);
    EXPECT_EQ(name, L"unchanged");
    EXPECT_EQ(group->GetName(), L"Berlin");

    CConfigTree command(L"cmd");
    command.AddChild(L"arg", L"1");
    group->SetCommand(L"restart", command);
    CConfigTree out;
    EXPECT_TRUE(group->GetCommand(L"restart", out));
    EXPECT_TRUE(out == command);
    EXPECT_FALSE(group->GetCommand(L"other", out));
    EXPECT_FALSE(bare.GetCommand(L"restart", out));

    SetConfig(*group, L"k", L"v");
    CConfigTree holder;
    group->GetInheritableData(holder);
    CGroupNode target(0, NODE_ID_NONE);
    target.SetInheritableData(holder);
    EXPECT_EQ(EffectiveConfig(target, L"k"), L"v");
    CConfigTree none;
    target.SetInheritableData(none);  // nothing to take: unchanged
    EXPECT_EQ(EffectiveConfig(target, L"k"), L"v");
}

TEST_F(CNodeBaseTest, LogFilesOfADeletedSubtreeAreDeleted) {
    nodetest::TempDir logs;
    group->InitLogFile(logs.wpath());
    computer->InitLogFile(logs.wpath());
    EXPECT_EQ(computer->GetLogFileName().substr(0, 2), L"KV");
    EXPECT_EQ(computer->GetLogFileName().size(), 14u);
    computer->GetNodeLog().log(KvLogError, L"one line");
    group->GetNodeLog().log(KvLogError, L"one line");
    const auto computerLog = logs / WideToUtf8(computer->GetLogFileName());
    ASSERT_TRUE(std::filesystem::exists(computerLog));
    EXPECT_NE(nodetest::ReadFile(computerLog).find("one line"), std::string::npos);

    // A stored name keeps its file; only its file-name part counts.
    CGroupNode other(0, NODE_ID_NONE);
    other.SetLogFileName(L"../../escape.log");
    other.InitLogFile(logs.wpath());
    other.GetNodeLog().log(KvLogError, L"x");
    EXPECT_TRUE(std::filesystem::exists(logs / "escape.log"));

    EXPECT_TRUE(root.DeleteChild(group));
    EXPECT_FALSE(std::filesystem::exists(computerLog));
    EXPECT_TRUE(root.GetChildren().empty());
    EXPECT_FALSE(root.DeleteChild(&other));
}

TEST_F(CNodeBaseTest, DetachAndHolds) {
    EXPECT_FALSE(root.IsHeldInSubtree());
    computer->Hold();
    EXPECT_TRUE(root.IsHeldInSubtree());
    EXPECT_TRUE(group->IsHeldInSubtree());
    computer->RequestStop();
    EXPECT_TRUE(computer->IsStopRequested());
    computer->Release();
    EXPECT_FALSE(computer->IsStopRequested());
    EXPECT_FALSE(root.IsHeldInSubtree());

    std::unique_ptr<CNodeBase> detached = group->DetachChild(computer);
    ASSERT_EQ(detached.get(), computer);
    EXPECT_EQ(detached->GetParent(), nullptr);
    EXPECT_EQ(group->DetachChild(computer), nullptr);
    root.AddChild(std::move(detached));
    EXPECT_EQ(computer->GetParent(), &root);
    EXPECT_TRUE(group->GetChildren().empty());
    EXPECT_TRUE(root.DeleteChildren());
    EXPECT_FALSE(root.DeleteChildren());
}

TEST_F(CNodeBaseTest, GroupStatusTellsWhetherItsOwnConfigurationHoldsProductData) {
    CConfigTree info;
    EXPECT_EQ(group->GetStatus(info), 19999);
    EXPECT_EQ(info.GetChild(L"SpecificAvail")->GetString(), L"no");
    group->EnsureConfigData(5);  // an empty product set does not count
    EXPECT_EQ(group->GetStatus(info), 19999);
    EXPECT_EQ(info.GetChild(L"SpecificAvail")->GetString(), L"no");
    SetConfig(*group, L"k", L"v");
    EXPECT_EQ(group->GetStatus(info), 19999);
    EXPECT_EQ(info.GetChild(L"SpecificAvail")->GetString(), L"yes");
}

}  // namespace
