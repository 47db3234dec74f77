// The network view against the real server and a real browse master
// (testsupport/CTestBrowseMaster.h: workgroup KVBROWSE, server KVMASTER)
// inside the test's own network namespace (scripts/netns-run.sh): the
// workgroup and its computer come by the server's listings, the computer is
// offered for a drop until the server manages a computer of that name, and
// then, pasted into a group through the console's paste, shows as managed
// with neither Cut nor Copy and comes into the group by the server's change;
// once the group is deleted through the console it may be dragged again.

#include "CGroupNode.h"
#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "CRootGroupNode.h"
#include "CServerConnection.h"
#include "ConsoleHarness.h"
#include "TalvosFixture.h"

#include "CTestBrowseMaster.h"
#include "KvNetns.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

CNetworkNode* FindChild(const std::vector<std::unique_ptr<CNetworkNode>>& children, const std::wstring& name) {
    for (const auto& child : children)
        if (child->GetDisplayName() == name) return child.get();
    return nullptr;
}

class NetworkBrowseNetns : public ::testing::Test {
protected:
    // The master starts before the server, so that the server's browse
    // helper reads the same client configuration (HOME).
    static void SetUpTestSuite() {
        if (KvInsideTestNamespace()) s_master = new CTestBrowseMaster();
    }
    static void TearDownTestSuite() {
        delete s_master;
        s_master = nullptr;
    }
    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_master && s_master->Ready()) << "no interface with a broadcast address could be made";
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }

    // Browses the container again (refresh) until an entry of that name is
    // listed; the browse master's election takes a while.
    CNetworkNode* WaitForEntry(TestConsole& console, CNetworkNode& parent, const std::wstring& name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (std::chrono::steady_clock::now() < end) {
            if (!console.services.PumpUntil([&] { return !parent.IsBrowsing(); }, std::chrono::seconds(90)))
                return nullptr;
            if (CNetworkNode* found = FindChild(parent.Children(), name)) return found;
            std::this_thread::sleep_for(std::chrono::seconds(2));
            console.host.View(0).Refresh(parent.GetScopeItem());
        }
        return nullptr;
    }

    static inline CTestBrowseMaster* s_master = nullptr;
    TalvosFixture& server = TalvosFixture::Get();
};

TEST_F(NetworkBrowseNetns, TheMastersComputerIsOfferedUntilTheServerManagesIt) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CNetworkRootNode* network = console.root().GetNetworkRootNode();
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(console.host.Expand(network->GetScopeItem()), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return !network->Children().empty(); }));
    CNetworkNode* provider = network->Children()[0].get();
    ASSERT_EQ(console.host.Expand(provider->GetScopeItem()), S_OK);

    CNetworkNode* workgroup = WaitForEntry(console, *provider, Utf8ToWide(CTestBrowseMaster::kWorkgroup));
    ASSERT_NE(workgroup, nullptr) << "the server never listed the workgroup; nmbd's log:\n" << s_master->NmbdLog();
    EXPECT_FALSE(workgroup->IsLeaf());
    ASSERT_EQ(console.host.Expand(workgroup->GetScopeItem()), S_OK);
    CNetworkNode* computer = WaitForEntry(console, *workgroup, Utf8ToWide(CTestBrowseMaster::kServer));
    ASSERT_NE(computer, nullptr) << "the server never listed the master; nmbd's log:\n" << s_master->NmbdLog();
    EXPECT_TRUE(computer->IsLeaf());
    EXPECT_FALSE(computer->IsManaged());

    // The server's information about the computer ends its wait.
    EXPECT_TRUE(console.services.PumpUntil([&] { return !computer->IsBrowsing(); }, std::chrono::seconds(120)));

    CHeadlessView& view = console.host.View(0);
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    EXPECT_NE(view.VerbStates(MMC_VERB_CUT) & ENABLED, 0);
    EXPECT_EQ(view.VerbStates(MMC_VERB_CUT) & HIDDEN, 0);

    // Cut from the workgroup's list and pasted into a group of its own, the
    // server manages it: its flag is read again at once, it can no longer
    // be dragged, and the computer comes into the group by the server's
    // change.
    CServerConnection& connection = *console.root().GetServerConnection();
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    ASSERT_EQ(console.host.Expand(rootGroup->GetScopeItem()), S_OK);
    const std::wstring groupName = L"Dropped " + std::to_wstring(::getpid());
    uint32_t groupId = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, groupName, groupId)) << WideToUtf8(connection.LastError());
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(console.services.PumpUntil([&] {
        groupItem = console.host.FindChild(rootGroup->GetScopeItem(), groupName);
        return groupItem != 0;
    }));
    ASSERT_EQ(console.host.Expand(groupItem), S_OK);

    const std::wstring computerName = computer->GetDisplayName();
    ASSERT_EQ(view.SelectScope(workgroup->GetScopeItem()), S_OK);
    const int row = view.FindResult(computerName);
    ASSERT_GE(row, 0);
    ASSERT_EQ(view.SelectResults({static_cast<size_t>(row)}), S_OK);
    EXPECT_NE(view.VerbStates(MMC_VERB_CUT) & ENABLED, 0);
    view.Cut();
    ASSERT_EQ(view.Paste(groupItem), S_OK) << WideToUtf8(connection.LastError());
    EXPECT_TRUE(console.services.boxes.empty());
    EXPECT_TRUE(computer->IsManaged());
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.host.FindChild(groupItem, computerName) != 0; }))
        << "the dropped computer never reached the group";
    auto* group =
        dynamic_cast<console::CGroupNode*>(reinterpret_cast<CBaseNodeItem*>(console.host.Item(groupItem)->cookie));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetChildren().size(), 1u);

    ASSERT_EQ(view.SelectScope(workgroup->GetScopeItem()), S_OK);
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    for (MMC_CONSOLE_VERB verb : {MMC_VERB_CUT, MMC_VERB_COPY}) {
        EXPECT_EQ(view.VerbStates(verb) & ENABLED, 0);
        EXPECT_NE(view.VerbStates(verb) & HIDDEN, 0);
    }

    // Dropped again, the server leaves it out: no failure, nothing new.
    std::vector<uint32_t> added;
    ASSERT_TRUE(connection.DragDropNetworkNodes(groupId, {computer->GetNodeId()}, added))
        << WideToUtf8(connection.LastError());
    EXPECT_EQ(added, (std::vector<uint32_t>{0xFFFFFFFF}));

    // A new listing says so as well.
    ASSERT_TRUE(console.services.PumpUntil([&] { return !workgroup->IsBrowsing(); }, std::chrono::seconds(90)));
    ASSERT_EQ(view.Refresh(workgroup->GetScopeItem()), S_OK);
    computer = WaitForEntry(console, *workgroup, Utf8ToWide(CTestBrowseMaster::kServer));
    ASSERT_NE(computer, nullptr);
    EXPECT_TRUE(computer->IsManaged());
    ASSERT_TRUE(console.services.PumpUntil([&] { return !computer->IsBrowsing(); }, std::chrono::seconds(120)));

    // The group deleted through the console takes the computer with it: the
    // browsed entry reads its flag again at once and may be dragged again.
    console.services.answer = IDYES;
    console.services.boxes.clear();
    ASSERT_EQ(group->OnDelete(&view), S_OK) << WideToUtf8(connection.LastError());
    EXPECT_FALSE(computer->IsManaged());
    ASSERT_TRUE(console.services.PumpUntil([&] {
        return console.host.FindChild(rootGroup->GetScopeItem(), groupName) == 0;
    })) << "the deleted group never left the tree";
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    EXPECT_NE(view.VerbStates(MMC_VERB_CUT) & ENABLED, 0);
    EXPECT_EQ(view.VerbStates(MMC_VERB_CUT) & HIDDEN, 0);
    ASSERT_EQ(console.services.boxes.size(), 1u) << "the question alone";
}

}  // namespace
