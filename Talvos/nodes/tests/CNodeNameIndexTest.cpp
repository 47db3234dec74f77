// The container's name lookups after changes of the tree: each change of the
// table is applied to the same tree, and after each one every lookup by
// display name and network name must answer what a walk over the whole tree
// in ascending id order answers.

#include "nodes/CNodeContainer.h"

#include "NodeServiceDoubles.h"

#include "corlibw/StringUtils.h"

#include <functional>
#include <map>

namespace nodetest {
namespace {

class CNodeNameIndexTest : public NodeTreeTest {
protected:
    // Every id of the tree in ascending order (groups too).
    CNodeContainer::IdList AllIds() {
        // The last argument asks for groups as well as computers. The sort matters because Walk
        // keeps the first match it meets, which is the smallest id only in ascending order.
        CNodeContainer::IdList ids;
        container->CollectComputerIds(CNodeContainer::kRootId, ids, true);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The lookups as a walk answers them: the smallest id of the name (any
    // node), of the network name (computers), and whether a computer bears
    // the name.
    struct Expected {
        // kNoNode stands for "no match" in both ids, so a test against it tells found from not
        // found.
        uint32_t byName = CNodeContainer::kNoNode;
        uint32_t byNetName = CNodeContainer::kNoNode;
        bool computerName = false;
    };
    Expected Walk(const std::wstring& name) {
        Expected expected;
        for (uint32_t id : AllIds()) {
            // Fresh strings for each node, so a name read from the previous node can't count as a
            // match for this one.
            std::wstring nodeName, netName;
            container->GetNodeName(id, nodeName);
            // The result tells whether the node is a computer; groups have no network name and
            // answer false here.
            const bool computer = container->GetNodeNetName(id, netName);
            if (EqualsNoCase(nodeName, name)) {
                if (expected.byName == CNodeContainer::kNoNode) expected.byName = id;
                // Gathered over all bearers of the name, not just the first. With group 900 "twin"
                // in front of the twin computers, byName is 900 while computerName still becomes
                // true.
                expected.computerName |= computer;
            }
            if (computer && EqualsNoCase(netName, name) && expected.byNetName == CNodeContainer::kNoNode)
                expected.byNetName = id;
        }
        return expected;
    }

    void ExpectLookupsAgree(const std::wstring& step, const std::vector<std::wstring>& names) {
        for (const std::wstring& name : names) {
            SCOPED_TRACE(WideToUtf8(step + L": " + name));
            const Expected expected = Walk(name);
            // Reset before each lookup, so an id left by the one before can't pass as an answer.
            uint32_t id = CNodeContainer::kNoNode;
            const bool byName = container->FindNodeByName(name, id);
            EXPECT_EQ(byName, expected.byName != CNodeContainer::kNoNode);
            // The id is compared only after a hit; what a failed lookup leaves in it is not
            // checked.
            if (byName) {
                EXPECT_EQ(id, expected.byName);
            }
            id = CNodeContainer::kNoNode;
            const bool byNetName = container->FindComputerByNetName(name, id);
            EXPECT_EQ(byNetName, expected.byNetName != CNodeContainer::kNoNode);
            if (byNetName) {
                EXPECT_EQ(id, expected.byNetName);
            }
            // NodeNameExists counts computers only, while FindNodeByName takes any node. After the
            // build step "BERLIN" is found by name, yet NodeNameExists must deny it because only a
            // group bears it.
            EXPECT_EQ(container->NetNameExists(name), expected.byNetName != CNodeContainer::kNoNode);
            EXPECT_EQ(container->NodeNameExists(name), expected.computerName);
        }
    }
};

// The steps build on each other and run in the order listed, so a new step has to fit the tree the
// earlier ones leave behind.
TEST_F(CNodeNameIndexTest, LookupsAgreeWithAWalkAfterEveryChange) {
    // Names asked for after each step, in cases other than the tree holds.
    const std::vector<std::wstring> names = {L"BERLIN", L"pc-1",  L"PC-2",      L"twin",      L"Neu",  L"host-x",
                                             L"HOST-Y", L"mitte", L"\u00dcber", L"\u00fcber", L"Lager"};
    // The lambdas capture these by reference: the build step assigns them and the later steps read
    // them.
    uint32_t berlin = 0, mitte = 0, pc1 = 0, pc2 = 0, twinA = 0, twinB = 0, lager = 0;
    CNodeContainer::IdList removed;
    const std::vector<std::pair<std::wstring, std::function<void()>>> steps = {
        {L"build",
         [&] {
             berlin = Group(0, L"Berlin");
             mitte = Group(berlin, L"Mitte");
             pc1 = container->AddComputerNode(mitte, L"PC-1", L"host-x", CNodeContainer::kNoNode, L"", false);
             pc2 = container->AddComputerNode(berlin, L"pc-2", L"host-y", CNodeContainer::kNoNode, L"", false);
             twinA = Computer(0, L"Twin");
             lager = Group(0, L"Lager");
             twinB = container->AddComputerNode(lager, L"TWIN", L"twin", CNodeContainer::kNoNode, L"", false);
             // A name outside ASCII, stored in capitals and asked for in both spellings, so the
             // lookup has to fold case beyond A to Z.
             Computer(lager, L"\u00dcBER");
         }},
        {L"a group named like computers, with a smaller id", [&] { container->InsertGroupNode(0, L"twin", 900, L""); }},
        {L"rename a computer", [&] { ASSERT_TRUE(container->RenameNode(pc1, L"Neu")); }},
        {L"rename a group to a computer's name", [&] { ASSERT_TRUE(container->RenameNode(mitte, L"PC-2")); }},
        {L"rename back and forth",
         [&] {
             // Both renames happen before the lookups run. The first makes pc2 share "Lager" with
             // the group, the second must take that entry out again and put "pc-2" back beside the
             // group that now bears the same name.
             ASSERT_TRUE(container->RenameNode(pc2, L"Lager"));
             ASSERT_TRUE(container->RenameNode(pc2, L"pc-2"));
         }},
        {L"change a network name", [&] { ASSERT_TRUE(container->SetNetName(pc2, L"HOST-X")); }},
        {L"move a subtree", [&] { ASSERT_TRUE(container->MoveNode(mitte, lager)); }},
        {L"delete one of two twins", [&] { ASSERT_TRUE(container->DeleteNode(twinA, removed)); }},
        {L"delete a subtree", [&] { ASSERT_TRUE(container->DeleteNode(lager, removed)); }},
        {L"add again what was deleted",
         [&] {
             // twinA gets a new id here, since its first node was deleted; the node data step
             // below needs a living node.
             twinA = Computer(berlin, L"twin");
             Computer(berlin, L"\u00fcber");
         }},
        {L"node data that names the node otherwise",
         [&] {
             // The expected answers are read from the node after the load, so this step demands
             // that lookups and tree agree, not that a certain name wins.
             CConfigTree data;
             CConfigTree* specific = data.AddChild(L"specific");
             specific->AddChild(L"name", L"Mitte");
             specific->AddChild(L"NetName", L"PC-1");
             ASSERT_TRUE(container->LoadNodeData(twinA, data));
         }},
        {L"clear", [&] { container->Clear(); }},
    };
    for (const auto& [step, change] : steps) {
        // A failed ASSERT inside a step leaves only that lambda; the lookups are still compared
        // afterwards.
        change();
        ExpectLookupsAgree(step, names);
    }
}

TEST_F(CNodeNameIndexTest, LookupsAgreeWithAWalkAfterSaveAndLoad) {
    const uint32_t group = Group(0, L"Gruppe");
    // Twenty computers share seven names: PC-0 to PC-5 occur three times and PC-6 twice, so the
    // loaded tree has to pick the smallest id among equals. "pc-7" is asked for below and never
    // exists.
    for (int i = 0; i < 20; ++i) Computer(group, L"PC-" + std::to_wstring(i % 7));
    container->InsertGroupNode(0, L"pc-3", 999, L"");
    const std::wstring file = temp.wfile("Nodes.xml");
    ASSERT_TRUE(container->Save(file));
    // The old container goes first, so the answers after loading can come only from the file.
    container.reset();
    container = std::make_unique<CNodeContainer>(5);
    ASSERT_TRUE(container->Load(file, logs));
    ExpectLookupsAgree(L"loaded", {L"pc-0", L"PC-3", L"pc-6", L"pc-7", L"gruppe"});
}

}  // namespace
}  // namespace nodetest
