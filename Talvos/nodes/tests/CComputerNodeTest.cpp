#include "nodes/CComputerNode.h"
#include "nodes/CGroupNode.h"

#include "NodeTestSupport.h"

#include "service/ServerGlobals.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CComputerNodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { nodetest::UseServerMessages(); }

    const CConfigTree* Specific() const { return computer.GetSpecificData(); }
    const CConfigTree* Status() const { return Specific()->GetChild(L"Status"); }

    CComputerNode computer{0, L"PC1", L"PC1.LAN", NODE_ID_NONE};
};

TEST_F(CComputerNodeTest, AgentConnectionData) {
    EXPECT_EQ(computer.GetNetName(), L"PC1.LAN");
    EXPECT_EQ(computer.GetName(), L"PC1");
    EXPECT_EQ(computer.GetPort(), 7030);
    computer.SetPort(7100);
    EXPECT_EQ(Specific()->GetChild(L"Port")->GetString(), L"7100");
    EXPECT_EQ(computer.GetPort(), 7100);
    EXPECT_EQ(computer.GetOsVersion(), 0u);
    computer.SetOsVersion(0x0A00);
    EXPECT_EQ(Specific()->GetChild(L"OsVersion")->GetString(), L"A00");
    EXPECT_EQ(computer.GetOsVersion(), 0x0A00u);
    EXPECT_EQ(computer.GetUUID(), L"");
    computer.SetUUID(L"{1234}");
    EXPECT_EQ(computer.GetUUID(), L"{1234}");
}

TEST_F(CComputerNodeTest, StatusIsStoredInHexadecimal) {
    struct Row {
        int32_t state;
        const wchar_t* stored;
        bool lastAvail;
        const wchar_t* clientService;
    };
    // Last-available time requested each time; it stays only for states
    // with the agent installed. No agent product is assigned here.
    const Row rows[] = {
        {20000, L"4E20", true, L"Installed"},       {20001, L"4E21", true, L"Not installed"},
        {20003, L"4E23", false, L"Not installed"},  {20005, L"4E25", false, L"Not installed"},
        {20008, L"4E28", true, L"Not installed"},   {19999, L"4E1F", false, L"Not installed"},
        {-1, L"FFFFFFFF", false, L"Not installed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        computer.SetStatus(row.state, nullptr, true);
        EXPECT_EQ(Status()->GetString(), row.stored);
        EXPECT_EQ(Status()->HasKey(L"LastAvail"), row.lastAvail);
        EXPECT_EQ(Status()->GetChild(L"ClientService")->GetString(), row.clientService);
        CConfigTree info;
        EXPECT_EQ(computer.GetStatus(info), row.state);
        EXPECT_EQ(info.HasKey(L"LastAvail"), row.lastAvail);
    }
    computer.AddSoftwareID(3, false);
    computer.SetStatus(20002, nullptr, false);
    EXPECT_EQ(Status()->GetChild(L"ClientService")->GetString(), L"Installed");
    EXPECT_EQ(computer.GetLastAvailable(), -1);
}

TEST_F(CComputerNodeTest, StatusDetailsAndLastAvailable) {
    CConfigTree details;
    details.AddChild(L"Os", L"Linux");
    details.AddChild(L"ClientService", L"agent 6.0");
    computer.SetStatus(20000, &details, true);
    CConfigTree info;
    EXPECT_EQ(computer.GetStatus(info), 20000);
    EXPECT_EQ(info.GetChild(L"Os")->GetString(), L"Linux");
    EXPECT_EQ(info.GetChild(L"ClientService")->GetString(), L"agent 6.0");
    EXPECT_GT(computer.GetLastAvailable(), 1700000000);
    EXPECT_TRUE(info.HasKey(L"SpecificAvail"));
}

TEST_F(CComputerNodeTest, NoStatusReadsMinusOneButTheGroupFormRuns) {
    CConfigTree info;
    EXPECT_EQ(computer.GetStatus(info), -1);
    EXPECT_TRUE(info.HasKey(L"SpecificAvail"));
    CComputerNode bare(0, L"x", L"x", NODE_ID_NONE);
    bare.LoadData(CConfigTree());
    CConfigTree none;
    EXPECT_EQ(bare.GetStatus(none), -1);
    EXPECT_FALSE(none.HasKey(L"SpecificAvail"));
    EXPECT_EQ(bare.GetPort(), 7030);
}

TEST_F(CComputerNodeTest, LoadDerivesTheAgentFlagAndReadsPullAndRevision) {
    CConfigTree data;
    CConfigTree* specific = data.AddChild(L"specific");
    specific->AddChild(L"Status", L"4E20");
    specific->AddChild(L"UsePull");
    specific->AddChild(L"AgentRevision", L"4");
    computer.LoadData(data);
    EXPECT_TRUE(computer.IsAgentAvailable());
    EXPECT_TRUE(computer.UsesPull());
    EXPECT_EQ(computer.GetAgentRevision(), 4u);

    specific->SetChild(L"Status", L"4E21");
    specific->RemoveChild(L"UsePull");
    computer.LoadData(data);
    EXPECT_FALSE(computer.IsAgentAvailable());
    EXPECT_FALSE(computer.UsesPull());

    computer.SetUsesPull(true);
    computer.SetAgentRevision(7);
    const CConfigTree& updated = computer.UpdateData();
    EXPECT_TRUE(updated.GetChild(L"specific")->HasKey(L"UsePull"));
    EXPECT_EQ(updated.GetChild(L"specific")->GetChild(L"UsePull")->GetString(), L"");
    EXPECT_EQ(updated.GetChild(L"specific")->GetChild(L"AgentRevision")->GetString(), L"7");
    computer.SetUsesPull(false);
    EXPECT_FALSE(computer.UpdateData().GetChild(L"specific")->HasKey(L"UsePull"));
}

TEST_F(CComputerNodeTest, TheOlderTestUriKeyBecomesOwnAutomaticUpdateSettings) {
    TestAndClearNodesModified();
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"UseUpdateTestUri", L"1");
    computer.LoadData(data);
    const AutoUpdateSettings settings = computer.GetAutoUpdateSettings();
    EXPECT_FALSE(settings.inherit);
    EXPECT_TRUE(settings.testMode);
    EXPECT_FALSE(settings.testModeActivated);
    EXPECT_TRUE(TestAndClearNodesModified());
    const CConfigTree* specific = computer.UpdateData().GetChild(L"specific");
    EXPECT_FALSE(specific->HasKey(L"UseUpdateTestUri"));
    EXPECT_TRUE(specific->HasKey(L"AutomaticUpdate_server"));
    EXPECT_EQ(specific->GetChild(L"AutomaticUpdate_testmode")->GetString(), L"true");
}

TEST_F(CComputerNodeTest, SoftwareIdsAreHiddenWhileTheAgentIsUnavailable) {
    computer.AddSoftwareID(3, false);
    std::vector<uint32_t> ids{99};
    computer.GetSoftwareIDs(ids, false, false);
    EXPECT_TRUE(ids.empty());
    computer.GetSoftwareIDs(ids, true, false);
    EXPECT_EQ(ids, std::vector<uint32_t>{3});
    computer.SetAgentAvailable(true);
    computer.GetSoftwareIDs(ids, false, false);
    EXPECT_EQ(ids, std::vector<uint32_t>{3});
}

TEST_F(CComputerNodeTest, RemovingAProductDropsItsErrorsVersionsAndStates) {
    computer.AddSoftwareID(3, false);
    computer.AddSoftwareID(5, false);
    computer.AddError(3, L"agent", 1);
    computer.AddError(5, L"product", 2);
    computer.AddProductError(3);
    computer.SetVersionInfo({{L"agent", L"6.0", L"", 3}, {L"av", L"1.0", L"", 5}}, {{L"mod", L"1", L"", 3}});
    computer.SetStatusInfo({{3, 1, L"a"}, {5, 0, L"b"}}, {{L"m3", 0, 0, L"", 3}, {L"m5", 0, 0, L"", 5}});

    EXPECT_TRUE(computer.RemoveSoftwareID(3, false));
    EXPECT_FALSE(computer.HasSoftwareID(3, true, true));
    EXPECT_FALSE(computer.HasProductErrors());
    std::vector<NodeErrorStateInfo> errors;
    computer.GetErrorStateInfos(errors, ERROR_ANY);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].entry.productId, 5u);
    EXPECT_EQ(errors[0].nodeName, L"PC1");
    EXPECT_EQ(errors[0].nodeId, computer.GetId());

    std::vector<NodeVersionInfo> products, modules;
    ASSERT_TRUE(computer.GetVersionInfo(products, modules));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].productId, 5);
    EXPECT_TRUE(modules.empty());
    std::vector<NodeProductStatus> productStates;
    std::vector<NodeModuleStatus> moduleStates;
    ASSERT_TRUE(computer.GetStatusInfo(productStates, moduleStates));
    ASSERT_EQ(productStates.size(), 1u);
    EXPECT_EQ(productStates[0].productId, 5u);
    ASSERT_EQ(moduleStates.size(), 1u);
    EXPECT_EQ(moduleStates[0].name, L"m5");
}

TEST_F(CComputerNodeTest, VersionAndStatusListsRoundTrip) {
    std::vector<NodeVersionInfo> products, modules;
    EXPECT_FALSE(computer.GetVersionInfo(products, modules));
    std::vector<NodeProductStatus> productStates;
    std::vector<NodeModuleStatus> moduleStates;
    EXPECT_FALSE(computer.GetStatusInfo(productStates, moduleStates));

    computer.SetVersionInfo({{L"c", L"1.2", L"d", 7}}, {});
    ASSERT_TRUE(computer.GetVersionInfo(products, modules));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].component, L"c");
    EXPECT_EQ(products[0].version, L"1.2");
    EXPECT_EQ(products[0].details, L"d");
    EXPECT_EQ(products[0].productId, 7);
    EXPECT_TRUE(modules.empty());

    computer.SetStatusInfo({{7, 2, L"x"}}, {{L"scan", 1, 2, L"y", 7}});
    computer.SetStatusInfo({{8, 0, L""}}, {});  // replaces the lists
    ASSERT_TRUE(computer.GetStatusInfo(productStates, moduleStates));
    ASSERT_EQ(productStates.size(), 1u);
    EXPECT_EQ(productStates[0].productId, 8u);
    EXPECT_TRUE(moduleStates.empty());
}

TEST_F(CComputerNodeTest, PendingOperationsRoundTripUnchanged) {
    CConfigTree data;
    CConfigTree* pending = data.AddChild(L"specific")->AddChild(L"PendingOps");
    CConfigTree* op = pending->AddChild(L"PendingOp", L"Setup");
    op->AddChild(L"ID", L"1");
    op->AddChild(L"ProductID", L"12");
    op->AddChild(L"Modify", L"0");
    pending->AddChild(L"PendingOp", L"Command")->AddChild(L"ID", L"2");
    const CConfigTree original(*pending);

    computer.LoadData(data);
    EXPECT_TRUE(computer.HasPendingOperations());
    const CConfigTree* saved = computer.UpdateData().GetChild(L"specific")->GetChild(L"PendingOps");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(*saved == original);

    EXPECT_TRUE(computer.ClearPendingOperations());
    EXPECT_TRUE(computer.UpdateData().GetChild(L"specific")->GetChild(L"PendingOps")->HasNoChildren());
}

TEST_F(CComputerNodeTest, ErrorLevelsRollUpThroughGroups) {
    // Children in list order with their levels; the group's level.
    struct Row {
        std::vector<uint32_t> levels;
        uint32_t expected;
    };
    const Row rows[] = {
        {{}, 0}, {{0, 0}, 0}, {{2, 3}, 3}, {{3, 2, 0}, 2}, {{2, 1, 3}, 1}, {{4, 0}, 4},
    };
    for (const auto& row : rows) {
        CGroupNode group(0, NODE_ID_NONE);
        for (uint32_t level : row.levels) {
            auto* child = static_cast<CComputerNode*>(
                group.AddChild(std::make_unique<CComputerNode>(0, L"c", L"c", NODE_ID_NONE)));
            if (level == 4)
                child->AddProductError(9);
            else if (level != 0)
                child->AddError(9, L"e", level);
        }
        EXPECT_EQ(group.GetErrorLevel(9), row.expected);
        EXPECT_EQ(group.GetErrorLevel(ERROR_ANY), row.expected);
        EXPECT_EQ(group.HasErrorState(), row.expected != 0);
    }
}

TEST_F(CComputerNodeTest, AResetOnAGroupClearsEveryEntryBelowIt) {
    CGroupNode group(0, NODE_ID_NONE);
    auto* a = static_cast<CComputerNode*>(group.AddChild(std::make_unique<CComputerNode>(0, L"a", L"a", NODE_ID_NONE)));
    auto* sub = group.AddChild(std::make_unique<CGroupNode>(0, NODE_ID_NONE));
    auto* b = static_cast<CComputerNode*>(sub->AddChild(std::make_unique<CComputerNode>(0, L"b", L"b", NODE_ID_NONE)));
    auto* c = static_cast<CComputerNode*>(sub->AddChild(std::make_unique<CComputerNode>(0, L"c", L"c", NODE_ID_NONE)));
    a->AddError(5, L"x", 1);
    b->AddError(6, L"y", 2);
    std::vector<uint32_t> changed;
    EXPECT_TRUE(group.ResetErrorStates(5, 0, changed));  // product and error id do not narrow it
    EXPECT_EQ(changed, (std::vector<uint32_t>{a->GetId(), b->GetId(), sub->GetId(), group.GetId()}));
    EXPECT_FALSE(a->HasErrorEntries());
    EXPECT_FALSE(b->HasErrorEntries());
    changed.clear();
    EXPECT_FALSE(group.ResetErrorStates(ERROR_ANY, ERROR_ANY, changed));
    EXPECT_TRUE(changed.empty());

    // On a computer the arguments select.
    c->AddError(5, L"x", 1);
    const uint32_t keep = c->AddError(6, L"y", 1);
    EXPECT_FALSE(c->ResetErrorStates(7, ERROR_ANY, changed));
    EXPECT_TRUE(c->ResetErrorStates(5, ERROR_ANY, changed));
    std::vector<NodeErrorStateInfo> left;
    c->GetErrorStateInfos(left, ERROR_ANY);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entry.errorId, keep);
}

}  // namespace
