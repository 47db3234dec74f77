// The console operations on the node tree, through the real SOAP port: the
// first group of a fresh tree, the children document as a DIME attachment,
// the order of the insertion checks, renames, moves and deletions with their
// error fields and faults, the queries by id, name and pattern and bulk
// changes.

#include "NodeOpsTestSupport.h"

#include "nodes/CNodeStateManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;

// Stands for "no node" in this file. Zero cannot do so, because 0 is the id of the root. Refused
// insertions answer with this value, and it also fills output variables beforehand so that an
// untouched one is noticed.
constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// The exact id holds only for the first insertion into an empty tree, so nothing may be inserted
// before it here.
TEST_F(NodeOpsTest, FirstGroupOfFreshTreeIs1000AndTheRootListsIt) {
    CSoapNodeIDAndError inserted{};
    ASSERT_EQ(soap_call_InsertGroupNode(soap(), endpoint(), "", 0, Text("Berlin"), inserted), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(inserted.ulErrorCode, 0u);
    EXPECT_EQ(inserted.ulNewNodeID, 1000u);

    GetGroupNodeChildrenResponse reply{};
    ASSERT_EQ(soap_call_GetGroupNodeChildren(soap(), endpoint(), "", 0, reply), SOAP_OK) << admin->FaultText();
    ASSERT_NE(reply.cSoapArray.type, nullptr);
    EXPECT_STREQ(reply.cSoapArray.type, "application/octet-stream");
    EXPECT_EQ(nodeops::DimeOptionText(reply.cSoapArray), "Children");
    const auto records = nodeops::NodeRecordsOf(reply.cSoapArray.__ptr, reply.cSoapArray.__size);
    // NodeRecordsOf returns an empty list for a missing or unreadable document, so this check
    // catches that case too and guards the access to records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nodeId, 1000u);
    EXPECT_EQ(records[0].displayName, L"Berlin");
    EXPECT_EQ(records[0].kind, NodeKindGroup);
    EXPECT_EQ(records[0].parentId, 0u);
}

TEST_F(NodeOpsTest, NodeInfoDescribesOneNodeAndUnknownIdsAreFaults) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t pc = Computer(berlin, "PC1", "pc1");
    GetNodeInfoResponse reply{};
    ASSERT_EQ(soap_call_GetNodeInfo(soap(), endpoint(), "", pc, reply), SOAP_OK) << admin->FaultText();
    // The reply has the same form as a list of children, but its single record is the node asked
    // for.
    EXPECT_EQ(nodeops::DimeOptionText(reply.cSoapArray), "Children");
    const auto records = nodeops::NodeRecordsOf(reply.cSoapArray.__ptr, reply.cSoapArray.__size);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].nodeId, pc);
    EXPECT_EQ(records[0].parentId, berlin);
    EXPECT_EQ(records[0].kind, NodeKindComputer);
    // The network name was given as "pc1" and comes back in upper case, while display names keep
    // their spelling.
    EXPECT_EQ(records[0].netName, L"PC1");

    EXPECT_NE(soap_call_GetNodeInfo(soap(), endpoint(), "", 4711, reply), SOAP_OK);
    // AdminFaultMessage also logs the administrator in again. It has to follow each expected fault
    // directly, or the next call would run in an ended session.
    EXPECT_EQ(AdminFaultMessage(), 7080);
    GetGroupNodeChildrenResponse children{};
    EXPECT_NE(soap_call_GetGroupNodeChildren(soap(), endpoint(), "", 4711, children), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);
}

TEST_F(NodeOpsTest, ComputerInsertionChecksNameThenRightThenNetworkName) {
    // Occupies the display name "PC1" and the network name "pc1net", with which the cases below
    // collide.
    Computer(0, "PC1", "pc1net");
    // An inserting user lacking only the right to insert computers.
    auto user = User(L"carol", nodeops::AllNodeRightsBut(gInsertComputers));
    struct Case {
        const char* what;
        consoletest::ConsoleClient* client;
        std::string name, netName;
        long message;
    };
    // The first two cases break one rule each and fix its message. The last two break two rules at
    // once, so the message tells which check ran first: carol with "PC1" gets 15 and not 7371, so
    // the name precedes the right; carol with the free "PC3" and the taken "pc1net" gets 7371 and
    // not 7098, so the right precedes the network name.
    const Case cases[] = {
        {"display name in use (any case)", admin.get(), "pc1", "other", 15},
        {"network name in use (any case)", admin.get(), "PC2", "PC1NET", 7098},
        {"display name checked before the right", user.get(), "PC1", "x", 15},
        {"right checked before the network name", user.get(), "PC3", "pc1net", 7371},
    };
    // Each case goes through the insertion and through the mere check, which must refuse with the
    // same message.
    for (const Case& c : cases) {
        CSoapNodeIDAndError result{};
        EXPECT_NE(soap_call_InsertComputerNode(c.client->soap(), c.client->endpoint(), "", 0, Text(c.name),
                                               Text(c.netName), result),
                  SOAP_OK)
            << c.what;
        EXPECT_EQ(nodeops::MessageIdOfFault(c.client->FaultText()), c.message)
            << c.what << ": " << c.client->FaultText();
        // MessageIdOfFault only reads the text, so the new login is made here. Without it the
        // following call would fail for want of a session and not for the reason under test.
        ASSERT_EQ(c.client->Relogin(), SOAP_OK) << c.what;
        empty out{};
        EXPECT_NE(soap_call_CheckInsertComputerNode(c.client->soap(), c.client->endpoint(), "", 0, Text(c.name),
                                                    Text(c.netName), &out),
                  SOAP_OK)
            << c.what;
        EXPECT_EQ(nodeops::MessageIdOfFault(c.client->FaultText()), c.message) << c.what;
        ASSERT_EQ(c.client->Relogin(), SOAP_OK) << c.what;
    }
    // Two refused calls for each of the four cases have added nothing; only the first computer is
    // there.
    EXPECT_EQ(Children(0).size(), 1u);
}

TEST_F(NodeOpsTest, CheckInsertComputerNodeInsertsNothing) {
    empty out{};
    ASSERT_EQ(soap_call_CheckInsertComputerNode(soap(), endpoint(), "", 0, Text("PC9"), Text("pc9"), &out), SOAP_OK)
        << admin->FaultText();
    // Both the tree and the lookup of network names are examined, since a successful check must
    // not reserve the name either.
    EXPECT_TRUE(Children(0).empty());
    EXPECT_FALSE(Container().NetNameExists(L"pc9"));
}

TEST_F(NodeOpsTest, RefusedInsertionsAnswer1208) {
    const uint32_t pc = Computer(0, "PC1", "pc1");
    struct Case {
        const char* what;
        uint32_t parent;
        std::string name, netName;
    };
    // These refusals are no faults: the call returns SOAP_OK and the refusal is found only in
    // ulErrorCode, with kNoNode as the id. The session goes on, so no new login is needed between
    // the cases.
    const Case cases[] = {
        {"computer below a computer", pc, "PC2", "pc2"},
        {"empty display name", 0, "", "pc3"},
        {"empty network name", 0, "PC4", ""},
    };
    for (const Case& c : cases) {
        CSoapNodeIDAndError result{};
        ASSERT_EQ(soap_call_InsertComputerNode(soap(), endpoint(), "", c.parent, Text(c.name), Text(c.netName), result),
                  SOAP_OK)
            << c.what << ": " << admin->FaultText();
        EXPECT_EQ(result.ulErrorCode, 1208u) << c.what;
        EXPECT_EQ(result.ulNewNodeID, kNoNode) << c.what;
    }
    CSoapNodeIDAndError group{};
    // A computer cannot hold groups any more than computers, and the answer has the same form.
    ASSERT_EQ(soap_call_InsertGroupNode(soap(), endpoint(), "", pc, Text("G"), group), SOAP_OK);
    EXPECT_EQ(group.ulErrorCode, 1208u);
    EXPECT_EQ(group.ulNewNodeID, kNoNode);
    EXPECT_EQ(Children(0).size(), 1u);
}

TEST_F(NodeOpsTest, RenamesKeepNamesUnique) {
    const uint32_t berlin = Group(0, "Berlin");
    Group(0, "Hamburg");
    const uint32_t pc = Computer(berlin, "PC1", "pc1");
    Computer(berlin, "PC2", "pc2");

    // A start value that no check expects, so a reply that leaves the variable alone cannot pass
    // for success.
    unsigned int ret = 99;
    // Names are compared without regard to case: "hamburg" collides with the sibling "Hamburg".
    // This conflict is a fault, unlike the refused renaming of the root below, which answers 1208
    // in the reply.
    EXPECT_NE(soap_call_RenameNode(soap(), endpoint(), "", berlin, Text("hamburg"), ret), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 15);
    ASSERT_EQ(soap_call_RenameNode(soap(), endpoint(), "", berlin, Text("Bremen"), ret), SOAP_OK);
    EXPECT_EQ(ret, 0u);
    std::wstring name;
    EXPECT_TRUE(Container().GetNodeName(berlin, name));
    EXPECT_EQ(name, L"Bremen");
    // A change of case only is no conflict with the node itself.
    ASSERT_EQ(soap_call_RenameNode(soap(), endpoint(), "", pc, Text("pc1"), ret), SOAP_OK);
    EXPECT_EQ(ret, 0u);
    // The root keeps its name.
    ASSERT_EQ(soap_call_RenameNode(soap(), endpoint(), "", 0, Text("Top"), ret), SOAP_OK);
    EXPECT_EQ(ret, 1208u);

    empty out{};
    // The reply of this operation has no error field, so refusals arrive as faults: 7098 for a
    // network name held by another computer, in any case, and 7080 for a group, which has no
    // network name.
    EXPECT_NE(soap_call_RenameNodeHostName(soap(), endpoint(), "", pc, Text("Pc2"), &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7098);
    EXPECT_NE(soap_call_RenameNodeHostName(soap(), endpoint(), "", berlin, Text("grp"), &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);
    ASSERT_EQ(soap_call_RenameNodeHostName(soap(), endpoint(), "", pc, Text("pc1-new"), &out), SOAP_OK)
        << admin->FaultText();
    // The lookup ignores case, and the old name must be free again after the change.
    EXPECT_TRUE(Container().NetNameExists(L"PC1-NEW"));
    EXPECT_FALSE(Container().NetNameExists(L"pc1"));
}

TEST_F(NodeOpsTest, MovesAnswerInTheErrorField) {
    // The start is Berlin with Mitte and PC1 below it, and beside Berlin the empty group Hamburg
    // and the computer PC2. Later steps build on the moves before them.
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t mitte = Group(berlin, "Mitte");
    const uint32_t hamburg = Group(0, "Hamburg");
    const uint32_t pc = Computer(mitte, "PC1", "pc1");
    const uint32_t pc2 = Computer(0, "PC2", "pc2");

    unsigned int error = 99;
    ASSERT_EQ(soap_call_MoveNode(soap(), endpoint(), "", pc, hamburg, error), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(error, 0u);
    uint32_t parent = kNoNode;
    EXPECT_TRUE(Container().GetParentId(pc, parent));
    EXPECT_EQ(parent, hamburg);

    // Into its own subtree, or below a computer: refused.
    ASSERT_EQ(soap_call_MoveNode(soap(), endpoint(), "", berlin, mitte, error), SOAP_OK);
    // Mitte still lies below Berlin here, so the move would have cut both off from the root in a
    // ring.
    EXPECT_EQ(error, 1208u);
    ASSERT_EQ(soap_call_MoveNode(soap(), endpoint(), "", pc2, pc, error), SOAP_OK);
    EXPECT_EQ(error, 1208u);

    CSoapNodeIDs both{};
    // CSoapNodeIDs merely points at this array, and the count is set by hand. The array must
    // outlive each call that uses the list, including the one made under the hold below.
    unsigned int ids[] = {pc, pc2};
    both.pulNodeIDs = ids;
    both.__sizepulNodeIDs = 2;
    ASSERT_EQ(soap_call_MoveNodes(soap(), endpoint(), "", both, mitte, error), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(error, 0u);
    // The computers came from different parents, PC1 from Hamburg and PC2 from the root, and one
    // call brought them together.
    EXPECT_EQ(nodeops::NamesOf(Children(mitte)), (std::set<std::wstring>{L"PC1", L"PC2"}));

    // While a job holds a computer of the subtree the move is refused with
    // the node tree's code, and the session goes on.
    {
        // The hold lasts until the end of the block. It is on PC1 alone, yet it stops the move of
        // Berlin, two levels above, and gives the whole list the code 30005 although PC2 is not
        // held.
        CNodeStateManager hold(this, pc);
        ASSERT_EQ(soap_call_MoveNode(soap(), endpoint(), "", berlin, hamburg, error), SOAP_OK) << admin->FaultText();
        EXPECT_EQ(error, 30005u);
        ASSERT_EQ(soap_call_MoveNodes(soap(), endpoint(), "", both, hamburg, error), SOAP_OK);
        EXPECT_EQ(error, 30005u);
    }
    // The refused move has left Berlin directly below the root.
    EXPECT_TRUE(Container().GetParentId(berlin, parent));
    EXPECT_EQ(parent, 0u);
}

TEST_F(NodeOpsTest, DeletionsTakeSubtreesAndReportHeldComputers) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t mitte = Group(berlin, "Mitte");
    const uint32_t pc = Computer(mitte, "PC1", "pc1");
    const uint32_t hamburg = Group(0, "Hamburg");
    const uint32_t pc2 = Computer(hamburg, "PC2", "pc2");

    unsigned int error = 99;
    {
        // Only the computer is held, but the deletion is asked for its group, so the server has to
        // look through the subtree before it removes anything.
        CNodeStateManager hold(this, pc2);
        ASSERT_EQ(soap_call_DeleteNode(soap(), endpoint(), "", hamburg, error), SOAP_OK) << admin->FaultText();
        EXPECT_EQ(error, 30005u);
    }
    // The refused deletion has left the held computer in place.
    EXPECT_TRUE(Container().IsComputer(pc2));

    // A parent and its child in one list: the child goes with the parent.
    CSoapNodeIDs list{};
    unsigned int ids[] = {berlin, mitte, pc};
    list.pulNodeIDs = ids;
    list.__sizepulNodeIDs = 3;
    ASSERT_EQ(soap_call_DeleteNodes(soap(), endpoint(), "", list, error), SOAP_OK) << admin->FaultText();
    // Mitte and PC1 are covered by the deletion of Berlin and do not count as errors in the list.
    // A single DeleteNode for an id already gone does: it answers 1208, as the second deletion of
    // PC2 below shows.
    EXPECT_EQ(error, 0u);
    EXPECT_FALSE(Container().IsComputer(pc));
    EXPECT_EQ(nodeops::NamesOf(Children(0)), (std::set<std::wstring>{L"Hamburg"}));

    // The hold ended with the block above, so the same computer can now be deleted.
    ASSERT_EQ(soap_call_DeleteNode(soap(), endpoint(), "", pc2, error), SOAP_OK);
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(soap_call_DeleteNode(soap(), endpoint(), "", pc2, error), SOAP_OK);
    EXPECT_EQ(error, 1208u);
    // The root can never be deleted and is refused in the error field, without a fault.
    ASSERT_EQ(soap_call_DeleteNode(soap(), endpoint(), "", 0, error), SOAP_OK);
    EXPECT_EQ(error, 1208u);
}

TEST_F(NodeOpsTest, NamesPathsAndSearches) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t mitte = Group(berlin, "Mitte");
    const uint32_t pc1 = Computer(mitte, "Desk-One", "host-a");
    const uint32_t pc2 = Computer(berlin, "Desk-Two", "host-b");

    std::vector<unsigned int> path;
    ASSERT_EQ(soap_call_GetNodePath(soap(), endpoint(), "", 0, path), SOAP_OK);
    // A path starts at the node and climbs to the root, both ends included. For the root itself
    // that leaves the single entry 0; for Desk-One it is the computer, Mitte, Berlin, 0.
    EXPECT_EQ(path, (std::vector<unsigned int>{0}));
    ASSERT_EQ(soap_call_GetNodePath(soap(), endpoint(), "", pc1, path), SOAP_OK);
    EXPECT_EQ(path, (std::vector<unsigned int>{pc1, mitte, berlin, 0}));
    EXPECT_NE(soap_call_GetNodePath(soap(), endpoint(), "", 4711, path), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);

    char* name = nullptr;
    ASSERT_EQ(soap_call_GetNodeName(soap(), endpoint(), "", mitte, name), SOAP_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Mitte");
    // No name: the reply carries none (the generated client reads an empty
    // text then).
    ASSERT_EQ(soap_call_GetNodeName(soap(), endpoint(), "", 4711, name), SOAP_OK);
    // An unknown id is no fault here, in contrast to GetNodePath above, so the session is still
    // valid and no new login follows.
    EXPECT_TRUE(name == nullptr || *name == '\0');
    ASSERT_EQ(soap_call_GetNodeHostName(soap(), endpoint(), "", pc2, name), SOAP_OK);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "HOST-B");
    ASSERT_EQ(soap_call_GetNodeHostName(soap(), endpoint(), "", berlin, name), SOAP_OK);
    // A group has no network name and is answered in the same way as an unknown id.
    EXPECT_TRUE(name == nullptr || *name == '\0');

    unsigned int id = 0;
    // The display name is matched without regard to case, and the answer is a single id, whereas
    // FindNodeByName below answers with the whole path.
    ASSERT_EQ(soap_call_GetNodeIDFromDisplayName(soap(), endpoint(), "", "dESK-two", id), SOAP_OK);
    EXPECT_EQ(id, pc2);
    EXPECT_NE(soap_call_GetNodeIDFromDisplayName(soap(), endpoint(), "", "nobody", id), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7080);

    std::vector<unsigned int>* found = nullptr;
    ASSERT_EQ(soap_call_FindNodeByName(soap(), endpoint(), "", "desk-one", found), SOAP_OK) << admin->FaultText();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<unsigned int>{pc1, mitte, berlin, 0}));
    // A network name that is no display name finds the computer too.
    ASSERT_EQ(soap_call_FindNodeByName(soap(), endpoint(), "", "host-b", found), SOAP_OK) << admin->FaultText();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<unsigned int>{pc2, berlin, 0}));
    EXPECT_NE(soap_call_FindNodeByName(soap(), endpoint(), "", "nobody", found), SOAP_OK);
    // A failed search has its own message, distinct from the 7080 of the lookup by display name.
    EXPECT_EQ(AdminFaultMessage(), 7651);

    // Pattern search: a first match, the next one, then none (7652); no
    // match on a first search is 7651.
    ASSERT_EQ(soap_call_FindNodeByPattern(soap(), endpoint(), "", berlin, "desk-*", 0, 0, found), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(found, nullptr);
    ASSERT_FALSE(found->empty());
    // The order in which the two matches come is left open: either may be first, and the check on
    // the pair further down then demands that the second is the other one.
    const unsigned int first = found->front();
    EXPECT_TRUE(first == pc1 || first == pc2);
    EXPECT_EQ(found->back(), 0u);
    // Passing the last match as the start continues the search behind it; the 0 in the first call
    // means that there is none yet. The argument after it is the direction, 0 for forwards and 1
    // for backwards.
    ASSERT_EQ(soap_call_FindNodeByPattern(soap(), endpoint(), "", berlin, "desk-*", first, 0, found), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(found, nullptr);
    const unsigned int second = found->front();
    EXPECT_EQ(std::set<unsigned int>({first, second}), (std::set<unsigned int>{pc1, pc2}));
    EXPECT_NE(soap_call_FindNodeByPattern(soap(), endpoint(), "", berlin, "desk-*", second, 0, found), SOAP_OK);
    // The fault ends the session, yet the backward search after the new login still works from the
    // second match, because the position travels with each call.
    EXPECT_EQ(AdminFaultMessage(), 7652);
    // Backwards from the second match finds the first again.
    ASSERT_EQ(soap_call_FindNodeByPattern(soap(), endpoint(), "", berlin, "desk-*", second, 1, found), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->front(), first);
    // With no earlier match given, an empty result is 7651. The same result behind a known match
    // was 7652, so a console can tell "not found" from "no more".
    EXPECT_NE(soap_call_FindNodeByPattern(soap(), endpoint(), "", berlin, "laptop*", 0, 0, found), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7651);
}

TEST_F(NodeOpsTest, AddRemoveComputersAppliesTheListBelowItsPaths) {
    const uint32_t old = Computer(0, "Old", "old");
    // Action 0 adds a computer and action 1 removes one, both in a single call. The entry to add
    // has no id yet and carries kNoNode; the entry to remove names the existing node.
    std::vector<CAddRemoveNodeInfo> entries(2);
    entries[0].action = 0;
    // The fresh tree has neither of these groups, so the operation has to create the path before
    // it can place the computer.
    entries[0].nodePath = "Sites/Hamburg";
    entries[0].displayName = "New";
    entries[0].computerHostName = "new-host";
    entries[0].nodeID = kNoNode;
    entries[1].action = 1;
    entries[1].displayName = "Old";
    entries[1].computerHostName = "old";
    entries[1].nodeID = old;
    empty out{};
    ASSERT_EQ(soap_call_AddRemoveComputers(soap(), endpoint(), "", &entries, false, &out), SOAP_OK)
        << admin->FaultText();
    EXPECT_TRUE(Container().NetNameExists(L"new-host"));
    EXPECT_FALSE(Container().IsComputer(old));
    uint32_t hamburg = kNoNode;
    EXPECT_TRUE(Container().ResolveGroupPath(L"Sites/Hamburg", hamburg));
}

TEST_F(NodeOpsTest, GroupComputerInfoCountsComputers) {
    const uint32_t berlin = Group(0, "Berlin");
    Computer(berlin, "PC1", "pc1");
    Computer(berlin, "PC2", "pc2");
    CGroupComputerInfo info{};
    // The operation takes a list of group ids, here with one entry. Both computers were only
    // entered in the tree and never connected, hence two counted and none online.
    ASSERT_EQ(soap_call_GetGroupComputerInfo(soap(), endpoint(), "", std::vector<unsigned int>{berlin}, info), SOAP_OK)
        << admin->FaultText();
    EXPECT_EQ(info.miComputerCount, 2);
    EXPECT_EQ(info.miComputerOnlineCount, 0);
}

}  // namespace
