/*
 * Checks what the node container does to the tree when nodes are moved, inserted, deleted, renamed
 * or searched for, and when group paths are resolved. A fixture grows a small tree below the root,
 * whose id is 0; the tests then call the container directly and read the outcome back through its
 * lookups. Side effects show in shared places: the modified flag, the notices for the consoles and
 * the recorded jobs. Notices() hands out what was posted since its last call, so reading it also
 * empties it.
 */
#include "nodes/CNodeContainer.h"

#include "nodes/CGroupIpFilters.h"
#include "nodes/CNodeStateManager.h"

#include "NodeServiceDoubles.h"

#include "service/CKvNodeException.h"

namespace nodetest {
namespace {

// The tree is A/B with the group C and the computer pc inside B, and Other beside A. That gives a
// chain deep enough for grandchild cases and a second branch as target of moves.
class CNodeContainerTreeTest : public NodeTreeTest {
protected:
    void SetUp() override {
        NodeTreeTest::SetUp();
        a = Group(0, L"A");
        b = Group(a, L"B");
        c = Group(b, L"C");
        pc = Computer(b, L"pc");
        other = Group(0, L"Other");
        // What building the tree left in the flag and the notices is cleared, so that both speak
        // only of the calls a test makes itself.
        container->SetModified(false);
        Notices();
    }
    uint32_t a = 0, b = 0, c = 0, pc = 0, other = 0;
};

TEST_F(CNodeContainerTreeTest, MovesThatWouldBreakTheTreeAreRefused) {
    struct Case {
        const char* what;
        uint32_t node;
        uint32_t newParent;
        bool moved;
    };
    // The two moves that succeed stand last, because the refused ones rely on the untouched layout
    // with C and pc both inside B.
    const Case cases[] = {
        {"below itself", a, a, false},           {"below its child", a, b, false},
        {"below its grandchild", a, c, false},   {"below a computer", c, pc, false},
        {"the root", 0, other, false},           {"unknown node", 4711, other, false},
        {"unknown parent", c, 4711, false},      {"a group elsewhere", c, other, true},
        {"a computer to the root", pc, 0, true},
    };
    for (const Case& k : cases) {
        uint32_t parentBefore = 0;
        // The result is kept because 4711 has no parent to compare with; for such a row the
        // refusal itself is the whole check.
        const bool hadParent = container->GetParentId(k.node, parentBefore);
        EXPECT_EQ(container->MoveNode(k.node, k.newParent), k.moved) << k.what;
        uint32_t parentAfter = 0;
        if (k.moved) {
            ASSERT_TRUE(container->GetParentId(k.node, parentAfter)) << k.what;
            EXPECT_EQ(parentAfter, k.newParent) << k.what;
        } else if (hadParent) {
            ASSERT_TRUE(container->GetParentId(k.node, parentAfter)) << k.what;
            EXPECT_EQ(parentAfter, parentBefore) << k.what;
        }
    }
    // Whatever was refused, every node is still reachable from the root.
    CNodeContainer::IdList all;
    // Six are the root, A, B, C, pc and Other, so with true the walk yields groups and its own
    // starting node as well as computers. A link lost by one of the moves would change the number.
    container->CollectComputerIds(0, all, true);
    EXPECT_EQ(all.size(), 6u);
}

TEST_F(CNodeContainerTreeTest, InsertionsNeedAGroupAsParent) {
    EXPECT_EQ(container->InsertGroupNode(pc, L"inside", CNodeContainer::kNoNode, L""), CNodeContainer::kNoNode);
    EXPECT_EQ(container->AddComputerNode(pc, L"x", L"x", CNodeContainer::kNoNode, L"", false), CNodeContainer::kNoNode);
    EXPECT_EQ(container->InsertGroupNode(4711, L"x", CNodeContainer::kNoNode, L""), CNodeContainer::kNoNode);
    // A requested id that is taken would leave the node outside the lookups.
    EXPECT_EQ(container->InsertGroupNode(0, L"dup", a, L""), CNodeContainer::kNoNode);
    EXPECT_FALSE(container->IsModified());
    // The free id 3000 is granted as asked and the log file name is kept as passed. In hexadecimal
    // 3000 is bb8, the number within that name.
    const uint32_t fresh = container->InsertGroupNode(a, L"new", 3000, L"KV00000bb8.log");
    EXPECT_EQ(fresh, 3000u);
    std::wstring log;
    container->GetNodeLogFileName(fresh, log);
    EXPECT_EQ(log, L"KV00000bb8.log");
    EXPECT_TRUE(container->IsModified());
}

TEST_F(CNodeContainerTreeTest, MoveKeepsIdsAndTellsTheConsolesLeftThenAdded) {
    ASSERT_TRUE(container->MoveNode(b, other));
    EXPECT_TRUE(container->IsModified());
    uint32_t parent = 0;
    container->GetParentId(pc, parent);
    // Just the moved node is linked anew; pc keeps B as its parent and comes along. Its path text
    // leaves out both the root and pc itself.
    EXPECT_EQ(parent, b);
    std::wstring text;
    container->GetNodePathText(pc, text);
    EXPECT_EQ(text, L"Other/B");

    const std::vector<Posted> posted = Notices();
    // More notices may follow, but the first two are fixed: type 6 with the old parent A, then
    // type 5 with the new parent Other. In the other order the same id would be added while still
    // listed under A.
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0].record.dataType, 6);
    EXPECT_EQ(posted[0].record.nodeId, b);
    EXPECT_EQ(posted[0].record.parentId, a);
    EXPECT_EQ(posted[1].record.dataType, 5);
    EXPECT_EQ(posted[1].record.nodeId, b);
    EXPECT_EQ(posted[1].record.parentId, other);
    EXPECT_EQ(posted[1].record.displayName, L"B");
    EXPECT_EQ(posted[1].record.kind, NodeKindGroup);
}

TEST_F(CNodeContainerTreeTest, MovingReconfiguresTheAgentOrAppliesAutomaticInstallation) {
    // Configuration of the agent and of product 5 at the new place.
    CConfigTree agentConfig;
    agentConfig.AddChild(L"agent.general")->AddChild(L"use_pull_mode", L"false");
    container->SetNodesConfigData({other}, 3, agentConfig);
    CConfigTree productConfig;
    productConfig.AddChild(L"scan")->AddChild(L"level", L"high");
    container->SetNodesConfigData({other}, 5, productConfig);

    ComputerNode(pc).SetAgentAvailable(true);
    container->SetNodeSoftwareID(pc, 3, false);
    container->SetNodeSoftwareID(pc, 5, false);
    ASSERT_TRUE(container->MoveNode(pc, other));
    std::vector<JobCall> configs = jobs.Calls(L"config");
    ASSERT_EQ(configs.size(), 2u);
    // Both recorded products, 5 and the agent 3, get a config job, and the agent's own comes last.
    EXPECT_EQ(configs[0].productId, 5u);
    EXPECT_EQ(configs[1].productId, 3u);

    // A computer without the agent gets the installation its new place asks for.
    const uint32_t bare = Computer(a, L"bare", 20003);
    ProductInstallSettings install;
    install.enabled = true;
    install.agent = true;
    install.inherited = false;
    install.productIds = {3};
    container->SetAutomaticProductInstallationConfig(other, install);
    // Drops the jobs queued so far, the config jobs of pc among them, so that the list below
    // belongs to the second move.
    jobs.calls.clear();
    ASSERT_TRUE(container->MoveNode(bare, other));
    const std::vector<JobCall> setups = jobs.Calls(L"setup");
    ASSERT_EQ(setups.size(), 1u);
    EXPECT_EQ(setups[0].nodeId, bare);
    EXPECT_EQ(setups[0].productId, 3u);
    // The flag is false for an installation; a removal queued by UnInstallComputers has it true.
    EXPECT_FALSE(setups[0].flag);
}

TEST_F(CNodeContainerTreeTest, DeleteRefusesTheRootAndHeldSubtrees) {
    CNodeContainer::IdList removed;
    EXPECT_FALSE(container->DeleteNode(0, removed));
    EXPECT_FALSE(container->DeleteNode(4711, removed));
    {
        // While this object lives it holds pc, two levels below A. The inner block ends its life,
        // so that the same deletion can be tried again and succeed.
        CNodeStateManager job(this, pc);
        bool thrown = false;
        try {
            container->DeleteNode(a, removed);
        } catch (const CKvNodeException& e) {
            thrown = e.code == 30005;
        }
        EXPECT_TRUE(thrown);
        bool moveThrown = false;
        try {
            container->MoveNode(b, other);
        } catch (const CKvNodeException& e) {
            moveThrown = e.code == 30005;
        }
        EXPECT_TRUE(moveThrown);
        // The hold has to be found before the first link is cut, as neither the flag nor the
        // lookups may show a half done deletion.
        EXPECT_FALSE(container->IsModified());
        EXPECT_NE(container->FindNode(pc), nullptr);
        EXPECT_TRUE(container->NetNameExists(L"pc"));
    }
    ASSERT_TRUE(container->DeleteNode(a, removed));
    // Four nodes go, yet the list names the computer alone; the groups are left out.
    EXPECT_EQ(removed, CNodeContainer::IdList{pc});
    for (uint32_t id : {a, b, c, pc}) EXPECT_EQ(container->FindNode(id), nullptr);
    EXPECT_FALSE(container->NetNameExists(L"pc"));
    EXPECT_TRUE(container->IsModified());
    EXPECT_TRUE(Notices().empty());  // the caller posts
}

TEST_F(CNodeContainerTreeTest, DeletingAGroupDropsTheFiltersAndVirtualGroupsOfItsSubtree) {
    CGroupIpFilters filters(temp.wfile("IpFilter.ini"), [](uint32_t, std::wstring& name) {
        name = L"g";
        return true;
    });
    // The registered pointer refers to a local object, hence the reset to null in the last line.
    SetGroupIpFilters(&filters);
    filters.SetFilterString(c, L"10.0.0.1");
    // Other lies outside the deleted subtree and serves as the counter-check: its filter has to
    // survive.
    filters.SetFilterString(other, L"10.0.0.2");
    VirtualGroupFilterInfo info;
    info.meFilterType = eFilterErrorState;
    info.mcFilterName = L"below";
    Handler().AddVirtualGroup(info, c);
    CNodeContainer::IdList removed;
    ASSERT_TRUE(container->DeleteNode(a, removed));
    EXPECT_EQ(filters.GetFilterString(c), L"");
    EXPECT_EQ(filters.GetFilterString(other), L"10.0.0.2");
    EXPECT_EQ(Handler().GetGroupCount(), 0u);
    SetGroupIpFilters(nullptr);
}

TEST_F(CNodeContainerTreeTest, EnsureAndResolveGroupPaths) {
    uint32_t id = 0;
    // The doubled slash yields no nameless group: two pieces remain, Nord and Lager, and id
    // receives the last one.
    ASSERT_TRUE(container->EnsureGroupPath(L"Nord//Lager", id));
    uint32_t nord = 0;
    ASSERT_TRUE(container->FindChildByName(0, L"Nord", nord));
    uint32_t lager = 0;
    ASSERT_TRUE(container->FindChildByName(nord, L"Lager", lager));
    EXPECT_EQ(id, lager);
    const uint32_t count = static_cast<uint32_t>(Notices().size());
    EXPECT_EQ(count, 2u);  // both groups announced

    uint32_t again = 0;
    ASSERT_TRUE(container->EnsureGroupPath(L"/nord/LAGER/", again));
    EXPECT_EQ(again, lager);
    EXPECT_TRUE(Notices().empty());
    uint32_t rootId = 9;
    ASSERT_TRUE(container->EnsureGroupPath(L"", rootId));
    EXPECT_EQ(rootId, 0u);

    // A computer named like the piece is no group to descend into.
    uint32_t beside = 0;
    ASSERT_TRUE(container->EnsureGroupPath(L"A/B/pc", beside));
    EXPECT_NE(beside, pc);
    EXPECT_FALSE(container->IsComputer(beside));

    const uint32_t slash = Group(a, L"B/C");
    uint32_t resolved = 0;
    // Quotes keep the slash inside one piece, so this path reaches the group named B/C, while the
    // unquoted a/b/c below walks through B to C.
    ASSERT_TRUE(container->ResolveGroupPath(L"A/'B/C'", resolved));
    EXPECT_EQ(resolved, slash);
    ASSERT_TRUE(container->ResolveGroupPath(L"a/b/c", resolved));
    EXPECT_EQ(resolved, c);
    // Unlike EnsureGroupPath, resolving creates nothing and fails when a piece is missing.
    EXPECT_FALSE(container->ResolveGroupPath(L"A/Nowhere", resolved));
    const uint32_t nodes = static_cast<uint32_t>(container->CountComputers());
    EXPECT_EQ(nodes, 1u);
}

TEST_F(CNodeContainerTreeTest, RenameAndNetNameKeepTheIndexesInStep) {
    EXPECT_FALSE(container->RenameNode(0, L"Root"));
    EXPECT_FALSE(container->RenameNode(4711, L"x"));
    ASSERT_TRUE(container->RenameNode(pc, L"Kasse 1"));
    // The name index has to gain the new key and lose the old one, and it compares without regard
    // to letter case.
    EXPECT_TRUE(container->NodeNameExists(L"KASSE 1"));
    EXPECT_FALSE(container->NodeNameExists(L"pc"));
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.dataType, 27);
    EXPECT_EQ(posted[0].record.displayName, L"Kasse 1");

    container->SetModified(false);
    EXPECT_TRUE(container->SetNetName(pc, L"Pc"));  // the same in other letter case
    EXPECT_FALSE(container->IsModified());
    EXPECT_TRUE(container->SetNetName(pc, L"kasse-1"));
    EXPECT_TRUE(container->IsModified());
    EXPECT_TRUE(container->NetNameExists(L"KASSE-1"));
    EXPECT_FALSE(container->NetNameExists(L"pc"));
    std::wstring net;
    container->GetNodeNetName(pc, net);
    EXPECT_EQ(net, L"kasse-1");  // stored as given
    EXPECT_FALSE(container->SetNetName(b, L"group"));
}

TEST_F(CNodeContainerTreeTest, NodeInformationForConsoles) {
    ConsoleNodeRecord group;
    ASSERT_TRUE(container->FillNodeInfo(b, group, nullptr));
    EXPECT_EQ(group.kind, NodeKindGroup);
    EXPECT_EQ(group.parentId, a);
    EXPECT_TRUE(group.hasChildren);
    ConsoleNodeRecord root;
    container->FillNodeInfo(0, root, nullptr);
    EXPECT_EQ(root.parentId, 0xFFFFFFFFu);

    ConsoleNodeRecord computer;
    CConfigTree detail;
    ASSERT_TRUE(container->FillNodeInfo(pc, computer, &detail));
    EXPECT_EQ(computer.kind, NodeKindComputer);
    EXPECT_EQ(computer.nodeStatus, 19999u);  // no state stored yet
    EXPECT_FALSE(computer.hasChildren);
    EXPECT_EQ(computer.netName, L"PC");

    container->SetComputerStatus(pc, 20000, false, nullptr);
    container->SetNodeSoftwareID(pc, 3, false);
    container->SetUsePull(pc, true);
    container->AddNodeError(pc, 3, L"broken", 1, false);
    ASSERT_TRUE(container->FillNodeInfo(pc, computer, &detail));
    EXPECT_EQ(computer.kind, NodeKindComputerPull);
    EXPECT_EQ(computer.nodeStatus, 20000u);
    EXPECT_TRUE(computer.hasChildren);  // the agent is there
    EXPECT_EQ(computer.softwareIds, std::vector<uint32_t>{3});
    EXPECT_EQ(computer.error, 1u);
    EXPECT_TRUE(detail.HasKey(L"ClientService"));

    // Discards what the setters above posted, so that the single notice below stems from
    // OnNodeInserted.
    Notices();
    container->OnNodeInserted(pc);
    const std::vector<Posted> posted = Notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].record.dataType, 5);
    EXPECT_EQ(posted[0].record.parentId, b);
    EXPECT_EQ(KeyOf(posted[0], L"ClientService"), detail.GetChild(L"ClientService")->GetString());
    container->OnNodeInserted(4711);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(CNodeContainerTreeTest, SearchingByPatternForwardsBackwardsAndThroughNetworkNames) {
    const uint32_t kasse1 = container->AddComputerNode(a, L"Kasse 1", L"till-01", CNodeContainer::kNoNode, L"", false);
    const uint32_t kasse2 = container->AddComputerNode(a, L"Kasse 2", L"till-02", CNodeContainer::kNoNode, L"", false);
    uint32_t found = 0;
    // Candidates under A in collection order: A, B, C, pc, Kasse 1, Kasse 2.
    ASSERT_TRUE(container->FindNodesByPattern(a, L"kasse*", CNodeContainer::kNoNode, false, found));
    EXPECT_EQ(found, kasse1);
    // The search resumes behind the given node, which is itself excluded, so a caller can step
    // from hit to hit.
    ASSERT_TRUE(container->FindNodesByPattern(a, L"KASSE*", kasse1, false, found));
    EXPECT_EQ(found, kasse2);
    EXPECT_FALSE(container->FindNodesByPattern(a, L"kasse*", kasse2, false, found));
    ASSERT_TRUE(container->FindNodesByPattern(a, L"kasse*", kasse2, true, found));
    EXPECT_EQ(found, kasse1);
    ASSERT_TRUE(container->FindNodesByPattern(a, L"kasse*", CNodeContainer::kNoNode, true, found));
    EXPECT_EQ(found, kasse2);
    ASSERT_TRUE(container->FindNodesByPattern(a, L"TILL-0?", CNodeContainer::kNoNode, false, found));
    EXPECT_EQ(found, kasse1);
    // Without wildcards the whole name must match.
    EXPECT_FALSE(container->FindNodesByPattern(a, L"kasse", CNodeContainer::kNoNode, false, found));
    ASSERT_TRUE(container->FindNodesByPattern(a, L"b", CNodeContainer::kNoNode, false, found));
    EXPECT_EQ(found, b);
    EXPECT_FALSE(container->FindNodesByPattern(4711, L"*", CNodeContainer::kNoNode, false, found));
}

}  // namespace
}  // namespace nodetest
