// The network root and the browsed network entries against a server of the
// test: the listing of kind 1 with its busy image and end marker, the
// managed computers and the cut and copy verbs, refresh, the all-domains
// setting, the managed flags read again after a drop, and the listing as it
// comes through the asynchronous channel.

#include "BrowseRecords.h"
#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "FaultServer.h"
#include "ScriptedLogin.h"
#include "MultiSelection.h"

#include "CScopedEnv.h"
#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Tests compare item and row images with this value to tell whether a node still waits for the
// server. A wait ends with a listing or information record, not with the reply to the request.
constexpr int32_t kBusy = CNodeIconHelper::kBusyImage;

// The images of one kind lie side by side, so a variant is an offset from the first of them. In
// the cases below a computer in state 20000 has variant 0, one in state 20001 has variant 2, and a
// newly listed container has variant 8.
int32_t ImageOf(int32_t kind, int32_t variant) { return CNodeIconHelper::FirstImageOfKind(kind) + variant; }

// The marker is an ordinary listing record with id 0 and a reserved name. Id 0 also belongs to the
// network root, so a console that registered the marker as an entry would displace the root; two
// tests look up id 0 afterwards to rule that out.
CAsyncChangeRecord EndOf(uint32_t parent) { return Listed(parent, 0, L"NoMoreItemsAvail", false); }

// An information record of kind 2 names only the computer, not its parent, so it is matched by id
// alone. Once delivered, it ends the computer's busy image and supplies the text of the second
// column.
CAsyncChangeRecord InfoOf(uint32_t id, uint32_t state, const std::wstring& os) {
    CAsyncChangeRecord change;
    change.kind = 2;
    change.nodeId = id;
    change.state = state;
    change.data.SetChild(L"Os", os);
    return change;
}

// The number inside the first element of that name in a request.
std::string Element(const std::string& request, const std::string& name) {
    // Only a bare opening tag matches: an element written with attributes or a prefix counts as
    // absent and gives an empty string.
    const std::string open = "<" + name + ">";
    const size_t at = request.find(open);
    if (at == std::string::npos) return std::string();
    // The text runs to the next '<'. For "<ulID>10</ulID>" the tag is 6 characters long and the
    // next '<' is at 8, so two characters from position 6 give "10". An element that opens with a
    // child gives an empty string.
    const size_t end = request.find('<', at + open.size());
    return request.substr(at + open.size(), end - at - open.size());
}

// Scripts the server for the tests. Handlers log each browse, information, setting and sync
// request as a short line such as "browse 10", and tests compare the whole log, which checks order
// and number as well as content. What a handler answers is steered through the members at the end,
// so a test can change the server's behaviour between two steps.
struct NetworkNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // The console files need the server's port, which is known here because the server is a
        // member and was constructed before SetUp runs.
        WriteScriptedConsoleFiles(dir.Path(), server.Port());
        server.On("InitServer4", "<InitServer4Response><ulSessionID>5</ulSessionID></InitServer4Response>");
        server.On("GetUserPermissions",
                  "<GetUserPermissionsResponse><cPermissions>All</cPermissions></GetUserPermissionsResponse>");
        server.On("GetNodeInfo", FaultServer::Fault("Server", "no tree here", 1));
        server.On("InitAsyncServer", "<empty/>");
        server.On("GetAsyncReplyDime", [this](const std::string&) { return AsyncReply(); });
        server.On("DeInitServer", "<DeInitServerResponse><ulErrorCode>0</ulErrorCode></DeInitServerResponse>");
        // The reply carries only a code, never entries. A test supplies those separately, either
        // as records through Deliver or as a tree queued for the channel, and so can look at the
        // console while the browse is still open.
        server.On("GetNetworkNodeChildrenAsync", [this](const std::string& request) {
            Record("browse " + Element(request, "ulID"));
            return "<GetNetworkNodeChildrenAsyncResponse><ulErrorCode>" + std::to_string(browseCode.load()) +
                   "</ulErrorCode></GetNetworkNodeChildrenAsyncResponse>";
        });
        server.On("GetComputerInfoAsync", [this](const std::string& request) {
            Record("info " + Element(request, "ulID") + " " + Element(request, "bNetworkOrGroup"));
            return std::string("<GetComputerInfoAsyncResponse><ulErrorCode>0</ulErrorCode>"
                               "</GetComputerInfoAsyncResponse>");
        });
        server.On("ChangeNetworkSettings", [this](const std::string& request) {
            // Logged before the refusal is decided, so a refused change still shows up in
            // Requests. That lets a test tell a setting the server turned down from one never
            // sent.
            Record("setting " + Element(request, "bDisplayIps"));
            if (refuseSetting) return FaultServer::Fault("Server", "the setting was refused", 5);
            return std::string("<empty/>");
        });
        server.On("GetNetworkNodeChildrenSyncDime", [this](const std::string& request) {
            // Record takes the mutex itself, so it has to return before the lock below is taken.
            // std::mutex is not recursive, and the reverse order would lock it twice on one
            // thread.
            Record("sync " + Element(request, "ulID"));
            std::lock_guard<std::mutex> lock(mutex);
            return "<CBinaryRet><mcData>" + FaultServer::Base64(syncTree) + "</mcData><mulError>" +
                   std::to_string(syncCode) + "</mulError></CBinaryRet>";
        });
    }

    // No change unless the test queued a reply for the channel.
    std::string AsyncReply() {
        // Each poll takes at most one queued reply, oldest first, so two queued listings arrive in
        // two polls and in the order the test pushed them. The tree travels as Base64 inside the
        // reply.
        std::lock_guard<std::mutex> lock(mutex);
        if (asyncReplies.empty())
            return "<CBinaryRet><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
        const std::string reply = asyncReplies.front();
        asyncReplies.erase(asyncReplies.begin());
        return "<CBinaryRet><mcData>" + FaultServer::Base64(reply) +
               "</mcData><mulError>0</mulError><mbTerminate>false</mbTerminate></CBinaryRet>";
    }
    void Record(const std::string& request) {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
    }
    // Returns a copy made under the lock, so a comparison works on a fixed snapshot even if a
    // handler appends meanwhile.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(mutex);
        requests.clear();
    }

    // A logged-in console; the network root expanded and its first listing
    // delivered: domain CORP (10) and workgroup HOME (11).
    struct Console {
        // A failed login is only remembered in connected, because a constructor cannot use the
        // ASSERT macros. Each test therefore asserts connected before it goes on.
        explicit Console(NetworkNodesTest& test) : test(test) {
            connected = console.Connect(L"someone", L"pw") == S_OK;
            network = console.root().GetNetworkRootNode();
            // The login's own boxes (the root group's name is not served).
            console.services.boxes.clear();
        }
        // A failing ASSERT here leaves only this helper and not the calling test, so callers that
        // need CORP still check Entry(10) for null.
        void ExpandRoot() {
            ASSERT_NE(network, nullptr);
            ASSERT_EQ(console.host.Expand(network->GetScopeItem()), S_OK);
            // No end marker follows: the first entry already ends the root's wait, and later steps
            // can browse the root again.
            Deliver({Listed(0, 10, L"CORP", true), Listed(0, 11, L"HOME", true)});
        }
        // Expands CORP and lists its computers.
        CNetworkNode* OpenCorp(const std::vector<CAsyncChangeRecord>& computers) {
            // ASSERT macros work only in functions returning void, so a missing CORP is reported
            // as a null result that the caller has to assert on. ExpandRoot must have run first,
            // since it creates entry 10.
            CNetworkNode* corp = Entry(10);
            if (!corp) return nullptr;
            console.host.Expand(corp->GetScopeItem());
            Deliver(computers);
            return corp;
        }
        // Hands the records straight to the root node, past the channel and its polling. Their
        // effect is there on return, which is why tests check at once without pumping messages.
        void Deliver(const std::vector<CAsyncChangeRecord>& changes) { console.root().DeliverChanges(changes); }
        // Gives null for an id nobody holds as well as for one held by another type of node. Tests
        // rely on the first case to see that a removed entry was also unregistered.
        CNetworkNode* Entry(uint32_t id) {
            return dynamic_cast<CNetworkNode*>(console.root().GetClientManager().Find(id));
        }
        std::vector<std::wstring> Names(HSCOPEITEM item) const {
            std::vector<std::wstring> names;
            for (HSCOPEITEM child : console.host.Children(item)) names.push_back(console.host.DisplayName(child));
            return names;
        }
        // A node without a scope item yields -1 instead of a null dereference.
        int32_t ScopeImage(const CHelperNode& node) const {
            const CHeadlessHost::ScopeItem* item = console.host.Item(node.GetScopeItem());
            return item ? item->image : -1;
        }
        CHeadlessView& view() { return console.host.View(0); }
        NetworkNodesTest& test;
        TestConsole console;
        bool connected = false;
        CNetworkRootNode* network = nullptr;
    };

    CTestTempDir dir;
    FaultServer server;
    // Declared after dir because its initialiser uses the directory, and members are built in
    // declaration order.
    CScopedEnv registry{"ORLANI_REGISTRY", (dir / "registry.ini").string()};
    // Guards requests, asyncReplies, syncTree and syncCode, which the test body and the server's
    // handlers share. The two atomics below are set without it.
    std::mutex mutex;
    std::vector<std::string> requests;
    std::vector<std::string> asyncReplies;
    // Zero accepts a browse; any other code is returned to the console as the error of the
    // request.
    std::atomic<int> browseCode{0};
    std::atomic<bool> refuseSetting{false};
    std::string syncTree;
    int syncCode = 0;
};

TEST_F(NetworkNodesTest, TheRootShowsTheBusyImageUntilItsFirstEntryComes) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.network, nullptr);
    // Drops what the login may have logged, so that the comparison below proves that expanding
    // sends exactly one request.
    ClearRequests();
    ASSERT_EQ(live.console.host.Expand(live.network->GetScopeItem()), S_OK);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"browse 0"}));
    EXPECT_EQ(live.ScopeImage(*live.network), kBusy);
    EXPECT_TRUE(live.network->IsBrowsing());

    live.Deliver({Listed(0, 10, L"CORP", true)});
    EXPECT_EQ(live.Names(live.network->GetScopeItem()), (std::vector<std::wstring>{L"CORP"}));
    EXPECT_NE(live.ScopeImage(*live.network), kBusy);
    CNetworkNode* corp = live.Entry(10);
    ASSERT_NE(corp, nullptr);
    EXPECT_FALSE(corp->IsLeaf());
    // A count of 1 gives the container an expand sign before its children are known. Without it a
    // user could not open CORP, and opening it is what starts its browse.
    EXPECT_EQ(live.console.host.Item(corp->GetScopeItem())->cChildren, 1);
    EXPECT_EQ(live.ScopeImage(*corp), ImageOf(CNetworkNode::kContainerIconKind, 8));
    EXPECT_TRUE(live.console.services.boxes.empty())
        << WideToUtf8(live.console.services.boxes.empty() ? L"" : live.console.services.boxes[0].text);
}

TEST_F(NetworkNodesTest, AShownEntryListsItsChildrenAsTheyComeWithTheirImages) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    CHeadlessView& view = live.view();
    // The root is selected before it is expanded, so both rows checked below must have been added
    // to a list already on display.
    ASSERT_EQ(view.SelectScope(live.network->GetScopeItem()), S_OK);
    ASSERT_EQ(view.Columns().size(), 2u);
    live.ExpandRoot();
    ASSERT_EQ(view.Results().size(), 2u);
    EXPECT_EQ(view.ResultText(0, 0), L"CORP");
    EXPECT_EQ(view.ResultText(1, 0), L"HOME");

    CNetworkNode* corp = live.Entry(10);
    ASSERT_NE(corp, nullptr);
    live.console.host.Expand(corp->GetScopeItem());
    // PC1 arrives while CORP is not shown and PC2 after it has been selected. This covers both
    // ways into the result list: filled from existing children on selection, and extended by a
    // later delivery.
    live.Deliver({Listed(10, 20, L"PC1", false, L"1")});

    ASSERT_EQ(view.SelectScope(corp->GetScopeItem()), S_OK);
    live.Deliver({Listed(10, 21, L"PC2", false, L"0")});
    ASSERT_EQ(view.Results().size(), 2u);
    EXPECT_EQ(view.ResultText(0, 0), L"PC1");
    EXPECT_EQ(view.ResultText(1, 0), L"PC2");
    // A computer's row waits just as its scope item does. PC2 keeps the busy image until its
    // information arrives, and the same record then changes the image and fills the system column.
    EXPECT_EQ(view.Results()[1].image, kBusy);
    live.Deliver({InfoOf(21, 20000, L"Debian 12")});
    EXPECT_EQ(view.Results()[1].image, ImageOf(CNetworkNode::kComputerIconKind, 0));
    EXPECT_EQ(view.ResultText(1, 1), L"Debian 12");

    // Browsed again, the old rows go with their entries.
    ASSERT_EQ(view.Refresh(corp->GetScopeItem()), S_OK);
    EXPECT_TRUE(view.Results().empty());
}

TEST_F(NetworkNodesTest, TheEndMarkerEndsTheWaitAndMakesNoEntry) {
    // For the root and for a domain: an empty listing is the marker alone.
    for (const bool domain : {false, true}) {
        // The trace names the pass in failure messages. Each pass logs in with a console of its
        // own, so the domain case does not inherit a root whose wait has already ended.
        SCOPED_TRACE(domain ? "domain" : "root");
        Console live(*this);
        ASSERT_TRUE(live.connected);
        CHelperNode* node = live.network;
        uint32_t id = 0;
        if (domain) {
            live.ExpandRoot();
            node = live.Entry(10);
            // The marker must name the browsed node as its parent, since that is how it finds the
            // wait to end: 0 for the root, 10 for CORP.
            id = 10;
        }
        ASSERT_NE(node, nullptr);
        live.console.host.Expand(node->GetScopeItem());
        EXPECT_EQ(live.ScopeImage(*node), kBusy);
        live.Deliver({EndOf(id)});
        EXPECT_TRUE(live.Names(node->GetScopeItem()).empty());
        EXPECT_NE(live.ScopeImage(*node), kBusy);
        EXPECT_EQ(live.console.root().GetClientManager().Find(0), static_cast<CIDNode*>(live.network))
            << "the marker's id 0 is the root's, never an entry's";
    }
}

// Two waits follow one another here. CORP's ends with its first child, while the child starts one
// of its own that only an information record ends.
TEST_F(NetworkNodesTest, ADomainEndsItsWaitWithItsFirstComputerWhichWaitsForItsInformation) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.ExpandRoot();
    CNetworkNode* corp = live.Entry(10);
    ASSERT_NE(corp, nullptr);
    ClearRequests();
    live.console.host.Expand(corp->GetScopeItem());
    EXPECT_EQ(Requests(), (std::vector<std::string>{"browse 10"}));
    EXPECT_EQ(live.ScopeImage(*corp), kBusy);

    live.Deliver({Listed(10, 20, L"PC1", false, L"0")});
    EXPECT_NE(live.ScopeImage(*corp), kBusy);
    CNetworkNode* pc = live.Entry(20);
    ASSERT_NE(pc, nullptr);
    EXPECT_TRUE(pc->IsLeaf());
    EXPECT_EQ(live.console.host.Item(pc->GetScopeItem())->cChildren, 0);
    EXPECT_EQ(live.ScopeImage(*pc), kBusy);
    // The marker now comes after CORP's wait is over, and must still add no entry.
    live.Deliver({EndOf(10)});
    EXPECT_EQ(live.Names(corp->GetScopeItem()), (std::vector<std::wstring>{L"PC1"}));

    // Its information ends the computer's wait and fills its row.
    live.Deliver({InfoOf(20, 20000, L"Debian 12")});
    EXPECT_EQ(live.ScopeImage(*pc), ImageOf(CNetworkNode::kComputerIconKind, 0));
    CHeadlessView& view = live.view();
    // A computer has no children to list, so selecting it shows a single row about itself.
    ASSERT_EQ(view.SelectScope(pc->GetScopeItem()), S_OK);
    ASSERT_EQ(view.Columns().size(), 2u);
    EXPECT_EQ(view.Columns()[0].title, FormatText(MSG_COLUMN_NAME));
    EXPECT_EQ(view.Columns()[1].title, FormatText(MSG_COLUMN_OS));
    ASSERT_EQ(view.Results().size(), 1u);
    EXPECT_EQ(view.ResultText(0, 0), L"PC1");
    EXPECT_EQ(view.ResultText(0, 1), L"Debian 12");
    EXPECT_EQ(view.Results()[0].image, ImageOf(CNetworkNode::kComputerIconKind, 0));
}

TEST_F(NetworkNodesTest, AManagedComputerOffersNeitherCutNorCopy) {
    struct Case {
        std::optional<std::wstring> managed;
        bool isManaged;
    };
    // Only the exact text "1" marks a computer as managed. A missing key, an empty value and any
    // other word count as not managed.
    const Case cases[] = {{L"1", true}, {L"0", false}, {std::nullopt, false}, {L"yes", false}, {L"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.managed ? WideToUtf8(*c.managed) : std::string("no key"));
        Console live(*this);
        ASSERT_TRUE(live.connected);
        live.ExpandRoot();
        ASSERT_NE(live.OpenCorp({Listed(10, 20, L"PC1", false, c.managed), EndOf(10)}), nullptr);
        CNetworkNode* pc = live.Entry(20);
        ASSERT_NE(pc, nullptr);
        EXPECT_EQ(pc->IsManaged(), c.isManaged);
        // Ends the computer's wait. Until then it shows the busy image whatever its managed flag,
        // and the icon kind could not be compared.
        live.Deliver({InfoOf(20, 20000, L"")});
        const int32_t kind = c.isManaged ? CNetworkNode::kManagedIconKind : CNetworkNode::kComputerIconKind;
        EXPECT_EQ(live.ScopeImage(*pc), ImageOf(kind, 0));

        CHeadlessView& view = live.view();
        ASSERT_EQ(view.SelectScope(pc->GetScopeItem()), S_OK);
        EXPECT_NE(view.VerbStates(MMC_VERB_REFRESH) & ENABLED, 0);
        EXPECT_EQ(view.VerbStates(MMC_VERB_REFRESH) & HIDDEN, 0);
        if (c.isManaged) {
            for (MMC_CONSOLE_VERB verb : {MMC_VERB_CUT, MMC_VERB_COPY}) {
                EXPECT_EQ(view.VerbStates(verb) & ENABLED, 0);
                EXPECT_NE(view.VerbStates(verb) & HIDDEN, 0);
            }
        } else {
            // For an unmanaged computer the two verbs differ: cut is enabled and visible, while
            // copy is enabled but stays hidden. Both bits have to be checked, since enabled does
            // not imply visible.
            EXPECT_NE(view.VerbStates(MMC_VERB_CUT) & ENABLED, 0);
            EXPECT_EQ(view.VerbStates(MMC_VERB_CUT) & HIDDEN, 0);
            EXPECT_NE(view.VerbStates(MMC_VERB_COPY) & ENABLED, 0);
            EXPECT_NE(view.VerbStates(MMC_VERB_COPY) & HIDDEN, 0);
        }
    }
}

TEST_F(NetworkNodesTest, ASelectionWithAManagedComputerLeavesCutAndCopyAsTheyWere) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.ExpandRoot();
    ASSERT_NE(live.OpenCorp({Listed(10, 20, L"PC1", false, L"1"), Listed(10, 21, L"PC2", false, L"0"), EndOf(10)}),
              nullptr);
    CNetworkNode* managed = live.Entry(20);
    CNetworkNode* free = live.Entry(21);
    ASSERT_TRUE(managed && free);
    CHeadlessView& view = live.view();
    struct Case {
        std::vector<CBaseNodeItem*> selection;
        bool cutOffered;
    };
    // The managed computer stands first in one case and last in the next, so a check of only one
    // end of the selection would fail one of them. The last case shows that the verbs do change
    // when nothing managed is selected.
    const Case cases[] = {{{managed, free}, false}, {{free, managed}, false}, {{free}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection.size());
        // What an earlier selection left.
        view.SetVerbState(MMC_VERB_CUT, ENABLED, 0);
        view.SetVerbState(MMC_VERB_CUT, HIDDEN, 1);
        view.SetVerbState(MMC_VERB_COPY, ENABLED, 0);
        view.SetVerbState(MMC_VERB_COPY, HIDDEN, 1);
        CMultiSelectScope scope(c.selection);
        // The call goes to the unmanaged computer in all cases, so a different outcome can come
        // only from the selection set by the scope object above.
        ASSERT_EQ(free->OnSelect(&view, true, false), S_OK);
        EXPECT_EQ((view.VerbStates(MMC_VERB_CUT) & ENABLED) != 0, c.cutOffered);
        EXPECT_EQ((view.VerbStates(MMC_VERB_CUT) & HIDDEN) != 0, !c.cutOffered);
        EXPECT_EQ((view.VerbStates(MMC_VERB_COPY) & ENABLED) != 0, c.cutOffered);
        EXPECT_NE(view.VerbStates(MMC_VERB_COPY) & HIDDEN, 0);
    }
    EXPECT_EQ(free->OnSelect(nullptr, true, false), E_UNEXPECTED);
}

TEST_F(NetworkNodesTest, RefreshWaitsForTheRunningBrowseAndThenBrowsesAgain) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.ExpandRoot();
    CNetworkNode* corp = live.Entry(10);
    ASSERT_NE(corp, nullptr);
    live.console.host.Expand(corp->GetScopeItem());
    ClearRequests();
    // Still browsing: nothing.
    ASSERT_EQ(live.view().Refresh(corp->GetScopeItem()), S_OK);
    EXPECT_TRUE(Requests().empty());

    live.Deliver({Listed(10, 20, L"PC1", false, L"0"), EndOf(10)});
    // PC1's own wait ends here, apart from CORP's, which its listing ended in the line before.
    live.Deliver({InfoOf(20, 20000, L"")});
    ASSERT_EQ(live.Names(corp->GetScopeItem()).size(), 1u);
    ASSERT_EQ(live.view().Refresh(corp->GetScopeItem()), S_OK);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"browse 10"}));
    EXPECT_TRUE(live.Names(corp->GetScopeItem()).empty());
    EXPECT_EQ(live.Entry(20), nullptr) << "a deleted entry stays registered";
    EXPECT_EQ(live.ScopeImage(*corp), kBusy);
    // A late change for the deleted computer finds nobody.
    live.Deliver({InfoOf(20, 20000, L"")});
    live.Deliver({Listed(10, 22, L"PC3", false, L"0"), EndOf(10)});
    EXPECT_EQ(live.Names(corp->GetScopeItem()), (std::vector<std::wstring>{L"PC3"}));

    // A computer asks for its information and waits for it.
    CNetworkNode* pc = live.Entry(22);
    ASSERT_NE(pc, nullptr);
    live.Deliver({InfoOf(22, 20000, L"")});
    ClearRequests();
    ASSERT_EQ(live.view().Refresh(pc->GetScopeItem()), S_OK);
    // A computer has no listing to fetch, so its refresh asks for information instead. The logged
    // line holds its id and the value of bNetworkOrGroup.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"info 22 true"}));
    EXPECT_EQ(live.ScopeImage(*pc), kBusy);
    // The second refresh falls into the running wait and is dropped without an error: S_OK comes
    // back, but the log still holds one request.
    ASSERT_EQ(live.view().Refresh(pc->GetScopeItem()), S_OK);
    EXPECT_EQ(Requests().size(), 1u);
    live.Deliver({InfoOf(22, 20001, L"")});
    EXPECT_EQ(live.ScopeImage(*pc), ImageOf(CNetworkNode::kComputerIconKind, 2));
}

TEST_F(NetworkNodesTest, ARefusedBrowseLeavesTheIconsAsTheyWere) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.network, nullptr);
    browseCode = 5;
    // Taken before the refused expansion, as the icon must come back to this value whatever it
    // was.
    const int32_t before = live.ScopeImage(*live.network);
    ASSERT_EQ(live.console.host.Expand(live.network->GetScopeItem()), S_OK);
    // The log was not cleared in this test, so only its last line is compared.
    EXPECT_EQ(Requests().back(), "browse 0");
    EXPECT_EQ(live.ScopeImage(*live.network), before);
    EXPECT_FALSE(live.network->IsBrowsing());
    EXPECT_FALSE(live.console.services.boxes.empty()) << "the refusal is not reported";
}

TEST_F(NetworkNodesTest, WithoutAConnectionExpandingWarnsAndAsksNothing) {
    TestConsole console;
    CNetworkRootNode root(console.snapIn);
    CNetworkNode domain(console.snapIn, 10, L"CORP", false);
    // The vector's type turns both addresses into the common base pointer; a plain braced list of
    // two different pointer types would not compile in a range loop.
    for (CHelperNode* node : std::vector<CHelperNode*>{&root, &domain}) {
        console.services.boxes.clear();
        ASSERT_EQ(node->OnExpand(true, nullptr, 0), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_EQ(console.services.boxes[0].text, FormatText(7079));
        EXPECT_EQ(console.services.boxes[0].caption, FormatText(7017));
        EXPECT_NE(node->StateIcon().CurrentImage(), kBusy);
    }
    // Without a connection a refresh also succeeds and sends nothing, which the empty log below
    // confirms for both nodes.
    EXPECT_EQ(domain.OnRefresh(nullptr), S_OK);
    EXPECT_TRUE(Requests().empty());
}

TEST_F(NetworkNodesTest, TheAllDomainsSettingBrowsesAgainOnlyWhenTheServerTakesIt) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.ExpandRoot();
    CHeadlessView& view = live.view();
    const HSCOPEITEM rootItem = live.network->GetScopeItem();
    // Builds the menu anew on each call, so the mark reflects the setting at that moment.
    // ADD_FAILURE is used for a missing command because an ASSERT cannot stand in a lambda that
    // returns bool.
    auto checked = [&] {
        const CHeadlessMenu menu = view.ScopeMenu(rootItem);
        for (const CHeadlessMenu::Entry& entry : menu.Entries())
            if (entry.commandId == CNetworkRootNode::kAllDomainsCommand) return (entry.flags & MF_CHECKED) != 0;
        ADD_FAILURE() << "the menu has no command 32880";
        return false;
    };
    EXPECT_FALSE(checked());

    // Taken: the entries go and the root browses again.
    ClearRequests();
    ASSERT_EQ(view.RunScopeCommand(rootItem, CNetworkRootNode::kAllDomainsCommand), S_OK);
    // The order matters: the server has to hold the new setting before it is asked for the listing
    // that depends on it.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"setting true", "browse 0"}));
    EXPECT_EQ(live.network->GetNetworkSetting(), 1u);
    EXPECT_TRUE(checked());
    EXPECT_TRUE(live.Names(rootItem).empty());
    EXPECT_EQ(live.Entry(10), nullptr);
    EXPECT_EQ(live.ScopeImage(*live.network), kBusy);
    live.Deliver({Listed(0, 12, L"FAR", true)});
    EXPECT_EQ(live.Names(rootItem), (std::vector<std::wstring>{L"FAR"}));

    // Refused: setting, mark and entries stay; nothing is browsed.
    refuseSetting = true;
    ClearRequests();
    live.console.services.boxes.clear();
    ASSERT_EQ(view.RunScopeCommand(rootItem, CNetworkRootNode::kAllDomainsCommand), S_OK);
    // The command sends the opposite of the setting the console holds. That is 1 here, so it asks
    // for false; as the refusal leaves it at 1, the next attempt asks for false again.
    EXPECT_EQ(Requests(), (std::vector<std::string>{"setting false"}));
    EXPECT_EQ(live.network->GetNetworkSetting(), 1u);
    EXPECT_TRUE(checked());
    EXPECT_EQ(live.Names(rootItem), (std::vector<std::wstring>{L"FAR"}));
    EXPECT_FALSE(live.console.services.boxes.empty());

    // Taken again: back to the own domain.
    refuseSetting = false;
    ClearRequests();
    ASSERT_EQ(view.RunScopeCommand(rootItem, CNetworkRootNode::kAllDomainsCommand), S_OK);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"setting false", "browse 0"}));
    EXPECT_EQ(live.network->GetNetworkSetting(), 0u);
    EXPECT_FALSE(checked());
}

// With no listing on display there is nothing to renew, so the setting goes out alone and the
// browse is left to the first expansion. Browsing at once would make that expansion ask a second
// time.
TEST_F(NetworkNodesTest, TheSettingOfARootNeverExpandedBrowsesOnceWhenItIs) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.network, nullptr);
    ClearRequests();
    const HSCOPEITEM rootItem = live.network->GetScopeItem();
    ASSERT_EQ(live.view().RunScopeCommand(rootItem, CNetworkRootNode::kAllDomainsCommand), S_OK);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"setting true"}));
    EXPECT_EQ(live.network->GetNetworkSetting(), 1u);
    EXPECT_NE(live.ScopeImage(*live.network), kBusy);
    ASSERT_EQ(live.console.host.Expand(rootItem), S_OK);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"setting true", "browse 0"}));
}

TEST_F(NetworkNodesTest, DroppedComputersTakeTheirManagedFlagFromTheServer) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    live.ExpandRoot();
    ASSERT_NE(live.OpenCorp({Listed(10, 20, L"PC1", false, L"0"), Listed(10, 21, L"PC2", false, L"0"), EndOf(10)}),
              nullptr);
    // Both computers must be past their busy image, or the icon check in the loop could not see
    // the kind.
    live.Deliver({InfoOf(20, 20000, L""), InfoOf(21, 20000, L"")});
    // Items are keyed by computer id under the parent's id. PC1 comes back managed although it was
    // listed as unmanaged, while PC2 keeps its flag and shows that the answer is applied item by
    // item.
    const std::string listing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"ParentID\">10</Config>"
        "<Config Name=\"20\">Network<Config Name=\"NodeInfoTagName\">PC1</Config>"
        "<Config Name=\"Managed\">1</Config></Config>"
        "<Config Name=\"21\">Network<Config Name=\"NodeInfoTagName\">PC2</Config>"
        "<Config Name=\"Managed\">0</Config></Config></Config>";
    struct Case {
        int code;
        bool pc1Managed;
    };
    // The failing code comes first on purpose: the same tree is sent with it, yet PC1 must stay
    // unmanaged. In the reverse order PC1 would already be managed, and the failing case could no
    // longer show that its tree is ignored.
    for (const Case& c : {Case{7, false}, Case{0, true}}) {
        SCOPED_TRACE(c.code);
        {
            std::lock_guard<std::mutex> lock(mutex);
            syncTree = listing;
            syncCode = c.code;
        }
        ClearRequests();
        live.console.services.boxes.clear();
        live.network->RefreshManagedFlags();
        // Only CORP lists computers; HOME has none to ask for.
        EXPECT_EQ(Requests(), (std::vector<std::string>{"sync 10"}));
        EXPECT_EQ(live.Entry(20)->IsManaged(), c.pc1Managed);
        EXPECT_FALSE(live.Entry(21)->IsManaged());
        const int32_t kind = c.pc1Managed ? CNetworkNode::kManagedIconKind : CNetworkNode::kComputerIconKind;
        // The icon follows the flag at once, without a new information record.
        EXPECT_EQ(live.ScopeImage(*live.Entry(20)), ImageOf(kind, 0));
    }
}

// Unlike the tests that use Deliver, this one takes the whole way: the server's tree is polled,
// decoded and routed to the node its ParentID names. The results therefore arrive only while
// messages are pumped.
TEST_F(NetworkNodesTest, AListingThroughTheChannelReachesTheEntryItAnswers) {
    Console live(*this);
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.network, nullptr);
    ASSERT_TRUE(
        live.console.services.PumpUntil([&] { return live.console.root().GetAsyncConnection()->IsInitialised(); }));
    ASSERT_EQ(live.console.host.Expand(live.network->GetScopeItem()), S_OK);
    // The server's form: one tree naming the browsed entry, its items keyed
    // by the children's ids.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"Tree0\">";
    auto item = [](uint32_t id, const std::string& name, bool container) {
        return "<Config Name=\"" + std::to_string(id) + "\">Network<Config Name=\"NodeInfoTagName\">" + name +
               "</Config><Config Name=\"NodeHasChildren\">" + (container ? "True" : "False") +
               "</Config><Config Name=\"DataType\">1</Config><Config Name=\"Managed\">0</Config></Config>";
    };
    {
        // The block releases the lock before the wait below. Held any longer, it would keep
        // AsyncReply from handing out the queued tree, and the entry would never come.
        std::lock_guard<std::mutex> lock(mutex);
        asyncReplies.push_back(head + "<Config Name=\"ParentID\">0</Config>" + item(10, "CORP", true) +
                               "</Config></Config>");
    }
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Entry(10) != nullptr; }));
    CNetworkNode* corp = live.Entry(10);
    EXPECT_FALSE(corp->IsLeaf());
    EXPECT_NE(live.ScopeImage(*live.network), kBusy);
    live.console.host.Expand(corp->GetScopeItem());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The computer and the end marker travel in one tree, so waiting for entry 20 is enough to
        // have the whole answer on its way through the console.
        asyncReplies.push_back(head + "<Config Name=\"ParentID\">10</Config>" + item(20, "PC1", false) +
                               item(0, "NoMoreItemsAvail", false) + "</Config></Config>");
    }
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Entry(20) != nullptr; }));
    EXPECT_EQ(live.Names(corp->GetScopeItem()), (std::vector<std::wstring>{L"PC1"}));
    EXPECT_NE(live.ScopeImage(*corp), kBusy);
    EXPECT_EQ(live.console.root().GetClientManager().Find(0), static_cast<CIDNode*>(live.network));
}

}  // namespace
