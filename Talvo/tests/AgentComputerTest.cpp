// The computer of the instance's agent in the console: its group lists it
// as connected, it expands into the agent's product, whose versions and
// live status the product views list; with the agent stopped the status
// view shows the last known status. The pending-operations view of a
// computer is offered only while the computer is busy.

#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CProductNode.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace {

using console::CComputerNode;
using console::CGroupNode;
using console::CProductNode;

constexpr long kDisabled = MF_GRAYED | MF_DISABLED;
constexpr long kPendingOpsView = 32885;

std::wstring T(uint32_t id) { return FormatText(id); }

TEST(ComputerPendingView, IsOfferedOnlyWhileTheComputerIsBusy) {
    LoadTestCatalogue();
    TestConsole console;
    struct Case {
        int32_t state;
        bool enabled;
    };
    const std::vector<Case> cases = {{19999, false}, {20000, false}, {20001, false}, {20002, false}, {20003, false},
                                     {20004, false}, {20005, false}, {20006, true},  {20007, true},  {20008, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CComputerNode computer(console.snapIn, 40, L"pc", L"PC.TEST", false, false);
        computer.SetNodeState(c.state, 0xFFFFFFFF);
        long flags = 0;
        computer.UpdateMenuState(kPendingOpsView, std::wstring(), flags);
        EXPECT_EQ((flags & kDisabled) == 0, c.enabled);
    }
}

// Stops the agent and waits for its end. The agent restarts itself after the
// server's first configuration push, under a new pid: the fixture finds it.
bool StopAgent(const TalvosFixture& server) {
    const pid_t pid = server.InstancePid("agent");
    if (pid <= 0 || ::kill(pid, SIGTERM) != 0) return false;
    for (int i = 0; i < 600; ++i) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A console logged in to the instance with the agent's computer found in
// its group and expanded.
struct AgentComputerLiveTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        CProductNode::SetViewMode(0);
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        agentId = server.AgentComputerId();
        ASSERT_NE(agentId, 0u) << "the agent did not register";
        console = std::make_unique<TestConsole>();
        ASSERT_EQ(console->Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
        ASSERT_TRUE(console->services.PumpUntil([&] { return console->root().GetAsyncConnection()->IsInitialised(); }));
        CRootGroupNode* root = console->root().GetRootGroupNode();
        ASSERT_NE(root, nullptr);
        // Down the server's path of the computer to the group that holds it.
        std::vector<uint32_t> path;
        ASSERT_TRUE(console->root().GetServerConnection()->GetNodePath(agentId, path));
        const std::set<uint32_t> onPath(path.begin(), path.end());
        CGroupNode* current = root;
        HSCOPEITEM currentItem = root->GetScopeItem();
        for (size_t depth = 0; depth <= path.size() && current && !computer; ++depth) {
            ASSERT_EQ(console->host.Expand(currentItem), S_OK);
            computer = current->FindChildComputer(agentId);
            if (computer) {
                group = current;
                groupItem = currentItem;
                break;
            }
            CGroupNode* next = nullptr;
            for (HSCOPEITEM child : console->host.Children(currentItem)) {
                auto* node = dynamic_cast<CGroupNode*>(NodeOf(child));
                if (node && onPath.count(node->GetNodeId()) != 0) {
                    next = node;
                    currentItem = child;
                    break;
                }
            }
            current = next;
        }
        ASSERT_NE(computer, nullptr) << "no group on the computer's path lists it";
        ASSERT_EQ(console->host.Expand(computer->GetScopeItem()), S_OK);
        console->services.boxes.clear();
    }
    void TearDown() override {
        console.reset();
        CProductNode::SetViewMode(0);
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
    }
    CBaseNodeItem* NodeOf(HSCOPEITEM item) {
        const CHeadlessHost::ScopeItem* scope = console->host.Item(item);
        return scope ? reinterpret_cast<CBaseNodeItem*>(scope->cookie) : nullptr;
    }
    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> titles;
        for (const auto& column : console->host.View(0).Columns()) titles.push_back(column.title);
        return titles;
    }
    // The row of the result list whose first cell is that text; empty when none.
    std::vector<std::wstring> RowOf(const std::wstring& first) {
        CHeadlessView& view = console->host.View(0);
        for (size_t i = 0; i < view.Results().size(); ++i) {
            if (view.ResultText(i, 0) != first) continue;
            std::vector<std::wstring> cells;
            for (size_t column = 0; column < view.Columns().size(); ++column)
                cells.push_back(view.ResultText(i, static_cast<int>(column)));
            return cells;
        }
        return {};
    }

    TalvosFixture& server = TalvosFixture::Get();
    std::unique_ptr<TestConsole> console;
    uint32_t agentId = 0;
    CGroupNode* group = nullptr;
    HSCOPEITEM groupItem = 0;
    CComputerNode* computer = nullptr;
};

TEST_F(AgentComputerLiveTest, ItsGroupListsItConnectedAndItsProductViewsListTheAgent) {
    CHeadlessView& view = console->host.View(0);
    // The group's member list: the computer, connected.
    CGroupNode::SetCurrentView(CGroupNode::kMembersView);
    ASSERT_EQ(view.SelectScope(groupItem), S_OK);
    const std::wstring name = computer->GetResultPaneColInfo(0);
    const std::vector<std::wstring> member = RowOf(name);
    ASSERT_GT(member.size(), 2u) << "the member list shows the computer";
    EXPECT_EQ(member[2], T(MSG_STATE_20000));

    // Connected and idle: no pending operations to look at.
    console->host.View(0).ScopeMenu(computer->GetScopeItem());
    long flags = 0;
    computer->UpdateMenuState(kPendingOpsView, std::wstring(), flags);
    EXPECT_NE(flags & kDisabled, 0);

    // Expanded, it holds the agent's product.
    CProductNode* agent = computer->FindProduct(CProductNode::kAgentProduct);
    ASSERT_NE(agent, nullptr);
    EXPECT_FALSE(agent->IsUnknown());
    // Named from the repository, which holds the agent's own package.
    EXPECT_EQ(agent->GetResultPaneColInfo(0), L"Orlani Dxr Agent");

    // The versions: the computer lists the product with its version, the
    // product node its modules with theirs.
    CProductNode::SetViewMode(0);
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{T(7451), T(7452)}));
    const std::vector<std::wstring> productRow = RowOf(agent->GetResultPaneColInfo(0));
    ASSERT_EQ(productRow.size(), 2u);
    EXPECT_FALSE(productRow[1].empty());
    EXPECT_NE(productRow[1], T(7498)) << "the agent reports its version";
    ASSERT_EQ(view.SelectScope(agent->GetScopeItem()), S_OK);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{T(7149), T(7150), T(7151)}));
    ASSERT_FALSE(view.Results().empty()) << "the agent's modules with their versions";
    EXPECT_FALSE(RowOf(L"agent").empty()) << "the agent program is one of the modules";
    for (size_t i = 0; i < view.Results().size(); ++i) EXPECT_FALSE(view.ResultText(i, 1).empty()) << "module " << i;

    // The live status while the agent runs.
    CProductNode::SetViewMode(1);
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    EXPECT_EQ(Titles(), (std::vector<std::wstring>{T(7451), T(7453), T(7510)}));
    EXPECT_FALSE(RowOf(agent->GetResultPaneColInfo(0)).empty());
    for (const RecordedBox& box : console->services.boxes) ADD_FAILURE() << WideToUtf8(box.text);
}

TEST_F(AgentComputerLiveTest, WithTheAgentStoppedTheStatusViewShowsTheLastKnownStatus) {
    CHeadlessView& view = console->host.View(0);
    CProductNode::SetViewMode(1);
    ASSERT_EQ(view.SelectScope(computer->GetScopeItem()), S_OK);
    ASSERT_EQ(Titles(), (std::vector<std::wstring>{T(7451), T(7453), T(7510)}));

    ASSERT_TRUE(StopAgent(server));
    // The server finds the agent gone when it asks the computer again.
    ASSERT_TRUE(console->root().GetServerConnection()->GetComputerInfoAsync(agentId, false));
    ASSERT_TRUE(console->services.PumpUntil(
        [&] {
            if (view.SelectScope(groupItem) != S_OK || view.SelectScope(computer->GetScopeItem()) != S_OK) return false;
            return Titles() == std::vector<std::wstring>{T(7451), T(7767), T(7768)};
        },
        std::chrono::seconds(60)))
        << "the status view did not turn to the last known status";
    EXPECT_FALSE(RowOf(computer->FindProduct(CProductNode::kAgentProduct)->GetResultPaneColInfo(0)).empty())
        << "the agent's product is still listed";
}

}  // namespace
