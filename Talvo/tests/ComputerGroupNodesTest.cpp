// Computer and group nodes against the real server: a group expands into
// its child groups and computers, the server's changes insert, remove and
// rename them, the menu entries and toolbar buttons follow the error level,
// the user's node permissions and the multi-selection, rename is kept only
// when the server took it, and the shared commands reach the server.

#include "CComputerGroupBase.h"
#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "MultiSelection.h"
#include "TalvosFixture.h"

#include "mmc/CHeadlessMenu.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using console::CComputerNode;
using console::CGroupNode;

const std::wstring kAdminPassword = L"console-test-secret";

// Names of this program's own nodes and accounts (tests of one program run
// in one process against one server; each test makes its own).
std::wstring Unique(const std::wstring& base) {
    // The counter is shared by all tests of the process and the process id keeps runs apart. In
    // process 812 the third call, made with "Branch", gives "Branch 812-3".
    static std::atomic<int> counter{0};
    return base + L" " + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
}

struct ComputerGroupNodesTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        // A fatal failure in SetUp makes the framework skip the test body, so no test goes on
        // without a server.
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override {
        // The dialogs and the current view are static and so shared by all nodes. They are reset
        // after each test because the installed functions capture that test's local variables by
        // reference and must not be called once it has ended, and because the next test expects to
        // start in the error states view.
        CComputerGroupBase::SetDialogs({});
        CGroupNode::SetDialogs({});
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
    }
    // A reference to the one shared server. Nodes a test creates there outlive the test, which is
    // why the tests delete their groups at the end.
    TalvosFixture& server = TalvosFixture::Get();
};

// A logged-in console with the root group expanded.
struct LiveConsole {
    // A failed login leaves `connected` false and `rootGroup` null, and a test has to check them
    // before it uses the console. The root group is expanded right here, so what the server holds
    // now is loaded at once, while nodes made later come in as changes of the server.
    explicit LiveConsole(const std::wstring& login = L"Administrator", const std::wstring& password = kAdminPassword) {
        connected = console.Connect(login, password) == S_OK;
        if (!connected) return;
        rootGroup = console.root().GetRootGroupNode();
        if (rootGroup) console.host.Expand(rootGroup->GetScopeItem());
    }
    // Dereferences the connection without a check, so it may be called only after a successful
    // login.
    CServerConnection& connection() { return *console.root().GetServerConnection(); }
    // The node behind a scope item.
    template <class Node>
    Node* NodeOf(HSCOPEITEM item) {
        const CHeadlessHost::ScopeItem* scope = console.host.Item(item);
        // The cookie holds the address of the node's CBaseNodeItem part, so it is cast back to
        // exactly that type first, and dynamic_cast then checks the real class. A missing item or
        // a node of another class gives null; a direct cast to Node would hide a wrong class.
        return scope ? dynamic_cast<Node*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
    }
    // Gives 0 when the parent has no child of that name; the waiting conditions in the tests are
    // built on this.
    HSCOPEITEM Find(HSCOPEITEM parent, const std::wstring& name) { return console.host.FindChild(parent, name); }
    std::vector<std::wstring> ChildNames(HSCOPEITEM parent) {
        std::vector<std::wstring> names;
        for (HSCOPEITEM child : console.host.Children(parent)) names.push_back(console.host.DisplayName(child));
        // Sorting makes the comparison independent of the order in which the children came in.
        // Capitals sort before small letters here, so "Sub Branch ..." stands before "alpha" and
        // "beta".
        std::sort(names.begin(), names.end());
        return names;
    }
    bool WaitAsync() {
        // Runs the message loop until the asynchronous connection is up, or gives false when the
        // time runs out. The server's changes reach the tree while messages are pumped, so tests
        // that depend on them wait for this first.
        return console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); });
    }

    TestConsole console;
    bool connected = false;
    // Points to a node that belongs to the console's tree; it must not be used after `console` is
    // gone.
    CRootGroupNode* rootGroup = nullptr;
};

// A group below the root group with a subgroup and two computers.
struct SampleTree {
    // Ids the server assigned. They stay 0 until the matching insertion has succeeded, and 0 is
    // also the id of the root group.
    uint32_t group = 0, subgroup = 0, first = 0, second = 0;
    std::wstring groupName, subgroupName;
};

::testing::AssertionResult MakeTree(CServerConnection& connection, SampleTree& tree) {
    // Only the group names are unique. The computers are "alpha" and "beta" in each sample tree,
    // so they have to be looked up below their own group and not by name alone.
    tree.groupName = Unique(L"Branch");
    tree.subgroupName = L"Sub " + tree.groupName;
    // The group comes first because its id is the parent of the other three. The chain stops at
    // the first insertion that fails and the error reported is that of this call; what was made
    // before it stays on the server.
    if (!connection.InsertGroupNode(0, tree.groupName, tree.group) ||
        !connection.InsertGroupNode(tree.group, tree.subgroupName, tree.subgroup) ||
        !connection.InsertComputerNode(tree.group, L"alpha", L"ALPHA.EXAMPLE.TEST", tree.first) ||
        !connection.InsertComputerNode(tree.group, L"beta", L"BETA.EXAMPLE.TEST", tree.second))
        return ::testing::AssertionFailure() << WideToUtf8(connection.LastError());
    return ::testing::AssertionSuccess();
}

// Makes the sample tree on the server, waits until its group reaches the
// expanded root group and expands it; `groupItem` is the group's scope item.
::testing::AssertionResult ExpandSampleGroup(LiveConsole& live, SampleTree& tree, HSCOPEITEM& groupItem) {
    if (!live.connected || !live.rootGroup) return ::testing::AssertionFailure() << "not logged in";
    // The asynchronous connection has to be up before the tree is made, since the new group
    // reaches the already expanded root group as a change of the server.
    if (!live.WaitAsync()) return ::testing::AssertionFailure() << "no asynchronous connection";
    if (auto made = MakeTree(live.connection(), tree); !made) return made;
    const HSCOPEITEM rootItem = live.rootGroup->GetScopeItem();
    if (!live.console.services.PumpUntil([&] { return live.Find(rootItem, tree.groupName) != 0; }))
        return ::testing::AssertionFailure() << "the new group did not reach the root group";
    groupItem = live.Find(rootItem, tree.groupName);
    // All four nodes exist on the server by now, so expanding loads the subgroup and both
    // computers at once. Changes announcing them may still be waiting behind the group's own,
    // which is why some tests wait for a further insertion before they remove anything.
    if (live.console.host.Expand(groupItem) != S_OK) return ::testing::AssertionFailure() << "the group did not expand";
    return ::testing::AssertionSuccess();
}

std::vector<long> CommandIds(const CHeadlessMenu& menu) {
    std::vector<long> ids;
    for (const auto& entry : menu.Entries()) ids.push_back(entry.commandId);
    return ids;
}

// Points into the menu that was passed in, so the menu must live as long as the entry is read.
// With a temporary menu the result may only be compared with null within the same statement.
const CHeadlessMenu::Entry* EntryOf(const CHeadlessMenu& menu, long id) {
    for (const auto& entry : menu.Entries())
        if (entry.commandId == id) return &entry;
    return nullptr;
}

TEST_F(ComputerGroupNodesTest, AGroupExpandsIntoItsChildGroupsAndComputers) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.rootGroup, nullptr);
    SampleTree tree;
    ASSERT_TRUE(MakeTree(live.connection(), tree));

    // The group was made after the root group was expanded: the server's
    // change brings it in.
    ASSERT_TRUE(live.WaitAsync());
    const HSCOPEITEM rootItem = live.rootGroup->GetScopeItem();
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(rootItem, tree.groupName) != 0; }));
    const HSCOPEITEM groupItem = live.Find(rootItem, tree.groupName);
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNodeId(), tree.group);
    EXPECT_EQ(group->GetMenuID(), 152);
    EXPECT_EQ(group->GetToolbarInfo(), std::vector<int>{453});
    EXPECT_EQ(live.rootGroup->GetToolbarInfo(), std::vector<int>{510});
    const int32_t groupImages = CNodeIconHelper::FirstImageOfKind(4);
    // An icon depends on the node's state as well as on its kind, so the check is for the block of
    // the kind, from its first image up to but not including first plus kImagesPerKind, and not
    // for one fixed image.
    EXPECT_GE(live.console.host.Item(groupItem)->image, groupImages);
    EXPECT_LT(live.console.host.Item(groupItem)->image, groupImages + CNodeIconHelper::kImagesPerKind);

    ASSERT_EQ(live.console.host.Expand(groupItem), S_OK);
    EXPECT_EQ(live.ChildNames(groupItem), (std::vector<std::wstring>{tree.subgroupName, L"alpha", L"beta"}));
    CComputerNode* alpha = live.NodeOf<CComputerNode>(live.Find(groupItem, L"alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetNodeId(), tree.first);
    EXPECT_EQ(alpha->GetMenuID(), 161);
    EXPECT_EQ(alpha->GetToolbarInfo(), std::vector<int>{452});
    // The parent id is signed while node ids are unsigned, hence the cast. The group below reports
    // 0 because it sits directly under the root group.
    EXPECT_EQ(alpha->GetParentGroupId(), static_cast<int32_t>(tree.group));
    EXPECT_EQ(group->GetParentGroupId(), 0);
    EXPECT_EQ(alpha->GetResultPaneColInfo(0), L"alpha");
    EXPECT_EQ(alpha->GetResultPaneColInfo(3), L"ALPHA.EXAMPLE.TEST");
    const int32_t computerImages = CNodeIconHelper::FirstImageOfKind(3);
    const int32_t image = live.console.host.Item(live.Find(groupItem, L"alpha"))->image;
    EXPECT_GE(image, computerImages);
    EXPECT_LT(image, computerImages + CNodeIconHelper::kImagesPerKind);
    EXPECT_EQ(live.console.host.Item(live.Find(groupItem, L"alpha"))->cChildren, 0) << "a new computer has no products";
    CGroupNode* subgroup = live.NodeOf<CGroupNode>(live.Find(groupItem, tree.subgroupName));
    ASSERT_NE(subgroup, nullptr);
    EXPECT_EQ(subgroup->GetGroupKind(), 1);

    // Every node of the tree is registered under its id.
    CClientManager& registry = live.console.root().GetClientManager();
    // The registry must lead to the same objects as the scope tree. Changes of the server name
    // nodes by id, so a different object here would mean that the visible node is not the one
    // being updated.
    EXPECT_EQ(registry.FindReal(tree.first), alpha);
    EXPECT_EQ(registry.FindReal(tree.group), group);

    // An empty group gives up its expander once it was opened.
    ASSERT_EQ(live.console.host.Expand(subgroup->GetScopeItem()), S_OK);
    EXPECT_TRUE(live.console.host.Children(subgroup->GetScopeItem()).empty());
    EXPECT_EQ(live.console.host.Item(subgroup->GetScopeItem())->cChildren, 0);

    // Selected in the member view, the group lists its children with the
    // computer columns.
    CHeadlessView& view = live.console.host.View(0);
    // The view has to be chosen before the group is selected, because the columns and rows are
    // filled on selection.
    CGroupNode::SetCurrentView(CGroupNode::kMembersView);
    ASSERT_EQ(view.SelectScope(groupItem), S_OK);
    ASSERT_EQ(view.Columns().size(), 7u);
    EXPECT_EQ(view.Columns()[0].title, FormatText(7023));
    EXPECT_EQ(view.Columns()[3].title, FormatText(7563));
    ASSERT_EQ(view.Results().size(), 3u);
    const int row = view.FindResult(L"beta");
    // A negative row means not found, so this check must come before the cast to size_t, which
    // would turn -1 into a huge index.
    ASSERT_GE(row, 0);
    EXPECT_EQ(view.ResultText(static_cast<size_t>(row), 3), L"BETA.EXAMPLE.TEST");
    // The text after << is evaluated only when the check fails, that is when there is a box, so
    // front() is not reached on an empty list. The other tests use the same form.
    EXPECT_TRUE(live.console.services.boxes.empty()) << WideToUtf8(live.console.services.boxes.front().text);

    // Deleting the group takes its subgroup and computers along, so one call clears the whole
    // sample tree from the shared server.
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, TheRootGroupExpandsIntoTheGroupsTheServerHolds) {
    SampleTree tree;
    {
        // The first console is closed before the second one logs in. The tree is therefore on the
        // server when `live` expands its root group, and since this test pumps no messages itself,
        // finding the group shows that expanding loaded it.
        LiveConsole admin;
        ASSERT_TRUE(admin.connected);
        ASSERT_TRUE(MakeTree(admin.connection(), tree));
    }
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.rootGroup, nullptr);
    EXPECT_EQ(live.rootGroup->GetNodeId(), 0u);
    const HSCOPEITEM groupItem = live.Find(live.rootGroup->GetScopeItem(), tree.groupName);
    ASSERT_NE(groupItem, 0u) << "loaded on expanding, not from a change";
    // A flag for the expander and not a count: the group holds three children and still reports 1.
    EXPECT_EQ(live.console.host.Item(groupItem)->cChildren, 1);
    EXPECT_EQ(live.NodeOf<CGroupNode>(groupItem)->GetParentGroupId(), 0);
    EXPECT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, TheServersChangesInsertRemoveAndRenameChildren) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    // The subgroup, "alpha" and "beta"; the later counts in this test start from these three.
    ASSERT_EQ(live.console.host.Children(groupItem).size(), 3u);

    // Inserted below the expanded group: a new child.
    uint32_t gamma = 0;
    ASSERT_TRUE(live.connection().InsertComputerNode(tree.group, L"gamma", L"gamma.example.test", gamma));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"gamma") != 0; }));
    EXPECT_EQ(live.NodeOf<CComputerNode>(live.Find(groupItem, L"gamma"))->GetNodeId(), gamma);

    // Inserted below a group never expanded: it only announces children.
    CGroupNode* subgroup = live.NodeOf<CGroupNode>(live.Find(groupItem, tree.subgroupName));
    ASSERT_NE(subgroup, nullptr);
    uint32_t inner = 0;
    ASSERT_TRUE(live.connection().InsertComputerNode(tree.subgroup, L"inner", L"inner.example.test", inner));
    ASSERT_TRUE(live.console.services.PumpUntil(
        [&] { return live.console.root().GetClientManager().FindReal(tree.subgroup) == subgroup; }));
    // The condition is never true, so this runs the message loop for the full 300 ms. There is
    // nothing to wait for, as the right outcome is that no child appears, and without the pause
    // the check below could pass merely because the change had not arrived yet.
    live.console.services.PumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(live.console.host.Children(subgroup->GetScopeItem()).empty());
    EXPECT_EQ(live.console.host.Item(subgroup->GetScopeItem())->cChildren, 1);
    // The first expansion asks the server, so the computer that was only announced before is
    // loaded now and shows up once.
    ASSERT_EQ(live.console.host.Expand(subgroup->GetScopeItem()), S_OK);
    EXPECT_EQ(live.ChildNames(subgroup->GetScopeItem()), std::vector<std::wstring>{L"inner"});

    // Renamed on the server: every node of the id takes the name.
    ASSERT_TRUE(live.connection().RenameNode(tree.first, L"alpha renamed"));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"alpha renamed") != 0; }));
    EXPECT_EQ(live.Find(groupItem, L"alpha"), 0u);

    // Deleted on the server: the node leaves its group and the registry.
    ASSERT_TRUE(live.connection().DeleteNode(tree.second));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"beta") == 0; }));
    EXPECT_EQ(live.console.root().GetClientManager().FindReal(tree.second), nullptr);
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_NE(group, nullptr);
    // Three again: "gamma" came, "beta" went, and the renamed "alpha" is still the same child.
    EXPECT_EQ(group->GetChildren().size(), 3u);

    // A whole group with its children goes.
    ASSERT_TRUE(live.connection().DeleteNode(tree.subgroup));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, tree.subgroupName) == 0; }));
    // The inner computer got its node, and with it a place in the registry, when the subgroup was
    // expanded above. Removing the subgroup has to clear the entries of its descendants too, or
    // the registry would keep a pointer to a destroyed node.
    EXPECT_EQ(live.console.root().GetClientManager().FindReal(inner), nullptr) << "its computer went with it";
    EXPECT_TRUE(live.console.services.boxes.empty()) << WideToUtf8(live.console.services.boxes.front().text);
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, ANodeRemovedWhileItsCommandRunsLivesUntilTheCommandEnds) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    // The server's changes come in order: once this insertion is in, those
    // of the sample tree are too, and none of them can bring a node back.
    uint32_t sentinel = 0;
    ASSERT_TRUE(live.connection().InsertComputerNode(tree.group, L"sentinel", L"SENTINEL.EXAMPLE.TEST", sentinel));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"sentinel") != 0; }));
    const HSCOPEITEM alphaItem = live.Find(groupItem, L"alpha");
    CComputerNode* alpha = live.NodeOf<CComputerNode>(alphaItem);
    ASSERT_NE(alpha, nullptr);

    // While the node's dialog is open, the server says it left its group.
    bool removedMeanwhile = false;
    ComputerGroupDialogs dialogs;
    // This function runs in the middle of alpha's own command. If the removal destroyed the node
    // at once, the command would return into a dead object.
    dialogs.nodePermissions = [&](auto&, auto&, const auto&, uint32_t, bool) {
        CAsyncChangeRecord change;
        change.nodeId = tree.first;
        change.secondId = tree.group;
        change.kind = 6;
        // The change is handed to the console directly and not caused on the server, so the
        // removal happens exactly while the dialog is open. The server itself still holds the
        // computer in the group.
        live.console.root().DeliverChanges({change});
        removedMeanwhile = live.Find(groupItem, L"alpha") == 0;
        // A further change for the group while the dialog still runs.
        uint32_t gamma = 0;
        EXPECT_TRUE(live.connection().InsertComputerNode(tree.group, L"gamma", L"GAMMA.EXAMPLE.TEST", gamma));
        // Runs the message loop a second time inside the command. Handling this further change
        // must neither destroy the removed node early nor put it back into the group.
        EXPECT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"gamma") != 0; }));
        return true;
    };
    CComputerGroupBase::SetDialogs(dialogs);
    ASSERT_EQ(live.console.host.View(0).RunScopeCommand(alphaItem, CComputerNode::kPermissionsCommand), S_OK);
    EXPECT_TRUE(removedMeanwhile);
    // The object is read after its command has returned, so it must still exist here, although the
    // registry no longer finds it under its id.
    EXPECT_TRUE(alpha->IsRemoved()) << "still there after its command";
    EXPECT_EQ(live.console.root().GetClientManager().FindReal(tree.first), nullptr);
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_NE(group, nullptr);
    // The count works out as three from the sample tree, less alpha, plus sentinel and gamma.
    EXPECT_EQ(group->GetChildren().size(), 4u) << "subgroup, beta, sentinel and gamma";
    EXPECT_TRUE(live.console.services.boxes.empty()) << WideToUtf8(live.console.services.boxes.front().text);
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, RenameIsKeptOnlyWhenTheServerTookIt) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    uint32_t id = 0;
    const std::wstring name = Unique(L"Named");
    ASSERT_TRUE(live.connection().InsertGroupNode(0, name, id));
    // The node is made by the test itself and not looked up in the tree, so the test can call
    // OnRename directly and compare the name before and after.
    CGroupNode group(live.console.snapIn, id, name, 1);
    IConsole2* console = &live.console.host.View(0);

    // An empty name: refused without asking the server.
    EXPECT_EQ(group.OnRename(console, L""), S_FALSE);
    EXPECT_EQ(group.GetDisplayName(), name);

    EXPECT_EQ(group.OnRename(console, L"Renamed here"), S_OK);
    EXPECT_EQ(group.GetDisplayName(), L"Renamed here");
    EXPECT_EQ(group.GetResultPaneColInfo(0), L"Renamed here");
    std::wstring stored;
    // The name is read back from the server, because the node's own name alone would not show that
    // the rename was stored.
    ASSERT_TRUE(live.connection().GetNodeName(id, stored));
    EXPECT_EQ(stored, L"Renamed here");

    // The server refuses (the node is gone): the old name stays, the
    // connection showed the error.
    ASSERT_TRUE(live.connection().DeleteNode(id));
    live.console.services.boxes.clear();
    EXPECT_EQ(group.OnRename(console, L"Too late"), S_FALSE);
    EXPECT_EQ(group.GetDisplayName(), L"Renamed here");
    EXPECT_EQ(live.console.services.boxes.size(), 1u);

    // A name change from the server that names the current name changes nothing.
    EXPECT_FALSE(group.SetNodeName(L"Renamed here"));
    EXPECT_TRUE(group.SetNodeName(L"From the server"));
    EXPECT_EQ(group.GetResultPaneColInfo(0), L"From the server");
}

TEST_F(ComputerGroupNodesTest, TheSelectedIdsAreTheNodesOwnOrTheSelectionsComputersAndGroups) {
    // This console never logs in; collecting the ids needs only the node objects and the current
    // selection.
    TestConsole console;
    CComputerNode first(console.snapIn, 11, L"first", L"first.test", false, false);
    CComputerNode second(console.snapIn, 12, L"second", L"second.test", true, false);
    CGroupNode group(console.snapIn, 13, L"group", 1);
    CHelperNode product(console.snapIn, 9);
    CComputerNode after(console.snapIn, 14, L"after", L"after.test", false, false);

    std::vector<uint32_t> ids;
    first.GetSelectedNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{11});
    EXPECT_FALSE(IsMultiSelectActive());

    // The order matters. The walk takes 11, 13 and 12, meets the product node, which is neither a
    // computer nor a group, and ends there, so 14 is left out although the method is called on
    // that very node.
    const std::vector<CBaseNodeItem*> selection = {&first, &group, &second, &product, &after};
    {
        // The selection is current for as long as this object lives. After the block the same call
        // on the same node gives 14, its own id.
        CMultiSelectScope scope(selection);
        ids.clear();
        after.GetSelectedNodeIds(ids);
        EXPECT_EQ(ids, (std::vector<uint32_t>{11, 13, 12})) << "the walk stops at the first other item";
    }
    EXPECT_FALSE(IsMultiSelectActive());
    ids.clear();
    after.GetSelectedNodeIds(ids);
    EXPECT_EQ(ids, std::vector<uint32_t>{14});
}

// The enabling table: which entries a user may use on a node, by the error
// level, the node permissions and the multi-selection.
enum class Who { Admin, Restricted, NoConnection };
// A node with the shared table alone (computers and groups add rules).
struct TableNode : CComputerGroupBase {
    TableNode(CManagementCenter* snapIn, uint32_t id) : CComputerGroupBase(snapIn, id, 4, false) {}
};
// One row of the enabling table: the command, whose console the node belongs to, the node's error
// level, whether a selection of two is current, and whether the entry must then be usable.
struct EnablingCase {
    long command;
    Who who;
    int32_t errorLevel;
    bool multiSelection;
    bool enabled;
};

TEST_F(ComputerGroupNodesTest, TheEnablingTableFollowsErrorLevelPermissionsAndSelection) {
    // A group on which the restricted account holds every node permission
    // but "PERMISSIONS" and "UNINSTALL_PRODUCTS".
    const std::wstring login = L"scope-enabling";
    uint32_t id = 0;
    {
        LiveConsole admin;
        ASSERT_TRUE(admin.connected);
        UserAccountRecord account;
        account.name = login;
        // The account gets no more than this one general permission. What it may do on the test
        // group comes from the node permissions set below, so the rows show the effect of those.
        account.permissions.FromString(L"SHOW_EVENTS");
        ASSERT_TRUE(admin.connection().AddUserAccount(account, L"enabling-secret"));
        ASSERT_TRUE(admin.connection().InsertGroupNode(0, Unique(L"Rights"), id));
        // The entry is stored under the account id 0xFFFFFFFF and not under that of the new
        // account; the rows for the restricted account count on it applying to that account all
        // the same.
        ASSERT_TRUE(admin.connection().SetNodeUserPermissions(
            id, {{0xFFFFFFFF, L"BROWSE_NODES,REPORTS,SERVERTASKS,INSTALL_PRODUCTS,DEPLOY_AGENTS,UNINSTALL_AGENTS"}},
            false));
    }
    // The rows are read as in this example: command 32905 is on for the administrator and off for
    // the restricted account, whose list lacks "PERMISSIONS". Command 32909 with error level 3 is
    // on even without a connection, so the rule for error states asks for no permission, whereas
    // 32858 is off there.
    const EnablingCase cases[] = {
        // Error states: only a node with errors (levels other than 0 and 4).
        {189, Who::Admin, 0, false, false},
        {189, Who::Admin, 1, false, true},
        {189, Who::Admin, 2, false, true},
        {189, Who::Admin, 4, false, false},
        {188, Who::Admin, 2, false, true},
        {32908, Who::Admin, 0, false, false},
        {32909, Who::Admin, 3, false, true},
        {32909, Who::NoConnection, 3, false, true},
        // Node permissions.
        {32858, Who::Admin, 0, false, true},
        {32858, Who::Restricted, 0, false, true},
        {32858, Who::NoConnection, 0, false, false},
        {32905, Who::Admin, 0, false, true},
        {32905, Who::Restricted, 0, false, false},
        {32906, Who::Restricted, 0, false, false},
        {32816, Who::Restricted, 0, false, true},
        {32875, Who::Restricted, 0, false, true},
        {32875, Who::NoConnection, 0, false, false},
        // Automatic installation: four permissions, never for a selection.
        {32982, Who::Admin, 0, false, true},
        {32983, Who::Admin, 0, false, true},
        {32982, Who::Admin, 0, true, false},
        {32983, Who::Admin, 0, true, false},
        {32982, Who::Restricted, 0, false, false},
        // Entries outside the table keep their flags.
        {153, Who::NoConnection, 0, false, true},
        {32874, Who::Restricted, 2, true, true},
    };

    LiveConsole admin;
    // Can log in only after the account was added in the block above, so the order of these
    // consoles and that block must stay.
    LiveConsole restricted(login, L"enabling-secret");
    TestConsole offline;
    ASSERT_TRUE(admin.connected);
    ASSERT_TRUE(restricted.connected);
    for (const EnablingCase& c : cases) {
        CManagementCenter* snapIn = c.who == Who::Admin        ? admin.console.snapIn
                                    : c.who == Who::Restricted ? restricted.console.snapIn
                                                               : offline.snapIn;
        // The node is new for each row, so no error level or other state is carried over from the
        // row before.
        TableNode node(snapIn, id);
        CComputerNode other(snapIn, id, L"other", L"other.test", false, false);
        node.StateIcon().SetErrorLevel(c.errorLevel);
        const std::vector<CBaseNodeItem*> selection = {&node, &other};
        std::unique_ptr<CMultiSelectScope> scope;
        // Made only for the rows that ask for a selection, and destroyed at the end of the pass,
        // so the next row starts without one.
        if (c.multiSelection) scope = std::make_unique<CMultiSelectScope>(selection);

        // Starts with an unrelated flag set. A disabled entry must end with this flag and the grey
        // one; an update that assigned the flags instead of adding to them would lose it.
        long flags = MF_CHECKED;
        node.UpdateMenuState(c.command, L"entry", flags);
        // `c` refers into the array, so the difference of the addresses is the row's index counted
        // from 0: the row with error level 4 is reported as case 3.
        const std::string where = "command " + std::to_string(c.command) + " case " + std::to_string(&c - cases);
        // Either of the two flags makes an entry unusable, so it counts as enabled only when both
        // are clear.
        EXPECT_EQ((flags & (MF_GRAYED | MF_DISABLED)) == 0, c.enabled) << where;
        EXPECT_EQ(flags & MF_CHECKED, MF_CHECKED) << where << ": other flags stay";
        // The toolbar button asks the same table.
        EXPECT_EQ(node.UpdateToolbarButton(c.command, ENABLED), c.enabled) << where;
        // Only the enabled state depends on the table. Pressed and hidden are answered with false
        // in each row, so a forbidden button is shown grey and does not vanish.
        EXPECT_FALSE(node.UpdateToolbarButton(c.command, BUTTONPRESSED)) << where;
        EXPECT_FALSE(node.UpdateToolbarButton(c.command, HIDDEN)) << where;
    }
    EXPECT_TRUE(admin.console.services.boxes.empty());
    EXPECT_TRUE(restricted.console.services.boxes.empty());
    EXPECT_TRUE(admin.connection().DeleteNode(id));
}

TEST_F(ComputerGroupNodesTest, TheMenuCarriesTheSharedCommandsAndTheUpdateModeEntries) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    CHeadlessView& view = live.console.host.View(0);

    // Held in a variable because the entries looked up below point into it.
    const CHeadlessMenu groupMenu = view.ScopeMenu(groupItem);
    const std::vector<long> groupIds = CommandIds(groupMenu);
    // Groups and computers carry different ids for some of the shared commands: 189, 32905 and
    // 32982 here, against 188, 32906 and 32983 for the computer below. The other ids are the same
    // in both lists.
    for (long id : {189L, 32975L, 32905L, 32982L, 32858L, CNodeContextMenuManager::kInheritCommand})
        EXPECT_NE(std::find(groupIds.begin(), groupIds.end(), id), groupIds.end()) << id;
    ASSERT_NE(EntryOf(groupMenu, 189), nullptr);
    EXPECT_NE(EntryOf(groupMenu, 189)->flags & MF_GRAYED, 0) << "no errors to reset";
    ASSERT_NE(EntryOf(groupMenu, CNodeContextMenuManager::kInheritCommand), nullptr);
    EXPECT_NE(EntryOf(groupMenu, CNodeContextMenuManager::kInheritCommand)->flags & MF_CHECKED, 0);
    const std::vector<long> computerIds = CommandIds(view.ScopeMenu(live.Find(groupItem, L"alpha")));
    for (long id : {188L, 32975L, 32906L, 32983L, 32858L, CNodeContextMenuManager::kInheritCommand})
        EXPECT_NE(std::find(computerIds.begin(), computerIds.end(), id), computerIds.end()) << id;

    // The inherit entry sends the node's flag inverted.
    ASSERT_EQ(view.RunScopeCommand(groupItem, CNodeContextMenuManager::kInheritCommand), S_OK);
    CAutomaticUpdateModeRecord stored;
    ASSERT_TRUE(live.connection().GetAutomaticUpdateModeNodeSettings(tree.group, stored));
    EXPECT_FALSE(stored.inherit);
    // The menu reads the settings anew, so the next toggle turns it back.
    view.ScopeMenu(groupItem);
    ASSERT_EQ(view.RunScopeCommand(groupItem, CNodeContextMenuManager::kInheritCommand), S_OK);
    ASSERT_TRUE(live.connection().GetAutomaticUpdateModeNodeSettings(tree.group, stored));
    EXPECT_TRUE(stored.inherit);

    // Two computers selected in the group's list: the menu is that of the
    // selection, without the automatic installation and the report.
    CGroupNode::SetCurrentView(CGroupNode::kMembersView);
    // Selecting the group in the member view fills the result list. The two computers are selected
    // there by row, so this has to happen before FindResult.
    ASSERT_EQ(view.SelectScope(groupItem), S_OK);
    const int alpha = view.FindResult(L"alpha"), beta = view.FindResult(L"beta");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    view.SelectResults({static_cast<size_t>(alpha), static_cast<size_t>(beta)});
    ASSERT_EQ(view.SelectedResults().size(), 2u);
    const CHeadlessMenu selectionMenu = view.SelectionMenu();
    // The entry must exist and be grey. Looking it up first keeps a missing entry from being read
    // through null.
    ASSERT_NE(EntryOf(selectionMenu, 32983), nullptr);
    EXPECT_NE(EntryOf(selectionMenu, 32983)->flags & MF_GRAYED, 0);
    ASSERT_NE(EntryOf(selectionMenu, 32858), nullptr);
    EXPECT_NE(EntryOf(selectionMenu, 32858)->flags & MF_GRAYED, 0) << "a report is made for one computer";
    EXPECT_FALSE(IsMultiSelectActive()) << "the selection is current only during the call";
    EXPECT_TRUE(live.console.services.boxes.empty()) << WideToUtf8(live.console.services.boxes.front().text);
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

// Counts the server's changes for one node id.
struct ChangeRecorder : CIDNode {
    // Enters itself in the registry under the node's id, so that changes for this id reach it, and
    // the destructor takes it out again. The registry must outlive the recorder; in the test the
    // recorders are declared after the console that owns the registry and so are destroyed before
    // it.
    ChangeRecorder(CClientManager& registry, uint32_t id) : CIDNode(id, false), registry(registry) {
        registry.AddPrimary(id, this);
        registry.Add(id, this, false);
    }
    ~ChangeRecorder() override { registry.Remove(this); }
    // The comma operator counts the change and then returns true. All three kinds of notification
    // go into the same counter, as the test asks only whether something arrived.
    bool OnNodeChanged(const CAsyncChangeRecord&) override { return ++changes, true; }
    bool OnNodeInfoUpdate(const CAsyncChangeRecord&) override { return ++changes, true; }
    bool OnNodeStatusUpdate(const CAsyncChangeRecord&) override { return ++changes, true; }
    CClientManager& registry;
    int changes = 0;
};

TEST_F(ComputerGroupNodesTest, PullAsksFirstAndThenReachesEverySelectedComputer) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    ASSERT_TRUE(live.WaitAsync());
    uint32_t ids[3] = {};
    // `id` refers into the array, so `&id - ids` gives 0, 1 and 2 and each computer gets a host
    // name of its own.
    for (uint32_t& id : ids) {
        const std::wstring host =
            L"pulled-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(&id - ids) + L".example.test";
        ASSERT_TRUE(live.connection().InsertComputerNode(0, Unique(L"pulled"), host, id))
            << WideToUtf8(live.connection().LastError());
    }
    // Handles the changes already waiting from the insertions before the recorders are entered, so
    // that these are not counted as answers to the pull.
    live.console.services.Pump();
    CClientManager& registry = live.console.root().GetClientManager();
    ChangeRecorder declined(registry, ids[0]), first(registry, ids[1]), second(registry, ids[2]);
    // The nodes are made by the test and carry the ids of the computers on the server. The pull
    // goes by id, so their names and host names need not match what the server holds.
    CComputerNode declinedNode(live.console.snapIn, ids[0], L"declined", L"pulled.example.test", false, false);
    CComputerNode firstNode(live.console.snapIn, ids[1], L"first", L"pulled.example.test", false, false);
    CComputerNode secondNode(live.console.snapIn, ids[2], L"second", L"pulled.example.test", false, false);
    auto& boxes = live.console.services.boxes;
    boxes.clear();

    // Answered No: the question only.
    live.console.services.answer = IDNO;
    declinedNode.TriggerPull();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatText(7681));
    EXPECT_EQ(boxes[0].caption, FormatText(7018));

    // Answered Yes for a selection of two: the server asks both computers
    // for their state, and each state comes back as a change.
    live.console.services.answer = IDYES;
    const std::vector<CBaseNodeItem*> selection = {&firstNode, &secondNode};
    {
        CMultiSelectScope scope(selection);
        bool handled = false;
        ASSERT_EQ(firstNode.ProcessCommand(CComputerNode::kTriggerPullCommand, handled, CCT_RESULT), S_OK);
        EXPECT_TRUE(handled);
    }
    // One box came from the declined pull and one from this command: the selection of two is asked
    // about once, not once for each computer.
    EXPECT_EQ(boxes.size(), 2u);
    // Ends as soon as both recorders have counted something. The limit of 60 seconds matters only
    // when a change fails to come.
    EXPECT_TRUE(live.console.services.PumpUntil([&] { return first.changes > 0 && second.changes > 0; },
                                                std::chrono::seconds(60)));
    EXPECT_EQ(declined.changes, 0) << "the declined computer was not asked";

    // The error reset of a computer without errors is taken silently.
    boxes.clear();
    firstNode.ResetErrorStates();
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.front().text);
    for (uint32_t id : ids) EXPECT_TRUE(live.connection().DeleteNode(id));
}

TEST_F(ComputerGroupNodesTest, NodePermissionsGoThroughTheDialogToTheServer) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    uint32_t id = 0;
    ASSERT_TRUE(live.connection().InsertGroupNode(0, Unique(L"Permissions"), id));
    CGroupNode group(live.console.snapIn, id, L"Permissions", 1);
    auto& boxes = live.console.services.boxes;

    // No dialog yet: said so, nothing changed.
    group.EditNodePermissions();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatText(7960));
    bool inherited = false;
    std::vector<CNodeUserPermissionRecord> stored;
    ASSERT_TRUE(live.connection().GetNodeUserPermissions(id, stored, inherited));
    EXPECT_TRUE(inherited);

    uint32_t account = 0;
    ASSERT_TRUE(live.connection().GetCurrentUserAccountID(account));
    int opened = 0;
    bool confirm = false;
    ComputerGroupDialogs dialogs;
    // The function changes both the permissions and the flag before it returns, even when it
    // stands for Cancel. The first run therefore shows that the edited values are dropped when the
    // dialog returns false, and not merely that nothing was edited.
    dialogs.nodePermissions = [&](std::vector<CNodeUserPermissionRecord>& permissions, bool& inherit,
                                  const std::vector<UserAccountRecord>& accounts, uint32_t current, bool isRoot) {
        ++opened;
        EXPECT_TRUE(inherit);
        EXPECT_FALSE(isRoot);
        EXPECT_EQ(current, account);
        EXPECT_TRUE(std::any_of(accounts.begin(), accounts.end(),
                                [](const UserAccountRecord& a) { return a.name == L"Administrator"; }));
        permissions = {{0xFFFFFFFF, L"BROWSE_NODES"}};
        inherit = false;
        return confirm;
    };
    CComputerGroupBase::SetDialogs(dialogs);

    // Cancelled: nothing stored.
    boxes.clear();
    group.EditNodePermissions();
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(live.connection().GetNodeUserPermissions(id, stored, inherited));
    EXPECT_TRUE(inherited);

    confirm = true;
    bool handled = false;
    // The second run goes through the command id and not the method itself, so it also covers the
    // way from the menu to the dialog.
    ASSERT_EQ(group.ProcessCommand(CGroupNode::kPermissionsCommand, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(live.connection().GetNodeUserPermissions(id, stored, inherited));
    EXPECT_FALSE(inherited);
    // The node's own entry beside those it shows from above.
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](const auto& r) {
        return r.accountId == 0xFFFFFFFF && r.permissions == L"BROWSE_NODES";
    }));
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.front().text);
    EXPECT_TRUE(live.connection().DeleteNode(id));
}

TEST_F(ComputerGroupNodesTest, AutomaticInstallationAsksOnlyForAChangeAndStoresItOnYes) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    uint32_t id = 0;
    const std::wstring name = Unique(L"Installing");
    ASSERT_TRUE(live.connection().InsertGroupNode(0, name, id));
    uint32_t computer = 0;
    // Gives the group one computer, which is the "1" expected as the count in the question below.
    ASSERT_TRUE(live.connection().InsertComputerNode(id, L"member", L"member.example.test", computer));
    CGroupNode group(live.console.snapIn, id, name, 1);
    auto& boxes = live.console.services.boxes;

    group.EditAutomaticProductInstallation();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatText(7961));

    bool change = false;
    int opened = 0;
    ComputerGroupDialogs dialogs;
    dialogs.automaticProductInstallation = [&](CServerConnection&, AutoProductInstallSettings& settings, bool isRoot,
                                               const auto&) {
        ++opened;
        EXPECT_FALSE(isRoot);
        // While `change` is false the fake stands for OK without an edit. It returns true either
        // way, so it is the comparison of the settings, not the dialog's result, that decides
        // whether the question is asked.
        if (change) {
            settings.inheritFromParent = false;
            settings.featureEnabled = !settings.featureEnabled;
        }
        return true;
    };
    CComputerGroupBase::SetDialogs(dialogs);
    // Read before the first edit and kept as the reference: the whole record must be equal after
    // No, and the feature flag must be inverted after Yes.
    AutoProductInstallSettings before;
    ASSERT_TRUE(live.connection().GetAutomaticProductInstallationConfig(id, before));

    // OK without a change: no question, nothing sent.
    boxes.clear();
    group.EditAutomaticProductInstallation();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.front().text);

    // A change answered No: asked with the node's name and computer count,
    // not stored.
    change = true;
    // The edited settings are thrown away on No. The next opening therefore starts again from what
    // the server holds, and the fake inverts the same value once more.
    live.console.services.answer = IDNO;
    group.EditAutomaticProductInstallation();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, FormatText(7741, {name, L"1"}));
    EXPECT_EQ(boxes[0].caption, FormatText(7018));
    AutoProductInstallSettings after;
    ASSERT_TRUE(live.connection().GetAutomaticProductInstallationConfig(id, after));
    EXPECT_EQ(after, before);

    // Answered Yes: stored.
    live.console.services.answer = IDYES;
    boxes.clear();
    group.EditAutomaticProductInstallation();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(live.connection().GetAutomaticProductInstallationConfig(id, after));
    EXPECT_FALSE(after.inheritFromParent);
    EXPECT_NE(after.featureEnabled, before.featureEnabled);
    EXPECT_TRUE(live.connection().DeleteNode(id));
}

TEST_F(ComputerGroupNodesTest, AReportForANodeWithoutReportTypesOpensNoWizard) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    uint32_t id = 0;
    ASSERT_TRUE(live.connection().InsertGroupNode(0, Unique(L"Reported"), id));
    CGroupNode group(live.console.snapIn, id, L"Reported", 1);
    // A group without computers has no software, so no report type.
    std::vector<ReportTemplateInfoRecord> types;
    ASSERT_TRUE(live.connection().GetReportTemplateInfo(id, 0xFFFFFFFF, false, types))
        << WideToUtf8(live.connection().LastError());
    // Without this check the test could pass for a wrong reason, as it is about a node for which
    // the server knows no report type.
    ASSERT_TRUE(types.empty());
    int opened = 0;
    ComputerGroupDialogs dialogs;
    // Counts the opening and returns true. If the command did open the wizard, the count would
    // give it away even though the fake accepts at once.
    dialogs.reportTemplate = [&](const auto&, const auto&, auto&) { return ++opened, true; };
    CComputerGroupBase::SetDialogs(dialogs);
    auto& boxes = live.console.services.boxes;
    boxes.clear();
    bool handled = false;
    ASSERT_EQ(group.ProcessCommand(CGroupNode::kReportCommand, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(boxes.empty()) << WideToUtf8(boxes.front().text);
    EXPECT_TRUE(live.connection().DeleteNode(id));
}

TEST_F(ComputerGroupNodesTest, WithoutAConnectionTheCommandsDoNothing) {
    TestConsole console;
    CGroupNode group(console.snapIn, 5, L"offline", 1);
    ComputerGroupDialogs dialogs;
    int opened = 0;
    // All three dialogs are installed so that a missing dialog cannot be the reason why nothing
    // opens; what stops the commands is the missing connection.
    dialogs.nodePermissions = [&](auto&, auto&, const auto&, uint32_t, bool) { return ++opened, true; };
    dialogs.automaticProductInstallation = [&](auto&, auto&, bool, const auto&) { return ++opened, true; };
    dialogs.reportTemplate = [&](const auto&, const auto&, auto&) { return ++opened, true; };
    CComputerGroupBase::SetDialogs(dialogs);
    // Each command still reports that it was handled and succeeded. The missing connection is
    // passed over silently, with no dialog and no message box.
    for (long command : {189L, 32975L, 32905L, 32982L, 32858L, CNodeContextMenuManager::kInheritCommand}) {
        bool handled = false;
        EXPECT_EQ(group.ProcessCommand(command, handled, CCT_SCOPE), S_OK) << command;
        EXPECT_TRUE(handled) << command;
    }
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(console.services.boxes.empty());
    // Renaming needs the server's consent, so without a connection it is refused and the old name
    // stays.
    EXPECT_EQ(group.OnRename(&console.host.View(0), L"new"), S_FALSE);
    EXPECT_EQ(group.GetDisplayName(), L"offline");
    EXPECT_FALSE(group.HasPermission(L"BROWSE_NODES"));
}

// The commands of a group: the new node comes with the server's insertion,
// not from the console.
TEST_F(ComputerGroupNodesTest, NewGroupsAndComputersArriveThroughTheServersInsertion) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_NE(group, nullptr);
    const std::wstring berlin = Unique(L"Berlin");
    bool accept = true;
    int opened = 0;
    console::GroupNodeDialogs dialogs;
    // `accept` is captured by reference, so the same functions stand for OK first and for Cancel
    // after the variable is switched below.
    dialogs.newGroup = [&](std::wstring& name) {
        ++opened;
        name = berlin;
        return accept;
    };
    dialogs.newComputer = [&](std::wstring& name, std::wstring& hostName) {
        ++opened;
        name = L"delta";
        hostName = L"DELTA.EXAMPLE.TEST";
        return accept;
    };
    CGroupNode::SetDialogs(dialogs);
    CHeadlessView& view = live.console.host.View(0);

    ASSERT_EQ(view.RunScopeCommand(groupItem, 153), S_OK);
    // Checked directly after the command and before the message loop is run by the test, so a
    // console that inserted the node by itself would be caught here.
    EXPECT_EQ(live.Find(groupItem, berlin), 0u) << "not before the server's change";
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, berlin) != 0; }));
    CGroupNode* made = live.NodeOf<CGroupNode>(live.Find(groupItem, berlin));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetGroupKind(), 1);

    ASSERT_EQ(view.RunScopeCommand(groupItem, 157), S_OK);
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"delta") != 0; }));
    ASSERT_NE(live.NodeOf<CComputerNode>(live.Find(groupItem, L"delta")), nullptr);
    EXPECT_EQ(opened, 2);

    // Cancelled dialogs send nothing: once a later insertion is in, the
    // group holds just that one more child.
    accept = false;
    ASSERT_EQ(view.RunScopeCommand(groupItem, 153), S_OK);
    ASSERT_EQ(view.RunScopeCommand(groupItem, 157), S_OK);
    uint32_t sentinel = 0;
    ASSERT_TRUE(live.connection().InsertComputerNode(tree.group, L"sentinel", L"SENTINEL.EXAMPLE.TEST", sentinel));
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"sentinel") != 0; }));
    // The three nodes of the sample tree, the new group, "delta" and the sentinel. Had the
    // cancelled dialogs sent their names as well, more than six would be here, since changes come
    // in order and the sentinel was inserted last.
    EXPECT_EQ(group->GetChildren().size(), 6u);
    EXPECT_TRUE(live.console.services.boxes.empty()) << WideToUtf8(live.console.services.boxes.front().text);

    // Without its dialog a command says so and sends nothing.
    CGroupNode::SetDialogs({});
    // The boxes are emptied for each command, so every one of the four must bring its own message
    // and cannot pass on that of the command before.
    for (long command : {153L, 157L, 32981L, 32974L}) {
        live.console.services.boxes.clear();
        ASSERT_EQ(view.RunScopeCommand(groupItem, command), S_OK) << command;
        ASSERT_EQ(live.console.services.boxes.size(), 1u) << command;
        EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7973)) << command;
    }
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

// One row: a text for the failure trace, whether two computers or the group itself is deleted, the
// user's answer, the message id of the question expected, and whether the nodes must go.
struct DeleteCase {
    const char* what;
    bool multi;
    int answer;
    uint32_t question;
    bool deleted;
};

TEST_F(ComputerGroupNodesTest, DeletesAskFirstAndTheNodesGoWithTheServersRemoval) {
    const DeleteCase cases[] = {
        // The server's software query of a node without products fails:
        // the plain questions.
        {"a group, No", false, IDNO, 7029, false},
        {"a group, Yes", false, IDYES, 7029, true},
        {"two computers, No", true, IDNO, 7028, false},
        {"two computers, Yes", true, IDYES, 7028, true},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own console and tree, because a row answered Yes uses up the nodes
        // that the next one would need.
        LiveConsole live;
        SampleTree tree;
        HSCOPEITEM groupItem = 0;
        ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
        CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
        ASSERT_NE(group, nullptr);
        IConsole2* console = &live.console.host.View(0);
        live.console.services.boxes.clear();
        live.console.services.answer = c.answer;
        CComputerNode* alpha = live.NodeOf<CComputerNode>(live.Find(groupItem, L"alpha"));
        CComputerNode* beta = live.NodeOf<CComputerNode>(live.Find(groupItem, L"beta"));
        ASSERT_TRUE(alpha && beta);
        // For the selection the call goes to the parent group with its two children as the
        // argument, while OnDelete removes the group itself. S_OK means that the deletion was
        // sent; the nodes leave the tree later, with the server's change.
        const HRESULT result = c.multi ? group->OnDeleteMulti(console, {alpha, beta}) : group->OnDelete(console);
        EXPECT_EQ(result, c.deleted ? S_OK : S_FALSE);
        ASSERT_EQ(live.console.services.boxes.size(), 1u);
        EXPECT_EQ(live.console.services.boxes[0].text, FormatText(c.question));
        // The Yes or No was meant for the delete question alone, so later boxes get a neutral
        // answer again.
        live.console.services.answer = IDOK;

        // The server's changes come in order: once this insertion is in, a
        // removal would be too.
        uint32_t sentinel = 0;
        // The sentinel is inserted into the sample group, so it is possible only while that group
        // still exists. The row "a group, Yes" is the one left out, and it waits for the group to
        // disappear instead.
        if (!c.deleted || c.multi) {
            ASSERT_TRUE(
                live.connection().InsertComputerNode(tree.group, L"sentinel", L"SENTINEL.EXAMPLE.TEST", sentinel));
        }
        if (!c.deleted) {
            ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"sentinel") != 0; }));
            // These nodes are looked up only after the sentinel has arrived. Looking earlier would
            // prove nothing, as a wrong removal might still be on its way.
            EXPECT_NE(live.Find(live.rootGroup->GetScopeItem(), tree.groupName), 0u);
            EXPECT_NE(live.Find(groupItem, L"alpha"), 0u);
            EXPECT_NE(live.Find(groupItem, L"beta"), 0u);
        } else if (c.multi) {
            ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(groupItem, L"sentinel") != 0; }));
            EXPECT_EQ(live.Find(groupItem, L"alpha"), 0u);
            EXPECT_EQ(live.Find(groupItem, L"beta"), 0u);
            EXPECT_EQ(live.console.root().GetClientManager().FindReal(tree.first), nullptr);
        } else {
            EXPECT_TRUE(live.console.services.PumpUntil(
                [&] { return live.Find(live.rootGroup->GetScopeItem(), tree.groupName) == 0; }));
        }
        live.console.services.boxes.clear();
        // The result is not checked, because after "a group, Yes" the group is already gone and
        // this call has nothing left to delete.
        live.connection().DeleteNode(tree.group);
    }
}

TEST_F(ComputerGroupNodesTest, TheRootGroupIsNeitherDeletedNorCut) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    ASSERT_NE(live.rootGroup, nullptr);
    CHeadlessView& view = live.console.host.View(0);
    // The verb states are those of the current selection, so the root group has to be selected
    // before they are read.
    ASSERT_EQ(view.SelectScope(live.rootGroup->GetScopeItem()), S_OK);
    EXPECT_FALSE(view.VerbStates(MMC_VERB_CUT) & ENABLED);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_DELETE) & HIDDEN);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_PASTE) & ENABLED);
    // The answer would be Yes, so S_FALSE can come only from the root group's own refusal and not
    // from a question that was declined.
    live.console.services.answer = IDYES;
    EXPECT_EQ(live.rootGroup->OnDelete(&view), S_FALSE);
    EXPECT_TRUE(live.console.services.boxes.empty()) << "nothing asked";

    // An ordinary group offers both to an administrator.
    SampleTree tree;
    // The ordinary group is the counterpart: it shows that the verbs are missing because of the
    // kind of node and not because of the account.
    ASSERT_TRUE(MakeTree(live.connection(), tree));
    ASSERT_TRUE(live.console.services.PumpUntil(
        [&] { return live.Find(live.rootGroup->GetScopeItem(), tree.groupName) != 0; }));
    ASSERT_EQ(view.SelectScope(live.Find(live.rootGroup->GetScopeItem(), tree.groupName)), S_OK);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_CUT) & ENABLED);
    EXPECT_FALSE(view.VerbStates(MMC_VERB_DELETE) & HIDDEN);
    EXPECT_TRUE(view.VerbStates(MMC_VERB_PROPERTIES) & ENABLED);
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, APasteMovesTheNodesOnlyWhenTheServersChangesArrive) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    const HSCOPEITEM subgroupItem = live.Find(groupItem, tree.subgroupName);
    CGroupNode* subgroup = live.NodeOf<CGroupNode>(subgroupItem);
    ASSERT_TRUE(group && subgroup);
    // The target has to be expanded before the move. A group that was never opened only announces
    // new children, and "alpha" would then not appear below it.
    ASSERT_EQ(live.console.host.Expand(subgroupItem), S_OK);
    IConsole2* console = &live.console.host.View(0);
    CComputerNode* alpha = live.NodeOf<CComputerNode>(live.Find(groupItem, L"alpha"));
    CComputerNode* beta = live.NodeOf<CComputerNode>(live.Find(groupItem, L"beta"));
    ASSERT_TRUE(alpha && beta);

    // What may be pasted where: never a group into its own descendant.
    CHelperNode other(live.console.snapIn, 9);
    // The answers differ by reason: S_OK for a possible paste, S_FALSE for a group or root group
    // that contains the target, and E_UNEXPECTED for a node that is neither a computer nor a
    // group. Pasting into the parent it already has is allowed too, as the subgroup on the root
    // group shows: it moves up one level.
    EXPECT_EQ(subgroup->OnQueryPaste(console, alpha), S_OK);
    EXPECT_EQ(subgroup->OnQueryPaste(console, group), S_FALSE);
    EXPECT_EQ(subgroup->OnQueryPaste(console, live.rootGroup), S_FALSE);
    EXPECT_EQ(live.rootGroup->OnQueryPaste(console, subgroup), S_OK);
    EXPECT_EQ(subgroup->OnQueryPaste(console, &other), E_UNEXPECTED);
    EXPECT_EQ(subgroup->OnQueryPasteMulti(console, {alpha, beta}), S_OK);
    // One node that may not be pasted refuses the whole selection. In a selection even the foreign
    // node gives S_FALSE, not the E_UNEXPECTED that it gives alone.
    EXPECT_EQ(subgroup->OnQueryPasteMulti(console, {alpha, group}), S_FALSE);
    EXPECT_EQ(subgroup->OnQueryPasteMulti(console, {alpha, &other}), S_FALSE);

    // The move is the server's: the console answers E_UNEXPECTED so that
    // the source stays until the removal and the insertion arrive.
    ASSERT_EQ(subgroup->OnPaste(console, alpha), E_UNEXPECTED);
    EXPECT_NE(live.Find(groupItem, L"alpha"), 0u);
    // Waits for both ends together, because the move consists of a removal and an insertion, and
    // between the two the computer may be missing or present twice.
    ASSERT_TRUE(live.console.services.PumpUntil(
        [&] { return live.Find(subgroupItem, L"alpha") != 0 && live.Find(groupItem, L"alpha") == 0; }));
    EXPECT_EQ(subgroup->GetChildren().size(), 1u);

    // A move the server refuses changes nothing.
    live.console.services.boxes.clear();
    // The paste is called without asking OnQueryPasteMulti first, so it is the server that has to
    // refuse moving a group into its own subgroup. The refusal gives S_FALSE and one message.
    EXPECT_EQ(subgroup->OnPasteMulti(console, {group}), S_FALSE);
    EXPECT_EQ(live.console.services.boxes.size(), 1u) << "the server's refusal is shown";
    EXPECT_NE(live.Find(live.rootGroup->GetScopeItem(), tree.groupName), 0u);
    // Nodes that are neither computers nor groups are left out. Nothing remains to be sent, and
    // that counts as success.
    EXPECT_EQ(subgroup->OnPasteMulti(console, {&other}), S_OK) << "nothing to move";
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

TEST_F(ComputerGroupNodesTest, OneViewServesEveryGroupAndTheMenuChecksIt) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    const HSCOPEITEM subgroupItem = live.Find(groupItem, tree.subgroupName);
    CHeadlessView& view = live.console.host.View(0);
    struct ViewCase {
        long command;
        uint32_t view;
    };
    // No two neighbouring rows share a view, so each command really has to switch. The menu ids
    // are paired with the number that CurrentView must give afterwards.
    const ViewCase cases[] = {{32875, 1}, {32884, 2}, {32874, 3}, {32908, 0}};
    for (const ViewCase& c : cases) {
        // The command runs on one group while the menu is read on its subgroup, which shows that
        // the view is one setting for all groups and not a property of the node.
        ASSERT_EQ(view.RunScopeCommand(groupItem, c.command), S_OK) << c.command;
        EXPECT_EQ(CGroupNode::CurrentView(), c.view) << c.command;
        // Another group shows the same view checked.
        const CHeadlessMenu menu = view.ScopeMenu(subgroupItem);
        for (const ViewCase& entry : cases) {
            const CHeadlessMenu::Entry* found = EntryOf(menu, entry.command);
            ASSERT_NE(found, nullptr) << entry.command;
            // Exactly one of the four entries may be checked. With four commands and four entries
            // all sixteen combinations are compared, so a check mark left from the previous view
            // is found as well.
            EXPECT_EQ((found->flags & MF_CHECKED) != 0, entry.command == c.command)
                << c.command << "/" << entry.command;
        }
        EXPECT_EQ(EntryOf(menu, 32994), nullptr) << "the import view is the root group's";
        EXPECT_EQ(EntryOf(menu, 32770), nullptr) << "the timing run is in no menu";
    }
    const CHeadlessMenu rootMenu = view.ScopeMenu(live.rootGroup->GetScopeItem());
    EXPECT_NE(EntryOf(rootMenu, 32994), nullptr);
    EXPECT_NE(EntryOf(rootMenu, 32900), nullptr);
    EXPECT_NE(EntryOf(rootMenu, 32993), nullptr);
    EXPECT_EQ(EntryOf(view.ScopeMenu(groupItem), 32900), nullptr) << "imports start on the root group";

    // The member view lists the children; the other views none of them.
    ASSERT_EQ(view.RunScopeCommand(groupItem, 32874), S_OK);
    ASSERT_EQ(view.SelectScope(groupItem), S_OK);
    // The three children of the sample tree. The view was switched before the group was selected,
    // as the list is filled on selection.
    EXPECT_EQ(view.Results().size(), 3u);
    long options = 0;
    std::wstring type;
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_EQ(group->GetResultViewType(type, &options), S_OK);
    EXPECT_EQ(options, MMC_VIEW_OPTIONS_MULTISELECT);
    CGroupNode::SetCurrentView(CGroupNode::kPendingOpsView);
    ASSERT_EQ(group->GetResultViewType(type, &options), S_OK);
    // Outside the member view the console is told to keep the child nodes out of the list, which
    // it would otherwise put there by itself; multiple selection stays allowed in both.
    EXPECT_EQ(options, MMC_VIEW_OPTIONS_MULTISELECT | MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST);
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

// A virtual group through the wizard (a fake here): a refused group opens
// the wizard again with what was entered.
VirtualGroupFilterInfo Wildcard(const std::wstring& name, const std::wstring& pattern) {
    // Only the name and the pattern vary between calls. The other fields are fixed, so two records
    // made here differ in nothing else, and a refusal can be put down to the name.
    VirtualGroupFilterInfo settings;
    settings.filterKind = 3;
    settings.productId = -1;
    settings.moduleErrorFilter = -1;
    settings.searchCriteria = pattern;
    settings.filterName = name;
    return settings;
}

// The node id by which the tests recognise the container of the virtual groups below the root
// group. Going by the id keeps them independent of the name it is shown under.
constexpr uint32_t kVirtualGroupContainer = 0x40000000;

TEST_F(ComputerGroupNodesTest, VirtualGroupsAreMadeAndChangedThroughTheWizard) {
    LiveConsole live;
    ASSERT_TRUE(live.connected);
    ASSERT_TRUE(live.WaitAsync());
    const std::wstring taken = Unique(L"Desks");
    // Occupies the name, so that the first try of the wizard below is refused by the server.
    ASSERT_TRUE(live.connection().AddVirtualGroup(0, Wildcard(taken, L"pc*")));
    const std::wstring fresh = Unique(L"Laptops");
    std::vector<VirtualGroupFilterInfo> shown;
    console::GroupNodeDialogs dialogs;
    dialogs.virtualGroups = [&](VirtualGroupFilterInfo& settings, const std::wstring& title, bool edit, const auto&) {
        EXPECT_EQ(title, FormatText(7676));
        EXPECT_FALSE(edit);
        shown.push_back(settings);
        // First opening: the name already taken with the pattern "lap*", which the server refuses.
        // Second opening: the settings come back as entered and only the name is replaced, so the
        // group is accepted with "lap*". A third opening would return false, which keeps a faulty
        // loop from running on, and the size check would report it.
        if (shown.size() == 1) settings = Wildcard(taken, L"lap*");
        if (shown.size() == 2) settings.filterName = fresh;
        return shown.size() <= 2;
    };
    CGroupNode::SetDialogs(dialogs);
    live.console.services.boxes.clear();
    ASSERT_EQ(live.console.host.View(0).RunScopeCommand(live.rootGroup->GetScopeItem(), 32979), S_OK);
    ASSERT_EQ(shown.size(), 2u) << "opened again after the refusal, then done";
    EXPECT_EQ(shown[1].filterName, taken);
    EXPECT_EQ(shown[1].searchCriteria, L"lap*");
    EXPECT_EQ(live.console.services.boxes.size(), 1u) << "the refusal";

    // The container lists both; the new one opens its settings as its
    // properties.
    HSCOPEITEM container = 0;
    // The search stores the item it finds in `container` as a side effect. Whether it was found is
    // judged by the assertion further down and not by the result of PumpUntil.
    const auto findContainer = [&] {
        for (HSCOPEITEM child : live.console.host.Children(live.rootGroup->GetScopeItem()))
            if (auto* node = live.NodeOf<CGroupNode>(child); node && node->GetNodeId() == kVirtualGroupContainer)
                container = child;
        return container != 0;
    };
    live.console.services.PumpUntil(findContainer);
    for (HSCOPEITEM child : live.console.host.Children(live.rootGroup->GetScopeItem()))
        if (auto* node = live.NodeOf<CGroupNode>(child); node && node->GetNodeId() == kVirtualGroupContainer)
            container = child;
    ASSERT_NE(container, 0u);
    // The container has to be open for its groups to have nodes of their own; only then can the
    // new one be found by name.
    ASSERT_EQ(live.console.host.Expand(container), S_OK);
    ASSERT_TRUE(live.console.services.PumpUntil([&] { return live.Find(container, fresh) != 0; }));
    CGroupNode* laptops = live.NodeOf<CGroupNode>(live.Find(container, fresh));
    ASSERT_NE(laptops, nullptr);
    // Kind 4 marks a virtual group, where the ordinary groups in these tests report 1.
    EXPECT_EQ(laptops->GetGroupKind(), 4);
    IConsole2* console = &live.console.host.View(0);

    struct PropertiesCase {
        const char* what;
        bool deletedMeanwhile;
        uint32_t outcome;
    };
    // The order matters: the second row deletes the group on the server while its settings are
    // open, so it has to come last. Each row expects its own closing message, 7777 after a stored
    // change and 7776 when the group was gone.
    for (const PropertiesCase& c : {PropertiesCase{"changed", false, 7777}, PropertiesCase{"gone", true, 7776}}) {
        SCOPED_TRACE(c.what);
        dialogs.virtualGroups = [&](VirtualGroupFilterInfo& settings, const std::wstring&, bool edit, const auto&) {
            EXPECT_TRUE(edit);
            EXPECT_EQ(settings.filterName, fresh);
            settings.searchCriteria = L"nb*";
            if (c.deletedMeanwhile) {
                EXPECT_TRUE(live.connection().DeleteNode(laptops->GetNodeId()));
            }
            return true;
        };
        CGroupNode::SetDialogs(dialogs);
        live.console.services.boxes.clear();
        // No property page is made, which is why null can be passed for the provider and S_FALSE
        // comes back. The settings open in the wizard during this call instead.
        EXPECT_EQ(laptops->CreatePropertyPages(nullptr, 0, nullptr, CCT_SCOPE), S_FALSE);
        ASSERT_FALSE(live.console.services.boxes.empty());
        // Looks at the last box, so it does not matter whether other messages came before the
        // outcome.
        EXPECT_EQ(live.console.services.boxes.back().text, FormatText(c.outcome));
        if (!c.deletedMeanwhile) {
            VirtualGroupFilterInfo stored;
            ASSERT_TRUE(live.connection().GetVirtualGroup(laptops->GetNodeId(), stored));
            EXPECT_EQ(stored.searchCriteria, L"nb*");
        }
    }
    live.console.services.PumpUntil([&] { return live.Find(container, fresh) == 0; });

    // A virtual group's menu leaves out what does not apply to it.
    CGroupNode* desks = live.NodeOf<CGroupNode>(live.Find(container, taken));
    ASSERT_NE(desks, nullptr);
    const CHeadlessMenu menu = live.console.host.View(0).ScopeMenu(desks->GetScopeItem());
    // For a single virtual group the entries are left out altogether, whereas the container below
    // keeps its entries and greys them. The two rules are checked in different ways for that
    // reason.
    for (long hidden : {153L, 157L, 32979L, 32875L, 32874L, 32908L, 32884L, 32905L, 32981L, 32982L, 32983L})
        EXPECT_EQ(EntryOf(menu, hidden), nullptr) << hidden;
    // The container's entries are all disabled.
    const CHeadlessMenu containerMenu = live.console.host.View(0).ScopeMenu(container);
    // Without this check an empty menu would let the loop below pass without having looked at a
    // single entry.
    EXPECT_FALSE(containerMenu.Entries().empty());
    for (const auto& entry : containerMenu.Entries())
        if (!(entry.flags & MF_SEPARATOR)) {
            EXPECT_TRUE(entry.flags & MF_GRAYED) << entry.commandId;
        }
    live.console.services.answer = IDYES;
    live.console.services.boxes.clear();
    EXPECT_EQ(desks->OnDelete(console), S_OK);
    ASSERT_FALSE(live.console.services.boxes.empty());
    EXPECT_EQ(live.console.services.boxes[0].text, FormatText(7029)) << "a virtual group asks the group question";
}

TEST_F(ComputerGroupNodesTest, WithoutTheBrowseRightNoVirtualGroupShows) {
    const std::wstring login = L"scope-no-virtual";
    {
        LiveConsole admin;
        ASSERT_TRUE(admin.connected);
        UserAccountRecord account;
        account.name = login;
        account.permissions.FromString(L"SHOW_EVENTS");
        ASSERT_TRUE(admin.connection().AddUserAccount(account, L"no-virtual-secret"));
        // The virtual group exists before the restricted account logs in, so the expansion of the
        // root group has something that it must leave out.
        ASSERT_TRUE(admin.connection().AddVirtualGroup(0, Wildcard(Unique(L"Hidden"), L"x*")));
    }
    LiveConsole restricted(login, L"no-virtual-secret");
    ASSERT_TRUE(restricted.connected);
    ASSERT_NE(restricted.rootGroup, nullptr);
    ASSERT_TRUE(restricted.WaitAsync());
    CClientManager& registry = restricted.console.root().GetClientManager();
    EXPECT_EQ(registry.FindReal(kVirtualGroupContainer), nullptr) << "not on loading";

    // Nor by a later insertion: once a later group is in, none came.
    {
        LiveConsole admin;
        ASSERT_TRUE(admin.connected);
        // Added while the restricted console is open, so this time the group would have to be kept
        // out when the server's change is handled and not on loading.
        ASSERT_TRUE(admin.connection().AddVirtualGroup(0, Wildcard(Unique(L"Hidden"), L"y*")));
    }
    const std::wstring later = Unique(L"Later");
    uint32_t laterId = 0;
    ASSERT_TRUE(restricted.connection().InsertGroupNode(0, later, laterId));
    // The changes come in order and this group was inserted after the virtual one. Once it is
    // visible, a virtual group would have been too.
    ASSERT_TRUE(restricted.console.services.PumpUntil(
        [&] { return restricted.Find(restricted.rootGroup->GetScopeItem(), later) != 0; }));
    EXPECT_EQ(registry.FindReal(kVirtualGroupContainer), nullptr);
    // The instance's agent computer may sit under the root as well.
    for (CComputerGroupBase* child : restricted.rootGroup->GetChildren()) {
        // Computers among the children give null here and are passed over. The groups that remain
        // must be ordinary ones, which also catches a virtual group placed directly under the root
        // without its container.
        if (auto* group = dynamic_cast<CGroupNode*>(child)) {
            EXPECT_EQ(group->GetGroupKind(), 1) << WideToUtf8(group->GetDisplayName());
        }
    }
    EXPECT_TRUE(restricted.connection().DeleteNode(laterId));
}

// The timing run is a diagnostic of the icon updates: it is in no menu,
// and it reports the two timings after marking every computer child.
TEST_F(ComputerGroupNodesTest, TheTimingRunMarksTheComputersAndReportsBothTimings) {
    LiveConsole live;
    SampleTree tree;
    HSCOPEITEM groupItem = 0;
    ASSERT_TRUE(ExpandSampleGroup(live, tree, groupItem));
    CGroupNode* group = live.NodeOf<CGroupNode>(groupItem);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(EntryOf(live.console.host.View(0).ScopeMenu(groupItem), 32770), nullptr);
    live.console.services.boxes.clear();
    bool handled = false;
    // The command is given to the node directly because no menu offers it.
    ASSERT_EQ(group->ProcessCommand(32770, handled, CCT_SCOPE), S_OK);
    EXPECT_TRUE(handled);
    for (const wchar_t* name : {L"alpha", L"beta"}) {
        CComputerNode* computer = live.NodeOf<CComputerNode>(live.Find(groupItem, name));
        ASSERT_NE(computer, nullptr);
        // The state left behind by the run. A computer that had been skipped would still have its
        // former state.
        EXPECT_EQ(computer->StateIcon().GetState(), 20000) << WideToUtf8(name);
    }
    // One box for each timing, in this order. The captions are compared and the texts are not,
    // since the measured times differ from run to run.
    ASSERT_EQ(live.console.services.boxes.size(), 2u);
    EXPECT_EQ(live.console.services.boxes[0].caption, L"Runtime seticon 10000 rechner");
    EXPECT_EQ(live.console.services.boxes[1].caption, L"vSetComputerState 10000 rechner");
    ASSERT_TRUE(live.connection().DeleteNode(tree.group));
}

}  // namespace
