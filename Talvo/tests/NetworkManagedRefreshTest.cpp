// The network view follows the changes of the managed tree, against a
// server of the test: after a computer or group is deleted (one or several),
// a computer inserted, or the server's insertion and removal changes
// arrive, the browsed entries read their managed flags again; after a
// refused request they do not, and a console that never browsed the network
// asks nothing. The walk over the entries survives browse records that
// arrive while one of its calls is on the stack.

#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "CRootGroupNode.h"
#include "BrowseRecords.h"
#include "GroupFaultConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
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
constexpr uint32_t kLab = 11;
constexpr uint32_t kPc1 = 20;
constexpr uint32_t kPc2 = 21;
constexpr uint32_t kPc3 = 22;
constexpr uint32_t kPc4 = 40;
constexpr uint32_t kNone = 0xFFFFFFFF;

// The number inside the first element of that name in a request.
uint32_t FirstNumber(const std::string& request, const std::string& name) {
    const std::string open = "<" + name + ">";
    const size_t at = request.find(open);
    if (at == std::string::npos) return kNone;
    const size_t begin = at + open.size();
    return static_cast<uint32_t>(std::stoul(request.substr(begin, request.find('<', begin) - begin)));
}

// A change of the managed tree: kind 5 (inserted below the parent, with the
// node's type word) or kind 6 and 7 (removed from the parent, deleted).
CAsyncChangeRecord TreeChange(int32_t kind, uint32_t id, uint32_t parent, const wchar_t* type = L"Computer",
                              const std::wstring& name = L"omega") {
    CAsyncChangeRecord change;
    change.kind = kind;
    change.nodeId = id;
    change.secondId = parent;
    change.text = name;
    change.data.SetString(type);
    change.data.SetChild(L"NodeInfoTagName", name);
    return change;
}

// The console's services with a hook that runs inside a message box (on
// the user-interface thread, where a box's own event loop hands over the
// changes that arrived meanwhile).
class BoxHookServices : public IConsoleServices {
public:
    explicit BoxHookServices(TestServices& inner) : m_inner(inner), m_previous(GetConsoleServices()) {
        SetConsoleServices(this);
    }
    ~BoxHookServices() override { SetConsoleServices(m_previous); }
    BoxHookServices(const BoxHookServices&) = delete;
    BoxHookServices& operator=(const BoxHookServices&) = delete;

    int MessageBox(intptr_t owner, const std::wstring& text, const std::wstring& caption, unsigned flags) override {
        const int answer = m_inner.MessageBox(owner, text, caption, flags);
        if (hook) {
            auto once = std::move(hook);
            hook = nullptr;
            once();
        }
        return answer;
    }
    void PostToUiThread(std::function<void()> task) override { m_inner.PostToUiThread(std::move(task)); }
    bool RunLoginDialog(CStaticNode& root, std::wstring& server, std::wstring& login, std::wstring& password,
                        bool& changed) override {
        return m_inner.RunLoginDialog(root, server, login, password, changed);
    }

    std::function<void()> hook;

private:
    TestServices& m_inner;
    IConsoleServices* m_previous;
};

// A console logged in to the test's server: the root group holds group
// Berlin and computer alpha; the network holds domain CORP (PC1, PC2 and
// the managed PC3) and domain LAB (PC4). The server's listing of a domain
// marks the computers set as managed there.
class NetworkWorld {
public:
    struct Answers {
        uint32_t deleteCode = 0;
        uint32_t insertCode = 0;
    };

    NetworkWorld() {
        LoadTestCatalogue();
        FaultServer& server = fault.server;
        server.On("GetNodesPermissions", "<GetNodesPermissionsResponse><cCurUserPermissions>All"
                                         "</cCurUserPermissions></GetNodesPermissionsResponse>");
        server.On("GetNodesSoftwareInfo", "<CSoftwareInfoResponse><return><mpcSoftwareNodesUnion>3"
                                          "</mpcSoftwareNodesUnion><ulError>0</ulError></return>"
                                          "</CSoftwareInfoResponse>");
        server.On("GetGroupNodeChildren", [](const std::string& request) {
            // Berlin has no children of its own.
            const std::string items =
                FirstNumber(request, "ulID") == kBerlin
                    ? std::string()
                    : GroupChildItem(kBerlin, "Group", "Berlin") + GroupChildItem(kAlpha, "Computer", "alpha");
            return "<GetGroupNodeChildrenResponse><cSoapArray>" +
                   FaultServer::Base64("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" + items + "</Config>") +
                   "</cSoapArray></GetGroupNodeChildrenResponse>";
        });
        server.On("GetNetworkNodeChildrenAsync", "<GetNetworkNodeChildrenAsyncResponse><ulErrorCode>0</ulErrorCode>"
                                                 "</GetNetworkNodeChildrenAsyncResponse>");
        server.On("GetNetworkNodeChildrenSyncDime", [this](const std::string& request) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const uint32_t asked = FirstNumber(request, "ulID");
            m_listings.push_back(asked);
            const auto code = m_listingCodes.find(asked);
            if (code != m_listingCodes.end() && code->second != 0)
                return "<CBinaryRet><mulError>" + std::to_string(code->second) + "</mulError></CBinaryRet>";
            std::string tree = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"ParentID\">" +
                               std::to_string(asked) + "</Config>";
            const std::vector<uint32_t> corp{kPc1, kPc2, kPc3};
            const std::vector<uint32_t> lab{kPc4};
            for (uint32_t id : asked == kCorp ? corp : asked == kLab ? lab : std::vector<uint32_t>{}) {
                tree += "<Config Name=\"" + std::to_string(id) + "\">Network<Config Name=\"NodeInfoTagName\">pc" +
                        std::to_string(id) + "</Config><Config Name=\"Managed\">" +
                        (m_managed.count(id) > 0 ? "1" : "0") + "</Config></Config>";
            }
            tree += "</Config>";
            return "<CBinaryRet><mcData>" + FaultServer::Base64(tree) + "</mcData><mulError>0</mulError></CBinaryRet>";
        });
        const auto errorCode = [this](const char* element) {
            return [this, element](const std::string&) {
                std::lock_guard<std::mutex> lock(m_mutex);
                return std::string("<") + element + "><ulErrorCode>" + std::to_string(m_answers.deleteCode) +
                       "</ulErrorCode></" + element + ">";
            };
        };
        server.On("DeleteNode", errorCode("DeleteNodeResponse"));
        server.On("DeleteNodes", errorCode("DeleteNodesResponse"));
        server.On("InsertComputerNode", [this](const std::string&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            return "<CSoapNodeIDAndError><ulNewNodeID>600</ulNewNodeID><ulErrorCode>" +
                   std::to_string(m_answers.insertCode) + "</ulErrorCode></CSoapNodeIDAndError>";
        });
    }

    // Logs in and expands the root group; with browse, the network too.
    bool Start(bool browse) {
        if (!fault.Connect()) return false;
        rootGroup = fault.console->root().GetRootGroupNode();
        network = fault.console->root().GetNetworkRootNode();
        if (!rootGroup || !network || host().Expand(rootGroup->GetScopeItem()) != S_OK) return false;
        berlin = NodeOf<CGroupNode>(host().FindChild(rootGroup->GetScopeItem(), L"Berlin"));
        alpha = NodeOf<CComputerNode>(host().FindChild(rootGroup->GetScopeItem(), L"alpha"));
        if (!berlin || !alpha) return false;
        if (browse) {
            if (host().Expand(network->GetScopeItem()) != S_OK) return false;
            Deliver({Listed(0, kCorp, L"CORP", true), Listed(0, kLab, L"LAB", true)});
            corp = Entry(kCorp);
            lab = Entry(kLab);
            if (!corp || !lab || host().Expand(corp->GetScopeItem()) != S_OK ||
                host().Expand(lab->GetScopeItem()) != S_OK)
                return false;
            Deliver({Listed(kCorp, kPc1, L"PC1", false, L"0"), Listed(kCorp, kPc2, L"PC2", false, L"0"),
                     Listed(kCorp, kPc3, L"PC3", false, L"1"), Listed(kCorp, 0, L"NoMoreItemsAvail", false, L"0"),
                     Listed(kLab, kPc4, L"PC4", false, L"0"), ComputerInfo(kPc1), ComputerInfo(kPc2),
                     ComputerInfo(kPc3), ComputerInfo(kPc4)});
            if (!Entry(kPc1) || !Entry(kPc3) || !Entry(kPc3)->IsManaged() || !Entry(kPc4)) return false;
        }
        Clear();
        return true;
    }

    CHeadlessHost& host() { return fault.console->host; }
    CHeadlessView& view() { return fault.console->host.View(0); }
    void Deliver(const std::vector<CAsyncChangeRecord>& changes) { fault.console->root().DeliverChanges(changes); }
    CNetworkNode* Entry(uint32_t id) {
        return dynamic_cast<CNetworkNode*>(fault.console->root().GetClientManager().Find(id));
    }
    template <class Node>
    Node* NodeOf(HSCOPEITEM item) {
        const CHeadlessHost::ScopeItem* scope = item ? host().Item(item) : nullptr;
        return scope ? dynamic_cast<Node*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
    }
    void SetManagedOnServer(std::set<uint32_t> ids) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_managed = std::move(ids);
    }
    // The code the server answers the listing of that entry with.
    void SetListingCode(uint32_t entryId, uint32_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listingCodes[entryId] = code;
    }
    void Answer(const Answers& next) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers = next;
    }
    std::vector<uint32_t> Listings() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_listings;
    }
    // Whether any listing was asked for, from the server's own record of
    // the requests.
    bool AnyListingReceived() {
        for (const std::string& operation : fault.server.Received())
            if (operation == "GetNetworkNodeChildrenSyncDime") return true;
        return false;
    }
    void Clear() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_listings.clear();
        }
        fault.console->services.boxes.clear();
    }

    GroupFaultConsole fault;

    CRootGroupNode* rootGroup = nullptr;
    CNetworkRootNode* network = nullptr;
    CGroupNode* berlin = nullptr;
    CComputerNode* alpha = nullptr;
    CNetworkNode* corp = nullptr;
    CNetworkNode* lab = nullptr;

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_listings;
    std::map<uint32_t, uint32_t> m_listingCodes;
    std::set<uint32_t> m_managed{kPc3};
    Answers m_answers;
};

struct PlaceCase {
    const char* name;
    NetworkWorld::Answers answers;
    std::function<void(NetworkWorld&)> act;
    bool refreshed;
};

TEST(NetworkManagedRefreshTest, EveryChangeOfTheManagedTreeReadsTheMarksAgainAndNoFailureDoes) {
    const auto deleteAlpha = [](NetworkWorld& w) { EXPECT_EQ(w.alpha->OnDelete(&w.view()), S_OK); };
    const auto deleteBerlin = [](NetworkWorld& w) { w.berlin->OnDelete(&w.view()); };
    const auto deleteBoth = [](NetworkWorld& w) { w.rootGroup->OnDeleteMulti(&w.view(), {w.alpha, w.berlin}); };
    const auto insertComputer = [](NetworkWorld& w) {
        console::GroupNodeDialogs dialogs;
        dialogs.newComputer = [](std::wstring& name, std::wstring& hostName) {
            name = L"omega";
            hostName = L"OMEGA.TEST";
            return true;
        };
        CGroupNode::SetDialogs(dialogs);
        EXPECT_EQ(w.view().RunScopeCommand(w.rootGroup->GetScopeItem(), 157), S_OK);
        CGroupNode::SetDialogs({});
    };
    const PlaceCase cases[] = {
        {"a computer deleted", {}, deleteAlpha, true},
        {"a computer's deletion refused", {7, 0}, deleteAlpha, false},
        {"a group deleted", {}, deleteBerlin, true},
        {"a group's deletion refused", {7, 0}, deleteBerlin, false},
        {"a selection deleted", {}, deleteBoth, true},
        {"a selection's deletion refused", {7, 0}, deleteBoth, false},
        {"a computer inserted (157)", {}, insertComputer, true},
        {"a computer's insertion refused", {0, 1208}, insertComputer, false},
        {"a computer comes into the shown group",
         {},
         [](NetworkWorld& w) { w.Deliver({TreeChange(5, 600, 0)}); },
         true},
        {"a pull computer comes into a group never expanded",
         {},
         [](NetworkWorld& w) { w.Deliver({TreeChange(5, 601, kBerlin, L"ComputerPull")}); },
         true},
        {"a group comes in",
         {},
         [](NetworkWorld& w) { w.Deliver({TreeChange(5, 602, 0, L"Group", L"Paris")}); },
         false},
        {"a computer leaves its group", {}, [](NetworkWorld& w) { w.Deliver({TreeChange(6, kAlpha, 0)}); }, true},
        {"a group leaves its parent",
         {},
         [](NetworkWorld& w) { w.Deliver({TreeChange(6, kBerlin, 0, L"Group")}); },
         true},
        {"a removal from a group it is not in",
         {},
         [](NetworkWorld& w) { w.Deliver({TreeChange(6, kAlpha, kBerlin)}); },
         false},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = std::make_unique<NetworkWorld>();
        ASSERT_TRUE(world->Start(true));
        world->fault.console->services.answer = IDYES;
        world->Answer(c.answers);
        // The server manages PC1 now (it came in through another console).
        world->SetManagedOnServer({kPc1, kPc3});
        c.act(*world);
        if (c.refreshed) {
            EXPECT_EQ(world->Listings(), (std::vector<uint32_t>{kCorp, kLab})) << "each domain's listing, once";
            EXPECT_TRUE(world->Entry(kPc1)->IsManaged());
        } else {
            EXPECT_TRUE(world->Listings().empty());
            EXPECT_FALSE(world->Entry(kPc1)->IsManaged());
        }
        EXPECT_TRUE(world->Entry(kPc3)->IsManaged());
        EXPECT_FALSE(world->Entry(kPc4)->IsManaged());
    }
}

TEST(NetworkManagedRefreshTest, AConsoleThatNeverBrowsedTheNetworkAsksNothing) {
    NetworkWorld world;
    ASSERT_TRUE(world.Start(false));
    world.fault.console->services.answer = IDYES;
    EXPECT_EQ(world.alpha->OnDelete(&world.view()), S_OK);
    world.Deliver({TreeChange(5, 600, 0), TreeChange(6, kAlpha, 0)});
    EXPECT_TRUE(world.network->Children().empty());
    EXPECT_FALSE(world.AnyListingReceived());
    ASSERT_EQ(world.fault.console->services.boxes.size(), 1u) << "the question alone";
    EXPECT_EQ(world.fault.console->services.boxes[0].text, FormatText(7026));
}

TEST(NetworkManagedRefreshTest, AComputerDeletedByAnotherConsoleCanBeDraggedAgain) {
    NetworkWorld world;
    ASSERT_TRUE(world.Start(true));
    const auto cutOf = [&world](const std::wstring& name) {
        EXPECT_EQ(world.view().SelectScope(world.corp->GetScopeItem()), S_OK);
        const int row = world.view().FindResult(name);
        EXPECT_GE(row, 0);
        EXPECT_EQ(world.view().SelectResults({static_cast<size_t>(row)}), S_OK);
        return world.view().VerbStates(MMC_VERB_CUT);
    };
    EXPECT_EQ(cutOf(L"PC3") & ENABLED, 0) << "managed: not offered";

    // Another console deleted the computer PC3 stood for: the server
    // deletes it and removes it from its group.
    world.SetManagedOnServer({});
    world.Deliver({TreeChange(7, kAlpha, 0), TreeChange(6, kAlpha, 0)});
    EXPECT_EQ(world.host().FindChild(world.rootGroup->GetScopeItem(), L"alpha"), 0u);
    EXPECT_EQ(world.Listings(), (std::vector<uint32_t>{kCorp, kLab}));
    EXPECT_FALSE(world.Entry(kPc3)->IsManaged());
    const int cut = cutOf(L"PC3");
    EXPECT_NE(cut & ENABLED, 0);
    EXPECT_EQ(cut & HIDDEN, 0);
    EXPECT_TRUE(world.fault.console->services.boxes.empty());
}

// A box inside the walk (the server refuses CORP's listing) runs while new
// entries are listed below the root and below CORP: the walk goes on over
// what is there after the box, reads LAB's listing, and leaves the new
// entries with the marks of their own records.
TEST(NetworkManagedRefreshTest, EntriesListedWhileAListingCallRunsLeaveTheWalkIntact) {
    NetworkWorld world;
    ASSERT_TRUE(world.Start(true));
    world.SetListingCode(kCorp, 5);
    world.SetManagedOnServer({kPc3, kPc4});
    BoxHookServices services(world.fault.console->services);
    services.hook = [&world] {
        std::vector<CAsyncChangeRecord> records;
        // Enough to move both child lists to new storage.
        for (uint32_t i = 0; i < 40; ++i) {
            records.push_back(Listed(0, 200 + i, L"WG" + std::to_wstring(i), true));
            records.push_back(Listed(kCorp, 300 + i, L"NEW" + std::to_wstring(i), false, i == 0 ? L"1" : L"0"));
        }
        world.Deliver(records);
    };
    world.network->RefreshManagedFlags();
    EXPECT_FALSE(static_cast<bool>(services.hook)) << "the refusal was shown";
    ASSERT_EQ(world.fault.console->services.boxes.size(), 1u);
    EXPECT_EQ(world.Listings(), (std::vector<uint32_t>{kCorp, kLab}));
    EXPECT_TRUE(world.Entry(kPc4)->IsManaged()) << "LAB's listing after the box";
    EXPECT_FALSE(world.Entry(kPc1)->IsManaged()) << "the refused listing changes nothing";
    EXPECT_TRUE(world.Entry(kPc3)->IsManaged());
    EXPECT_EQ(world.network->Children().size(), 42u);
    EXPECT_EQ(world.corp->Children().size(), 43u);
    EXPECT_TRUE(world.Entry(300)->IsManaged());
    EXPECT_FALSE(world.Entry(301)->IsManaged());

    // The next walk takes the new entries in: CORP's listing now answers.
    world.SetListingCode(kCorp, 0);
    world.Clear();
    world.network->RefreshManagedFlags();
    EXPECT_EQ(world.Listings(), (std::vector<uint32_t>{kCorp, kLab}));
}

}  // namespace
