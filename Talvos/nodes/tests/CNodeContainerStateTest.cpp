#include "nodes/CNodeContainer.h"

#include "nodes/CNodeStateManager.h"

#include "DataTypes/CConfigTreeItemErrorHelper.h"

#include "NodeServiceDoubles.h"

#include <ctime>

namespace nodetest {
namespace {

class CNodeContainerStateTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        group = Group(0, L"G");
        pc = Computer(group, L"pc");
        container->SetModified(false);
        Notices();
    }
    int32_t State(uint32_t id) {
        CConfigTree detail;
        return container->GetNodeStatus(id, detail);
    }
    // The ids of the code-20 notices with their levels, in order.
    std::vector<std::pair<uint32_t, uint32_t>> ErrorLevels(const std::vector<Posted>& posted, uint32_t product) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Posted& p : posted)
            if (p.record.dataType == 20 && p.record.error == product)
                out.emplace_back(p.record.nodeId,
                                 CConfigTreeItemErrorHelper(const_cast<CConfigTree*>(&p.item)).GetErrorLevel());
        return out;
    }
    uint32_t group = 0, pc = 0;
};

TEST_F(CNodeContainerStateTest, PendingOperationsMoveTheStateToItsBusyFormAndBack) {
    struct Case {
        int32_t start;
        int32_t busy;
        int32_t after;
    };
    const Case cases[] = {{20000, 20008, 20000}, {20003, 20006, 20001}, {19999, 20007, 20002}, {20002, 20007, 20002}};
    for (const Case& k : cases) {
        container->SetComputerStatus(pc, k.start, false, nullptr);
        Notices();
        ASSERT_TRUE(container->AddPendingOperation(pc, std::make_unique<TestOperation>(5, L"op")));
        container->RefreshPendingStatus(pc);
        EXPECT_EQ(State(pc), k.busy) << k.start;
        std::vector<Posted> posted = Notices();
        ASSERT_EQ(posted.size(), 1u) << k.start;
        EXPECT_EQ(posted[0].record.dataType, 2);
        EXPECT_EQ(posted[0].record.nodeStatus, static_cast<uint32_t>(k.busy));

        container->RefreshPendingStatus(pc);  // nothing changes, nothing posted
        EXPECT_TRUE(Notices().empty()) << k.start;

        std::vector<CConfigTree> stored;
        CNodeContainer::IdList owners;
        container->GetAllPendingOperations(group, stored, &owners);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(owners, CNodeContainer::IdList{pc});
        const uint32_t opId = static_cast<uint32_t>(Str2Num(stored[0].GetChild(L"ID")->GetString()));
        ASSERT_TRUE(container->RemovePendingOperationById(pc, opId));
        EXPECT_EQ(State(pc), k.after) << k.start;
    }
    container->SetComputerStatus(pc, 19999, false, nullptr);
    container->RefreshPendingStatus(pc);
    EXPECT_EQ(State(pc), 19999);  // no operation: stays
}

TEST_F(CNodeContainerStateTest, DroppingAndDeletingPendingOperations) {
    container->SetComputerStatus(pc, 20000, false, nullptr);
    container->AddPendingOperation(pc, std::make_unique<TestOperation>(5, L"one"));
    container->AddPendingOperation(pc, std::make_unique<TestOperation>(6, L"two"));
    EXPECT_TRUE(container->HasPendingOperations(pc));
    container->SetModified(false);
    EXPECT_TRUE(container->RemovePendingOperationsOf(pc, 6));
    EXPECT_TRUE(container->IsModified());
    EXPECT_FALSE(container->RemovePendingOperationsOf(pc, 6));

    // The last operation deleted: a computer that the server calls is asked
    // for its real state.
    std::vector<CConfigTree> stored;
    container->GetAllPendingOperations(pc, stored);
    ASSERT_EQ(stored.size(), 1u);
    jobs.calls.clear();
    container->DeletePendingOperation(pc, static_cast<uint32_t>(Str2Num(stored[0].GetChild(L"ID")->GetString())));
    std::vector<JobCall> info = jobs.Calls(L"info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].nodeId, pc);
    EXPECT_EQ(info[0].mode, 2u);
    EXPECT_TRUE(info[0].flag);
    EXPECT_EQ(info[0].context, 5u);

    container->AddPendingOperation(pc, std::make_unique<TestOperation>(5, L"again"));
    jobs.calls.clear();
    EXPECT_TRUE(container->DropPendingOperations(pc, true));
    EXPECT_EQ(jobs.Calls(L"info").size(), 1u);
    EXPECT_FALSE(container->DropPendingOperations(pc, true));  // nothing left to drop
    EXPECT_EQ(jobs.Calls(L"info").size(), 1u);

    int runs = 0;
    container->AddPendingOperation(pc, std::make_unique<TestOperation>(5, L"run", &runs));
    EXPECT_TRUE(container->FlushPendingOperations(pc));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(container->FlushPendingOperations(pc));
}

TEST_F(CNodeContainerStateTest, AgentDataUuidsAndFlags) {
    container->SetModified(false);
    EXPECT_TRUE(container->SetAgentAvailable(pc, true));
    EXPECT_FALSE(container->IsModified());
    EXPECT_TRUE(container->AllAgentsAvailable(group));
    Computer(group, L"pc2");  // its agent has not answered yet
    EXPECT_FALSE(container->AllAgentsAvailable(group));
    EXPECT_TRUE(container->AllAgentsAvailable(Group(0, L"empty")));
    EXPECT_FALSE(container->AllAgentsAvailable(4711));

    container->SetModified(false);
    EXPECT_TRUE(container->SetUsePull(pc, false));
    EXPECT_FALSE(container->IsModified());
    EXPECT_TRUE(container->SetUsePull(pc, true));
    EXPECT_TRUE(container->IsModified());
    EXPECT_TRUE(container->GetUsePull(pc));
    EXPECT_FALSE(container->GetUsePull(group));

    container->SetOsVersion(pc, 0x0A00);
    EXPECT_EQ(container->GetOsVersion(pc), 0x0A00u);
    EXPECT_EQ(container->GetAgentRevision(group), 0u);

    std::wstring uuid;
    EXPECT_EQ(container->GetComputerUUIDString(pc), L"");
    ASSERT_TRUE(container->GetComputerUUID(pc, uuid, true));
    EXPECT_FALSE(uuid.empty());
    uint32_t found = 0;
    EXPECT_TRUE(container->FindNodeByUUID(uuid, found));
    EXPECT_EQ(found, pc);
    std::wstring again;
    container->GetComputerUUID(pc, again, true);
    EXPECT_EQ(again, uuid);
    EXPECT_FALSE(container->GetComputerUUID(group, again, true));
}

TEST_F(CNodeContainerStateTest, SoftwareIdsAndTheirUpdateFromARegistration) {
    ComputerNode(pc).SetAgentAvailable(true);
    container->SetNodeSoftwareID(pc, 3, false);
    container->SetNodeSoftwareID(pc, 5, false);
    EXPECT_TRUE(container->NodeHasSoftwareID(pc, 5, false, false));

    container->SetModified(false);
    EXPECT_TRUE(container->UpdateNodeSoftware(pc, {3, 5}));
    EXPECT_FALSE(container->IsModified());  // nothing changed
    EXPECT_TRUE(container->UpdateNodeSoftware(pc, {3, 7}));
    EXPECT_TRUE(container->IsModified());
    CNodeContainer::IdList ids;
    container->GetNodeSoftwareIDs(pc, ids, true, true);
    EXPECT_EQ(ids, (CNodeContainer::IdList{3, 7}));

    AgentRegistrationInfo info;
    info.softwareIds = {3};
    info.port = 7031;
    info.osVersion = 0x601;
    info.serviceText = L"running";
    container->SetComputerStatus(pc, 20000, false, nullptr);
    ASSERT_TRUE(container->UpdateRegisteredComputer(pc, info, true, 4));
    EXPECT_EQ(ComputerNode(pc).GetPort(), 7031);
    EXPECT_EQ(container->GetOsVersion(pc), 0x601u);
    EXPECT_EQ(container->GetAgentRevision(pc), 4u);
    EXPECT_TRUE(container->GetUsePull(pc));
    container->GetNodeSoftwareIDs(pc, ids, true, true);
    EXPECT_EQ(ids, CNodeContainer::IdList{3});
    CConfigTree detail;
    EXPECT_EQ(container->GetNodeStatus(pc, detail), 20000);
    EXPECT_EQ(detail.GetChild(L"ClientService")->GetString(), L"running");
    EXPECT_FALSE(container->UpdateRegisteredComputer(group, info, false, 4));
}

TEST_F(CNodeContainerStateTest, ErrorsRollUpThroughTheGroupsRootFirst) {
    const uint32_t inner = Group(group, L"inner");
    const uint32_t deep = Computer(inner, L"deep");
    Notices();
    const uint32_t errorId = container->AddNodeError(deep, 5, L"virus", 2, true);
    EXPECT_NE(errorId, 0xFFFFFFFFu);
    EXPECT_TRUE(container->IsModified());
    std::vector<Posted> posted = Notices();
    // The ancestors over all products, root first, then the computer twice.
    const auto all = ErrorLevels(posted, 0xFFFFFFFF);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], std::make_pair(0u, 2u));
    EXPECT_EQ(all[1], std::make_pair(group, 2u));
    EXPECT_EQ(all[2], std::make_pair(inner, 2u));
    EXPECT_EQ(all[3], std::make_pair(deep, 2u));
    const auto forProduct = ErrorLevels(posted, 5);
    ASSERT_EQ(forProduct.size(), 1u);
    EXPECT_EQ(forProduct[0], std::make_pair(deep, 2u));
    EXPECT_EQ(posted.back().record.softwareId, errorId);

    std::vector<NodeErrorStateInfo> infos;
    container->GetNodeErrorStateInfo(group, 0xFFFFFFFF, infos);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].nodeId, deep);
    EXPECT_EQ(infos[0].entry.text, L"virus");

    // A reset on a group clears every computer below it.
    ASSERT_TRUE(container->ResetErrorState(group, 7, 99));
    infos.clear();
    container->GetNodeErrorStateInfo(0, 0xFFFFFFFF, infos);
    EXPECT_TRUE(infos.empty());
    const auto cleared = ErrorLevels(Notices(), 0xFFFFFFFF);
    ASSERT_FALSE(cleared.empty());
    for (const auto& [id, level] : cleared) EXPECT_EQ(level, 0u) << id;
    EXPECT_FALSE(container->ResetErrorState(group, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(container->AddNodeError(group, 5, L"x", 1, true), 0xFFFFFFFFu);
}

TEST_F(CNodeContainerStateTest, ProductStatesTellTheMailNotifierOnlyOnChange) {
    EXPECT_TRUE(container->SetProductState(pc, 5, true));
    EXPECT_TRUE(container->HasProductErrorState(pc, 5));
    std::vector<Posted> posted = Notices();
    EXPECT_EQ(ErrorLevels(posted, 5), (std::vector<std::pair<uint32_t, uint32_t>>{{pc, 4}}));
    EXPECT_FALSE(container->SetProductState(pc, 5, true));
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(container->SetProductState(pc, 5, false));
    EXPECT_FALSE(container->SetProductState(pc, 5, false));
    EXPECT_EQ(notifier.changes, (std::vector<std::wstring>{Num2Str(pc) + L"/5 entered", Num2Str(pc) + L"/5 left"}));
    CNodeContainer::IdList products;
    container->GetProductErrorStates(pc, products);
    EXPECT_TRUE(products.empty());
}

TEST_F(CNodeContainerStateTest, AgingRemovesEntriesAtLeastAsOldAsTheLimit) {
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    CNodeErrorStateManager& errors = ComputerNode(pc).GetErrorStates();
    errors.AddError(5, L"old", 1, now - 3600);
    errors.AddError(5, L"young", 1, now - 100);
    container->SetModified(false);
    container->AgeErrorStates(3600);
    std::vector<NodeErrorEntry> left;
    errors.CollectErrors(left, ERROR_ANY);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, L"young");
    EXPECT_TRUE(container->IsModified());

    container->SetModified(false);
    Notices();
    container->AgeErrorStates(3600);  // nothing old enough
    EXPECT_FALSE(container->IsModified());
    EXPECT_TRUE(Notices().empty());
}

// The operations on computers give their empty answer for a group and for
// an unknown id, and change and post nothing.
TEST_F(CNodeContainerStateTest, ComputerOperationsOnGroupsAndUnknownIdsAnswerEmpty) {
    for (const uint32_t id : {group, 4711u}) {
        SCOPED_TRACE(id);
        std::wstring text = L"kept";
        CNodeContainer::IdList ids{7};
        EXPECT_FALSE(container->SetComputerStatus(id, 20000, true, nullptr));
        EXPECT_FALSE(container->SetAgentAvailable(id, true));
        EXPECT_FALSE(container->GetUsePull(id));
        EXPECT_FALSE(container->SetUsePull(id, true));
        EXPECT_EQ(container->GetOsVersion(id), 0u);
        EXPECT_FALSE(container->SetOsVersion(id, 0x0A00));
        EXPECT_EQ(container->GetAgentRevision(id), 0u);
        EXPECT_FALSE(container->SetAgentRevision(id, 5));
        EXPECT_FALSE(container->GetComputerUUID(id, text, true));
        EXPECT_EQ(text, L"kept");
        EXPECT_EQ(container->GetComputerUUIDString(id), L"");
        EXPECT_FALSE(container->SetComputerUUID(id, L"{uuid}"));
        EXPECT_FALSE(container->ClearComputerUUID(id));
        EXPECT_FALSE(container->SetClientServiceState(id, L"running"));
        EXPECT_FALSE(container->AddPendingOperation(id, std::make_unique<TestOperation>(5, L"run", nullptr)));
        EXPECT_FALSE(container->HasPendingOperations(id));
        EXPECT_FALSE(container->FlushPendingOperations(id));
        EXPECT_FALSE(container->RemovePendingOperation(id, 1));
        EXPECT_FALSE(container->DropPendingOperations(id, true));
        EXPECT_FALSE(container->RemovePendingOperationById(id, 1));
        EXPECT_FALSE(container->RemovePendingOperationsOf(id, 5));
        EXPECT_FALSE(container->DeletePendingOperation(id, 1));
        EXPECT_EQ(container->AddNodeError(id, 5, L"x", 1, true), 0xFFFFFFFFu);
        EXPECT_FALSE(container->GetProductErrorStates(id, ids));
        EXPECT_EQ(ids, CNodeContainer::IdList{7});
        EXPECT_FALSE(container->HasProductErrorState(id, 5));
        EXPECT_FALSE(container->EnterProductErrorState(id, 5));
        EXPECT_FALSE(container->LeaveProductErrorState(id, 5));
        EXPECT_FALSE(container->SetProductState(id, 5, true));
        EXPECT_FALSE(container->IsComputer(id));
        EXPECT_EQ(container->GetComputerNode(id), nullptr);
        EXPECT_FALSE(container->GetNodeNetName(id, text));
        EXPECT_EQ(text, L"kept");
    }
    EXPECT_FALSE(container->IsModified());
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(notifier.changes.empty());
    EXPECT_TRUE(jobs.Calls(L"info").empty());
}

TEST_F(CNodeContainerStateTest, BusyNodesAndStatusSetters) {
    EXPECT_FALSE(container->IsNodeBusy(group));
    {
        CNodeStateManager job(this, pc);
        EXPECT_TRUE(container->IsNodeBusy(group));
        EXPECT_TRUE(container->IsNodeBusy(pc));
    }
    EXPECT_FALSE(container->IsNodeBusy(group));

    EXPECT_FALSE(container->SetComputerStatus(group, 20000, false, nullptr));
    EXPECT_EQ(container->GetNodeStatus(4711, *std::make_unique<CConfigTree>()), 0);
    container->SetComputerStatus(pc, 20000, true, nullptr);
    EXPECT_TRUE(ComputerNode(pc).IsAgentAvailable());
    container->SetComputerStatus(pc, 20001, true, nullptr);
    EXPECT_FALSE(ComputerNode(pc).IsAgentAvailable());
    container->SetComputerStatus(pc, 20003, true, nullptr);
    EXPECT_EQ(ComputerNode(pc).GetLastAvailable(), -1);  // no agent: no last answer
}

}  // namespace
}  // namespace nodetest
