// Browsed network entries pasted (dropped) into a group, against a server of
// the test: what the group's query paste offers, the entries sent with the
// group's id, the managed flags read again after a drop, the server's codes
// (entries already in the tree are no failure, a refusal answers
// E_UNEXPECTED), and a selection that mixes entries with tree nodes.

#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "CRootGroupNode.h"
#include "BrowseRecords.h"
#include "GroupFaultConsole.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using console::CComputerNode;
using console::CGroupNode;

constexpr uint32_t kBerlin = 1001;
constexpr uint32_t kAlpha = 31;
constexpr uint32_t kCorp = 10;
constexpr uint32_t kPc1 = 20;
constexpr uint32_t kPc2 = 21;
constexpr uint32_t kManagedPc = 22;
// Marks a missing number in both directions: an entry that got no new node in an answer, and a
// recorded request that carried no id at all.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The numbers inside every element of that name in a request, in order.
std::vector<uint32_t> Numbers(const std::string& request, const std::string& name) {
    std::vector<uint32_t> numbers;
    const std::string open = "<" + name + ">";
    // Only the bare tag matches, so an element with attributes or a prefix is passed over. Two
    // ulID elements holding 10 and 11 give {10, 11}; text that does not begin with a number makes
    // stoul throw.
    for (size_t at = request.find(open); at != std::string::npos; at = request.find(open, at + 1)) {
        const size_t begin = at + open.size();
        numbers.push_back(static_cast<uint32_t>(std::stoul(request.substr(begin, request.find('<', begin) - begin))));
    }
    return numbers;
}

// What the server answers a drop: the new node per entry and the code.
struct DropAnswer {
    // By position: ids[i] answers the i-th entry sent, kNone where that entry got no node.
    std::vector<uint32_t> ids;
    uint32_t code = 0;
    bool fault = false;
};

// The handlers registered in SetUp read and write the fixture's members at each request, so a test
// changes the server's behaviour by changing a member between two calls. The mutex guards what
// handlers and test share. A test body takes it itself or uses Answer(), Drops() and the like,
// which must not be called with it held, as it is not recursive.
struct GroupNetworkDropTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        FaultServer& server = fault.server;
        server.On("GetNodesPermissions", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            return "<GetNodesPermissionsResponse><cCurUserPermissions>" + nodePermissions +
                   "</cCurUserPermissions></GetNodesPermissionsResponse>";
        });
        const std::string children = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" +
                                     GroupChildItem(kBerlin, "Group", "Berlin") +
                                     GroupChildItem(kAlpha, "Computer", "alpha") + "</Config>";
        server.On("GetGroupNodeChildren", "<GetGroupNodeChildrenResponse><cSoapArray>" + FaultServer::Base64(children) +
                                              "</cSoapArray></GetGroupNodeChildrenResponse>");
        // Expanding a network node gets no entries from this answer; SetUp hands them in
        // afterwards through Deliver().
        server.On("GetNetworkNodeChildrenAsync", "<GetNetworkNodeChildrenAsyncResponse><ulErrorCode>0</ulErrorCode>"
                                                 "</GetNetworkNodeChildrenAsyncResponse>");
        // The listing the managed flags are read from: the managed computer
        // and every entry the server took.
        server.On("GetNetworkNodeChildrenSyncDime", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::vector<uint32_t> asked = Numbers(request, "ulID");
            // Whatever parent is asked for, the answer is CORP's listing. The id asked for is only
            // recorded, so that a test can check it.
            syncRequests.push_back(asked.empty() ? kNone : asked.front());
            std::string tree =
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"ParentID\">10</Config>";
            for (uint32_t id : {kPc1, kPc2, kManagedPc}) {
                // PC3 is managed from the start, the others once the drop handler has put them
                // into taken. After a drop of 20 alone the listing says 1 for 20 and 22 and 0 for
                // 21.
                const bool managed = id == kManagedPc || taken.count(id) > 0;
                tree += "<Config Name=\"" + std::to_string(id) + "\">Network<Config Name=\"NodeInfoTagName\">pc" +
                        std::to_string(id) + "</Config><Config Name=\"Managed\">" + (managed ? "1" : "0") +
                        "</Config></Config>";
            }
            tree += "</Config>";
            return "<CBinaryRet><mcData>" + FaultServer::Base64(tree) + "</mcData><mulError>0</mulError></CBinaryRet>";
        });
        server.On("DragDropNetworkNodes", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            const std::vector<uint32_t> group = Numbers(request, "ulDestinationGroupID");
            // Recorded before the answer is chosen, so a drop that ends in a fault still counts in
            // Drops().
            drops.push_back({group.empty() ? kNone : group.front(), Numbers(request, "pulNodeIDs")});
            if (answer.fault) return FaultServer::Fault("Server", "the drop failed", 7);
            const std::vector<uint32_t>& sent = drops.back().second;
            // Pairs entries and answers up to the shorter list. For {20, 21} answered with {501,
            // kNone} only 20 counts as taken; the code plays no part, so a refusal can still leave
            // entries taken.
            for (size_t i = 0; i < sent.size() && i < answer.ids.size(); ++i)
                if (answer.ids[i] != kNone) taken.insert(sent[i]);
            std::string body = "<CSoapNodeIDs>";
            for (uint32_t id : answer.ids) body += "<pulNodeIDs>" + std::to_string(id) + "</pulNodeIDs>";
            return body + "<ulError>" + std::to_string(answer.code) + "</ulError></CSoapNodeIDs>";
        });
        server.On("MoveNodes", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(mutex);
            moves.push_back(Numbers(request, "pulNodeIDs"));
            return std::string("<MoveNodesResponse><ulErrorCode>0</ulErrorCode></MoveNodesResponse>");
        });

        ASSERT_TRUE(fault.Connect());
        rootGroup = fault.console->root().GetRootGroupNode();
        network = fault.console->root().GetNetworkRootNode();
        ASSERT_TRUE(rootGroup && network);
        // The group children answer must be registered by now, since Berlin and alpha are looked
        // up among the nodes this expansion creates.
        ASSERT_EQ(host().Expand(rootGroup->GetScopeItem()), S_OK);
        berlinItem = host().FindChild(rootGroup->GetScopeItem(), L"Berlin");
        berlin = NodeOf<CGroupNode>(berlinItem);
        alpha = NodeOf<CComputerNode>(host().FindChild(rootGroup->GetScopeItem(), L"alpha"));
        ASSERT_TRUE(berlin && alpha);

        // The network: domain CORP with two computers and a managed one.
        ASSERT_EQ(host().Expand(network->GetScopeItem()), S_OK);
        Deliver({Listed(0, kCorp, L"CORP", true)});
        corp = Entry(kCorp);
        ASSERT_NE(corp, nullptr);
        ASSERT_EQ(host().Expand(corp->GetScopeItem()), S_OK);
        Deliver({Listed(kCorp, kPc1, L"PC1", false, L"0"), Listed(kCorp, kPc2, L"PC2", false, L"0"),
                 Listed(kCorp, kManagedPc, L"PC3", false, L"1"), Listed(kCorp, 0, L"NoMoreItemsAvail", false, L"0"),
                 ComputerInfo(kPc1), ComputerInfo(kPc2), ComputerInfo(kManagedPc)});
        pc1 = Entry(kPc1);
        pc2 = Entry(kPc2);
        managedPc = Entry(kManagedPc);
        ASSERT_TRUE(pc1 && pc2 && managedPc);
        ASSERT_TRUE(managedPc->IsManaged());
        fault.console->services.boxes.clear();
    }

    CHeadlessHost& host() { return fault.console->host; }
    CHeadlessView& view() { return fault.console->host.View(0); }
    void Deliver(const std::vector<CAsyncChangeRecord>& changes) { fault.console->root().DeliverChanges(changes); }
    CNetworkNode* Entry(uint32_t id) {
        return dynamic_cast<CNetworkNode*>(fault.console->root().GetClientManager().Find(id));
    }
    template <class Node>
    Node* NodeOf(HSCOPEITEM item) {
        const CHeadlessHost::ScopeItem* scope = host().Item(item);
        // The cookie holds a CBaseNodeItem pointer, so it must be cast back to exactly that type
        // before dynamic_cast may look for the real one.
        return scope ? dynamic_cast<Node*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
    }
    // Cuts these rows of CORP's list, as a user selects them there.
    void CutFromCorp(const std::vector<std::wstring>& names) {
        // The rows are looked up in the list of the selected node, so CORP has to be selected
        // first. A failing ASSERT in here leaves this helper alone, not the test that called it.
        ASSERT_EQ(view().SelectScope(corp->GetScopeItem()), S_OK);
        std::vector<size_t> rows;
        for (const std::wstring& name : names) {
            const int row = view().FindResult(name);
            ASSERT_GE(row, 0) << WideToUtf8(name);
            rows.push_back(static_cast<size_t>(row));
        }
        // Several rows select as one multi-selection object, which no
        // single item answers (S_FALSE).
        ASSERT_NE(view().SelectResults(rows), E_UNEXPECTED);
        ASSERT_EQ(view().SelectedResults(), rows);
        view().Cut();
    }
    void Answer(const DropAnswer& next) {
        std::lock_guard<std::mutex> lock(mutex);
        answer = next;
    }
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Drops() {
        std::lock_guard<std::mutex> lock(mutex);
        return drops;
    }
    std::vector<uint32_t> SyncRequests() {
        std::lock_guard<std::mutex> lock(mutex);
        return syncRequests;
    }
    // Leaves taken alone: entries dropped earlier stay managed in the listing.
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(mutex);
        drops.clear();
        moves.clear();
        syncRequests.clear();
    }

    GroupFaultConsole fault;
    std::mutex mutex;
    std::string nodePermissions = "All";
    DropAnswer answer;
    std::set<uint32_t> taken;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> drops;
    std::vector<std::vector<uint32_t>> moves;
    std::vector<uint32_t> syncRequests;

    CRootGroupNode* rootGroup = nullptr;
    CNetworkRootNode* network = nullptr;
    HSCOPEITEM berlinItem = 0;
    CGroupNode* berlin = nullptr;
    CComputerNode* alpha = nullptr;
    CNetworkNode* corp = nullptr;
    CNetworkNode* pc1 = nullptr;
    CNetworkNode* pc2 = nullptr;
    CNetworkNode* managedPc = nullptr;
};

// Asks at two levels: on the node itself with hand-made selections, then through the view's cut
// and query, which has to arrive at the same answer for real rows.
TEST_F(GroupNetworkDropTest, AGroupTakesNetworkEntriesWhereTheUserMayBrowseIt) {
    CHelperNode other(fault.console->snapIn, 9);
    IConsole2* console = &view();
    struct Case {
        const char* name;
        std::vector<CBaseNodeItem*> selection;
        HRESULT answer;
    };
    // An entry may be joined by a computer, but one item that cannot go into the group spoils the
    // whole selection (S_FALSE). The root group is such an item, since it contains Berlin. A lone
    // item of a foreign kind answers E_UNEXPECTED instead.
    const Case cases[] = {
        {"one entry", {pc1}, S_OK},
        {"a managed entry", {managedPc}, S_OK},
        {"a domain", {corp}, S_OK},
        {"two entries", {pc1, pc2}, S_OK},
        {"entries and a computer", {pc1, alpha}, S_OK},
        {"an entry and an item of another kind", {pc1, &other}, S_FALSE},
        {"an entry and the group's parent", {pc1, rootGroup}, S_FALSE},
        {"an item of another kind", {&other}, E_UNEXPECTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.selection.size() == 1) {
            EXPECT_EQ(berlin->OnQueryPaste(console, c.selection.front()), c.answer);
        } else {
            EXPECT_EQ(berlin->OnQueryPasteMulti(console, c.selection), c.answer);
        }
    }

    // The console's own paste path: one row, and several rows (the
    // multi-selection object).
    CutFromCorp({L"PC1"});
    EXPECT_EQ(view().QueryPaste(berlinItem), S_OK);
    CutFromCorp({L"PC1", L"PC2"});
    EXPECT_EQ(view().QueryPaste(berlinItem), S_OK);

    // Without BROWSE_NODES on the group nothing may go in.
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The next query has to ask the server again; an answer kept from the queries above would
        // still give S_OK.
        nodePermissions = "SHOW_EVENTS";
    }
    CutFromCorp({L"PC1"});
    EXPECT_EQ(view().QueryPaste(berlinItem), S_FALSE);
    EXPECT_EQ(berlin->OnQueryPaste(console, pc1), S_FALSE);
    EXPECT_TRUE(Drops().empty());
    EXPECT_TRUE(fault.console->services.boxes.empty());
}

TEST_F(GroupNetworkDropTest, DroppedEntriesGoToTheServerAndThenShowAsManaged) {
    // A cut of the managed computer is never offered.
    ASSERT_EQ(view().SelectScope(corp->GetScopeItem()), S_OK);
    ASSERT_EQ(view().SelectResults({static_cast<size_t>(view().FindResult(L"PC3"))}), S_OK);
    for (MMC_CONSOLE_VERB verb : {MMC_VERB_CUT, MMC_VERB_COPY}) {
        EXPECT_EQ(view().VerbStates(verb) & ENABLED, 0);
        EXPECT_NE(view().VerbStates(verb) & HIDDEN, 0);
    }

    // One row: its entry with the group's id.
    Answer({{501}, 0});
    CutFromCorp({L"PC1"});
    EXPECT_NE(view().VerbStates(MMC_VERB_CUT) & ENABLED, 0) << "an unmanaged computer may be dragged";
    // Selecting and cutting may send requests of their own; from here on the records hold the
    // paste's alone.
    ClearRequests();
    ASSERT_EQ(view().Paste(berlinItem), S_OK);
    EXPECT_EQ(Drops(), (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{{kBerlin, {kPc1}}}));
    EXPECT_EQ(SyncRequests(), (std::vector<uint32_t>{kCorp})) << "the flags are read from the listing of CORP";
    // Nothing here sets the flag directly. The answer {501} puts 20 into taken, the listing then
    // gives 20 as managed, and the node takes the flag from there; PC2 is in the same listing and
    // keeps 0.
    EXPECT_TRUE(pc1->IsManaged());
    EXPECT_FALSE(pc2->IsManaged());
    EXPECT_TRUE(managedPc->IsManaged());
    EXPECT_NE(Entry(kPc1), nullptr) << "the dropped entry stays in the network view";
    ASSERT_EQ(view().SelectScope(corp->GetScopeItem()), S_OK);
    ASSERT_EQ(view().SelectResults({static_cast<size_t>(view().FindResult(L"PC1"))}), S_OK);
    EXPECT_EQ(view().VerbStates(MMC_VERB_CUT) & ENABLED, 0) << "a managed computer is not dragged again";
    EXPECT_NE(view().VerbStates(MMC_VERB_CUT) & HIDDEN, 0);

    // Several rows (the multi-selection object): every entry in one call,
    // in the selection's order, onto the root group.
    Answer({{kNone, 502}, 80});
    // PC1 is managed by now and its Cut verb is off, but Cut() on the view takes it along all the
    // same. That gives an entry already in the tree: no new node for PC1, 502 for PC2, and code
    // 80.
    CutFromCorp({L"PC1", L"PC2"});
    ClearRequests();
    ASSERT_EQ(view().Paste(rootGroup->GetScopeItem()), S_OK) << "an entry already in the tree is no failure";
    EXPECT_EQ(Drops(), (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{{0, {kPc1, kPc2}}}));
    EXPECT_EQ(SyncRequests(), (std::vector<uint32_t>{kCorp}));
    EXPECT_TRUE(pc2->IsManaged());
    EXPECT_TRUE(fault.console->services.boxes.empty());
}

TEST_F(GroupNetworkDropTest, ARefusedDropAnswersUnexpectedAndShowsWhyOnce) {
    struct Case {
        const char* name;
        DropAnswer answer;
        HRESULT result;
        // Whether the listing is asked for again after the drop. In these cases it depends on a
        // node having been made, not on the result: code 1208 with {501, kNone} fails and still
        // needs the flags.
        bool flagsRead;
        bool pc1Managed;
    };
    // In the second row PC1 gets no node, so the listing gives it as unmanaged; in the third it
    // got 501 before the refusal and shows as managed although the drop as a whole failed.
    const Case cases[] = {
        {"taken", {{501, 502}, 0}, S_OK, true, true},
        {"some already in the tree", {{kNone, 502}, 80}, S_OK, true, false},
        {"refused after the first entry", {{501, kNone}, 1208}, E_UNEXPECTED, true, true},
        {"refused at once", {{kNone, kNone}, 30005}, E_UNEXPECTED, false, false},
        {"a fault", {{}, 0, true}, E_UNEXPECTED, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The cases share the server's state and the nodes. Without both resets an entry taken
            // in one case would still be managed in the next.
            taken.clear();
        }
        pc1->SetManaged(false);
        pc2->SetManaged(false);
        Answer(c.answer);
        ClearRequests();
        fault.console->services.boxes.clear();
        EXPECT_EQ(berlin->OnPasteMulti(&view(), {pc1, pc2}), c.result);
        EXPECT_EQ(Drops().size(), 1u);
        EXPECT_EQ(fault.console->services.boxes.size(), c.result == S_OK ? 0u : 1u);
        EXPECT_EQ(SyncRequests().empty(), !c.flagsRead);
        EXPECT_EQ(pc1->IsManaged(), c.pc1Managed);
        // PC2's value follows from the second id. The fault has no ids at all, which is why the
        // size is checked before ids[1] is read.
        EXPECT_EQ(pc2->IsManaged(), c.flagsRead && c.answer.ids.size() > 1 && c.answer.ids[1] != kNone);
    }
}

TEST_F(GroupNetworkDropTest, TheWrapperGivesEachEntrysNewNodeAndCountsEntriesInTheTreeAsDone) {
    CServerConnection& connection = fault.connection();
    struct Case {
        DropAnswer answer;
        bool ok;
    };
    const Case cases[] = {
        {{{501, 502}, 0}, true},
        {{{kNone, 502}, 80}, true},
        {{{501, kNone}, 1208}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.code);
        Answer(c.answer);
        fault.console->services.boxes.clear();
        // Longer than any answer here: appending would leave five ids and overwriting by position
        // would leave a 7 at the end, so either mistake shows.
        std::vector<uint32_t> added{7, 7, 7};
        EXPECT_EQ(connection.DragDropNetworkNodes(kBerlin, {kPc1, kPc2}, added), c.ok);
        // Holds for the failing case too: {501, kNone} reaches the caller, who can tell which
        // entries got in before the refusal.
        EXPECT_EQ(added, c.answer.ids) << "the ids replace what the list held";
        EXPECT_EQ(fault.console->services.boxes.size(), c.ok ? 0u : 1u);
        EXPECT_EQ(connection.LastError().empty(), c.ok);
    }
}

TEST_F(GroupNetworkDropTest, AMixedSelectionFollowsItsLastItemAndSendsOnlyItsKind) {
    Answer({{501}, 0});
    // Last an entry: the entries are dropped, the computer stays where it
    // is (its id is no browse entry's).
    EXPECT_EQ(berlin->OnPasteMulti(&view(), {alpha, pc1}), S_OK);
    EXPECT_EQ(Drops(), (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{{kBerlin, {kPc1}}}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_TRUE(moves.empty());
    }
    // Last a computer: the computer moves; the move arrives by the server's
    // changes.
    ClearRequests();
    // The code does not mean a refused move here: the server answers MoveNodes with 0, and the
    // request is found below.
    EXPECT_EQ(berlin->OnPasteMulti(&view(), {pc2, alpha}), E_UNEXPECTED);
    EXPECT_TRUE(Drops().empty());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Only alpha's 31; PC2's browse id 21 must not be sent as a tree node.
        EXPECT_EQ(moves, (std::vector<std::vector<uint32_t>>{{kAlpha}}));
    }
}

}  // namespace
