// The routing of asynchronous changes to the nodes by kind, and the reading
// of a reply into change records.

#include "CAsyncChangeRouter.h"
#include "CClientManager.h"
#include "CServerAsyncConnection.h"
#include "IAsyncChangeReceivers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each overridden handler appends a short word to calls through Took and returns true, so a test
// reads calls to see which handlers the router ran on this node, how often and in what order.
class RecordingNode : public CIDNode {
public:
    // The parent group defaults to -1, which the primary, the member and the root group keep. The
    // member flag is only passed on to the base.
    RecordingNode(uint32_t id, int32_t parentGroup = -1, bool member = false)
        : CIDNode(id, member), parentGroup(parentGroup) {}
    // A test flips removed to make the node count as gone while it stays registered.
    bool IsRemoved() const override { return removed; }
    bool OnBrowseResult(const CAsyncChangeRecord&) override { return Took("browse"); }
    bool OnNodeChanged(const CAsyncChangeRecord&) override { return Took("changed"); }
    bool OnNodeInfoUpdate(const CAsyncChangeRecord&) override { return Took("info"); }
    bool OnNodeStatusUpdate(const CAsyncChangeRecord&) override { return Took("status"); }
    bool OnNodeInserted(const CAsyncChangeRecord&) override { return Took("inserted"); }
    bool OnNodeRemoved(const CAsyncChangeRecord&) override { return Took("removed"); }
    bool OnNodeErrors(const CConfigTree&) override { return Took("errors"); }
    // The name is narrowed one character at a time, which keeps ASCII names whole: L"Paris" is
    // recorded as "name:Paris". Use ASCII names in the table.
    bool SetNodeName(const std::wstring& name) override {
        return Took("name:" + std::string(name.begin(), name.end()));
    }
    // Two nodes can share an id and differ only here. A change of kind 6 for id 7 with second id 4
    // is expected at the node whose parent group is 4, and with 5 at none.
    int32_t GetParentGroupId() const override { return parentGroup; }
    bool Took(const std::string& what) {
        calls.push_back(what);
        return true;
    }
    int32_t parentGroup;
    bool removed = false;
    std::vector<std::string> calls;
};

// Records the changes that go to no node. Group refreshes are counted apart from calls, because
// the tests check how many a whole batch causes and not where they fall among the other calls.
class RecordingReceivers : public IAsyncChangeReceivers {
public:
    void OnSoftwareChange(int32_t kind, uint32_t id) override { calls.push_back("software " + Ids(kind, id)); }
    void OnReportChange(int32_t kind, uint32_t id, uint32_t templateId) override {
        calls.push_back("report " + Ids(kind, id) + " " + std::to_string(templateId));
    }
    void OnAccountChange(int32_t kind, uint32_t id) override { calls.push_back("account " + Ids(kind, id)); }
    void RefreshRootViews() override { calls.push_back("root"); }
    void RefreshGroupInformation() override { ++groupRefreshes; }
    static std::string Ids(int32_t kind, uint32_t id) { return std::to_string(kind) + " " + std::to_string(id); }
    std::vector<std::string> calls;
    int groupRefreshes = 0;
};

// Builds one record, with defaults for the fields a kind does not use. Change(6, 7, 4) is kind 6
// for node 7 with second id 4, no flag and an empty text.
CAsyncChangeRecord Change(int32_t kind, uint32_t id, uint32_t secondId = 0xFFFFFFFF, bool flag = false,
                          const wchar_t* text = L"") {
    CAsyncChangeRecord change;
    change.kind = kind;
    change.nodeId = id;
    change.secondId = secondId;
    change.flag = flag;
    change.text = text;
    return change;
}

// Registers id 7 three times, as primary and under groups 3 and 4, and id 0 twice, as a
// virtual-group member and as the root group. The shared ids make the router choose by more than
// the id.
struct RouterTest : ::testing::Test {
    RouterTest() {
        clients.AddPrimary(7, &primary);
        clients.Add(7, &inGroup3, false);
        clients.Add(7, &inGroup4, false);
        clients.Add(0, &member, true);
        clients.Add(0, &rootGroup, false);
    }
    // The order of these fields matters: the router is built from clients and receivers, so both
    // must be declared before it. The nodes come first and so outlive the manager that was given
    // their addresses.
    RecordingNode primary{7}, inGroup3{7, 3}, inGroup4{7, 4}, member{0, -1, true}, rootGroup{0};
    CClientManager clients;
    RecordingReceivers receivers;
    CAsyncChangeRouter router{clients, receivers};
};

// Delivers one change per row and compares the calls of every node and of the receivers, so a
// change that also reaches a wrong node fails as well as one that gets lost.
TEST_F(RouterTest, EachKindReachesItsReceivers) {
    using Calls = std::vector<std::string>;
    // The lists follow the order primary, group 3, group 4, root group, receivers; an empty list
    // means that nothing may be called there.
    struct Case {
        CAsyncChangeRecord change;
        Calls primary, group3, group4, rootGroup, receivers;
        int groupRefreshes;
    };
    // The flag changes the route of kind 2: without it the primary of id 7 takes "changed", with
    // it the two group nodes do. With the flag and id 0xFFFFFFFF no node is called and the root
    // views are refreshed instead. Kind 99 shows that an unknown kind is ignored.
    const Case cases[] = {
        {Change(1, 7), {"browse"}, {}, {}, {}, {}, 0},
        {Change(2, 7), {"changed"}, {}, {}, {}, {}, 1},
        {Change(2, 7, 0xFFFFFFFF, true), {}, {"changed"}, {"changed"}, {}, {}, 1},
        {Change(2, 0xFFFFFFFF, 0xFFFFFFFF, true), {}, {}, {}, {}, {"root"}, 0},
        {Change(3, 7), {}, {"status"}, {"status"}, {}, {}, 0},
        {Change(28, 7), {}, {"info"}, {"info"}, {}, {}, 1},
        {Change(5, 9, 0), {}, {}, {}, {"inserted"}, {}, 1},
        {Change(6, 7, 4), {}, {}, {"removed"}, {}, {}, 1},
        {Change(6, 7, 5), {}, {}, {}, {}, {}, 0},
        {Change(27, 7, 0, false, L"Paris"), {}, {"name:Paris"}, {"name:Paris"}, {}, {}, 0},
        {Change(8, 12), {}, {}, {}, {}, {"software 8 12"}, 0},
        {Change(13, 40, 2), {}, {}, {}, {}, {"report 13 40 2"}, 0},
        {Change(15, 3), {}, {}, {}, {}, {"account 15 3"}, 0},
        {Change(99, 7), {}, {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        // The fixture is shared by all rows, so what the row before recorded has to go first.
        for (RecordingNode* node : {&primary, &inGroup3, &inGroup4, &member, &rootGroup}) node->calls.clear();
        receivers.calls.clear();
        receivers.groupRefreshes = 0;
        // A batch of one, so the expected refresh count is that of a whole DeliverAll.
        router.DeliverAll({c.change});
        const std::string kind = "kind " + std::to_string(c.change.kind);
        EXPECT_EQ(primary.calls, c.primary) << kind;
        EXPECT_EQ(inGroup3.calls, c.group3) << kind;
        EXPECT_EQ(inGroup4.calls, c.group4) << kind;
        EXPECT_EQ(rootGroup.calls, c.rootGroup) << kind;
        // The member has id 0 like the root group, so Change(5, 9, 0) would show here if the
        // parent were looked up by id alone.
        EXPECT_TRUE(member.calls.empty()) << kind << ": a virtual-group member took a change";
        EXPECT_EQ(receivers.calls, c.receivers) << kind;
        EXPECT_EQ(receivers.groupRefreshes, c.groupRefreshes) << kind;
    }
}

// Four changes in one batch: the two of kind 4 both arrive as "info" and are not merged, while the
// group information is refreshed once for the batch.
TEST_F(RouterTest, RemovedNodesArePassedOverAndABurstRefreshesOnce) {
    inGroup3.removed = true;
    router.DeliverAll({Change(3, 7), Change(4, 7), Change(4, 7), Change(5, 1, 0)});
    EXPECT_TRUE(inGroup3.calls.empty());
    EXPECT_EQ(inGroup4.calls, (std::vector<std::string>{"status", "info", "info"}));
    // Deliver answers false when no node took the change.
    EXPECT_EQ(receivers.groupRefreshes, 1);
    // An id that no node holds changes nothing.
    EXPECT_FALSE(router.Deliver(Change(3, 55)));
}

// Checks the mapping from the XML reply to records, their order, and that a refused reply leaves
// no records behind.
TEST(AsyncReply, ItemsBecomeChangeRecordsAndBadTextsAreRefused) {
    // An item's name is its node id, DataType the kind, NodeInfoParentID the second id and
    // NodeInfoTagName the text. Tree10 stands before Tree2 here, and also sorts before it as plain
    // text, so the expected order needs the number in the name.
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"Tree10\">"
        "<Config Name=\"3\">Unknown<Config Name=\"DataType\">7</Config></Config></Config>"
        "<Config Name=\"Tree2\"><Config Name=\"12\">Group<Config Name=\"DataType\">5</Config><Config Name=\"NodeInfoParentID\">0</Config>"
        "<Config Name=\"NodeInfoTagName\">Berlin</Config><Config Name=\"NodeStatus\">19999</Config></Config>"
        "<Config Name=\"13\">Unknown<Config Name=\"DataType\">27</Config>"
        "<Config Name=\"NodeInfoTagName\">M\xc3\xbcnchen</Config></Config>"
        "<Config Name=\"x\">Unknown<Config Name=\"DataType\">5</Config></Config>"
        "</Config></Config>";
    std::vector<CAsyncChangeRecord> changes;
    ASSERT_TRUE(CServerAsyncConnection::ParseReply(reply.data(), reply.size(), changes));
    // Four items go in and three records come out: the one named "x" has no numeric id and is
    // passed over without failing the reply.
    ASSERT_EQ(changes.size(), 3u);
    // Trees in the server's order (Tree2 before Tree10), items by id.
    EXPECT_EQ(changes[2].nodeId, 3u);
    EXPECT_EQ(changes[2].kind, 7);
    EXPECT_EQ(changes[0].nodeId, 12u);
    EXPECT_EQ(changes[0].kind, 5);
    EXPECT_EQ(changes[0].secondId, 0u);
    EXPECT_EQ(changes[0].text, L"Berlin");
    EXPECT_EQ(changes[1].kind, 27);
    // The two UTF-8 bytes C3 BC have become the single character U+00FC.
    EXPECT_EQ(changes[1].text, L"M\u00fcnchen");

    // The second text is well-formed XML, so it is its document type with an entity that must get
    // it refused, not a syntax error.
    for (const std::string& bad :
         {std::string("not xml"), std::string("<?xml version=\"1.0\"?><!DOCTYPE Config [<!ENTITY e \"x\">]>"
                                              "<Config><Config Name=\"1\">&e;</Config></Config>")}) {
        std::vector<CAsyncChangeRecord> none;
        EXPECT_FALSE(CServerAsyncConnection::ParseReply(bad.data(), bad.size(), none)) << bad;
        EXPECT_TRUE(none.empty());
    }
}

}  // namespace
