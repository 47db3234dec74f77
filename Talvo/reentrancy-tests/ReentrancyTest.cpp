// Nodes that the server's changes remove while their own handler or dialog
// is on the stack: a package removed while its update's wait dialog runs, a
// group removed while its paste waits for the server, a computer deleted
// while its host-name dialog is open. Each node is marked removed at once,
// leaves the tree and the views, and is destroyed only once its handler has
// returned. The program runs under AddressSanitizer in CI: a node destroyed
// too early shows there as a use after free of the node's memory.

#include "CComputerNode.h"
#include "CGroupNode.h"
#include "CInsertNewComputerDialog.h"
#include "CRootGroupNode.h"
#include "CSoftwareNode.h"
#include "CSoftwareRepositoryNode.h"
#include "CUpdateSoftwareWaitDialog.h"
#include "DialogTestSupport.h"
#include "GroupDialogRunners.h"
#include "ReentrancyConsole.h"
#include "SoftwareResources.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using console::CComputerNode;
using console::CGroupNode;

constexpr uint32_t kTargetGroup = 20;
constexpr uint32_t kComputer = 40;
constexpr uint32_t kNewComputer = 50;
constexpr uint32_t kMailGuard = 17;

std::string Item(uint32_t id, const char* kind, const char* name) {
    return "<Config Name=\"" + std::to_string(id) + "\">" + kind + "<Config Name=\"NodeInfoTagName\">" + name +
           "</Config><Config Name=\"NodeInfoTagNetName\">" + name + "</Config></Config>";
}

std::string Bytes(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += "<pchData>" + std::to_string(c) + "</pchData>";
    return out;
}

std::string SoftwareEntry(uint32_t id, const char* name, const char* installer) {
    return "<Config Name=\"Software\"><Config Name=\"ID\">" + std::to_string(id) + "</Config><Config Name=\"Name\">" +
           name + "</Config><Config Name=\"WithInstaller\">1</Config><Config Name=\"Installer\">" + installer +
           "</Config><Config Name=\"Static\">0</Config><Config Name=\"Icons\"></Config>"
           "<Config Name=\"Version\">2.1</Config></Config>";
}

// The changes by which the server reports a node leaving the group and a
// new computer in it (the group's next change of its children).
ChangeItem LeftGroup(uint32_t id, uint32_t group) {
    return {id, "Unknown", {{"DataType", "6"}, {"NodeInfoParentID", std::to_string(group)}}};
}
ChangeItem Inserted(uint32_t id, uint32_t group, const char* name) {
    return {id,
            "Computer",
            {{"DataType", "5"},
             {"NodeInfoParentID", std::to_string(group)},
             {"NodeInfoTagName", name},
             {"NodeInfoTagNetName", name},
             {"NodeStatus", "20000"}}};
}

struct ReentrancyTest : ::testing::Test {
    void SetUp() override {
        DialogTestApp();
        LoadTestCatalogue();
        WriteScriptedConsoleFiles(dir.Path(), server.Port(), "/");
        ScriptLogin(server);
        const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config><Config Name=\"0\">Group"
                                 "<Config Name=\"NodeInfoTagName\">Test Root</Config></Config></Config>";
        server.On("GetNodeInfo", "<GetNodeInfoResponse><cSoapArray>" + FaultServer::Base64(root) +
                                     "</cSoapArray></GetNodeInfoResponse>");
        const std::string children = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" +
                                     Item(kTargetGroup, "Group", "Target") + Item(kComputer, "Computer", "pc-1") +
                                     "</Config>";
        server.On("GetGroupNodeChildren", "<GetGroupNodeChildrenResponse><cSoapArray>" + FaultServer::Base64(children) +
                                              "</cSoapArray></GetGroupNodeChildrenResponse>");
        server.On("GetAsyncReplyDime", [this](const std::string&) { return channel.Next(); });
        server.On("GetNodesPermissions", "<GetNodesPermissionsResponse><cCurUserPermissions>All</cCurUserPermissions>"
                                         "</GetNodesPermissionsResponse>");
        server.On("GetNodesSoftwareInfo", "<CSoftwareInfoResponse><return><ulError>0</ulError></return>"
                                          "</CSoftwareInfoResponse>");
        const std::string software = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>" +
                                     SoftwareEntry(kMailGuard, "Mail guard", "setup.sh") +
                                     SoftwareEntry(18, "Web filter", "filter.sh") + "</Config>";
        server.On("GetAllSoftware",
                  "<CSoapDynamicByteArray>" + Bytes(software) + "<ulError>0</ulError></CSoapDynamicByteArray>");
        server.On("GetNodeHostName", "<GetNodeHostNameResponse><szName>pc-1</szName></GetNodeHostNameResponse>");
        for (const char* operation : {"UpdateSoftware", "RenameNodeHostName"}) server.On(operation, "<empty/>");
        registry = std::make_unique<CScopedEnv>("ORLANI_REGISTRY", (dir / "registry.ini").string());
        console = std::make_unique<ReentrancyConsole>();
        ASSERT_EQ(console->Connect(), S_OK);
        // The channel is open before any change is queued.
        ASSERT_TRUE(console->services.PumpUntil([this] { return Count("GetAsyncReplyDime") > 0; }));
        rootGroup = console->root().GetRootGroupNode();
        ASSERT_NE(rootGroup, nullptr);
        rootItem = rootGroup->GetScopeItem();
        ASSERT_EQ(console->host.Expand(rootItem), S_OK);
        // A second view lists the members of the root group throughout.
        CGroupNode::SetCurrentView(CGroupNode::kMembersView);
        console->host.OpenView();
        ASSERT_EQ(console->host.View(1).SelectScope(rootItem), S_OK);
        ASSERT_EQ(Rows(), (std::vector<std::wstring>{L"Target", L"pc-1"}));
    }
    void TearDown() override {
        console.reset();
        SetSoftwareDialogs({});
        CComputerNode::SetDialogs({});
        CGroupNode::SetDialogs({});
        CComputerGroupBase::SetDialogs({});
        CGroupNode::SetCurrentView(CGroupNode::kErrorStatesView);
    }

    size_t Count(const std::string& operation) {
        const auto received = server.Received();
        return static_cast<size_t>(std::count(received.begin(), received.end(), operation));
    }
    HSCOPEITEM Find(HSCOPEITEM parent, const std::wstring& name) { return console->host.FindChild(parent, name); }
    template <class T>
    T* NodeOf(HSCOPEITEM item) {
        const auto* scope = console->host.Item(item);
        return scope ? dynamic_cast<T*>(reinterpret_cast<CBaseNodeItem*>(scope->cookie)) : nullptr;
    }
    std::vector<std::wstring> Rows() {
        std::vector<std::wstring> rows = console->RowNames(1);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Sends the changes through the channel and, once the console's channel
    // handed them to the user-interface thread, runs that thread's queue
    // (from wherever the test is: a hook on the stack of a node's code).
    bool Deliver(const std::vector<ChangeItem>& items) {
        const size_t before = console->services.Posted();
        channel.Send(items);
        if (!WaitPosted(before)) return false;
        console->services.Pump();
        return true;
    }
    bool WaitPosted(size_t before) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (console->services.Posted() == before) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    CTestTempDir dir;
    FaultServer server;
    ScriptedChannel channel;
    std::unique_ptr<CScopedEnv> registry;
    std::unique_ptr<ReentrancyConsole> console;
    CRootGroupNode* rootGroup = nullptr;
    HSCOPEITEM rootItem = 0;
};

// A group pasted onto waits for the server's move; meanwhile the server
// reports that the group itself left its parent, and a new computer there.
// The changes apply once the call's wait ended, with the paste still on the
// stack: the group leaves the tree and the views at once and is destroyed
// after the paste returned.
TEST_F(ReentrancyTest, AGroupRemovedDuringItsPasteGoesAfterThePaste) {
    const HSCOPEITEM targetItem = Find(rootItem, L"Target");
    auto* target = NodeOf<CGroupNode>(targetItem);
    ASSERT_NE(target, nullptr);

    // The changes reach the console while the move is in flight.
    server.On("MoveNodes", [this](const std::string&) {
        const size_t before = console->services.Posted();
        channel.Send({LeftGroup(kTargetGroup, 0), Inserted(kNewComputer, 0, "pc-new")});
        WaitPosted(before);
        return std::string("<MoveNodesResponse><ulErrorCode>0</ulErrorCode></MoveNodesResponse>");
    });
    bool applied = false;
    bool removedDuringPaste = false;
    size_t heldDuringPaste = 0;
    console->services.afterWait = [&] {
        if (Count("MoveNodes") == 0) return false;
        console->services.Pump();
        applied = Find(rootItem, L"pc-new") != 0 && Find(rootItem, L"Target") == 0;
        // Read on the node's own memory: marked removed, not destroyed.
        removedDuringPaste = target->IsRemovedNode() && target->IsRemoved();
        heldDuringPaste = CRetiredNodes::TotalCount();
        return true;
    };

    // The computer's row is cut in the view that lists the root group.
    CHeadlessView& view = console->host.View(1);
    const std::vector<std::wstring> shown = console->RowNames(1);
    const auto row = std::find(shown.begin(), shown.end(), L"pc-1");
    ASSERT_NE(row, shown.end());
    ASSERT_EQ(view.SelectResults({static_cast<size_t>(row - shown.begin())}), S_OK);
    view.Cut();
    EXPECT_EQ(view.Paste(targetItem), E_UNEXPECTED) << "the server moves the computer";
    EXPECT_EQ(Count("MoveNodes"), 1u);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(removedDuringPaste);
    EXPECT_EQ(heldDuringPaste, 1u);

    // Out of the tree, the registry and the views at once.
    EXPECT_EQ(Find(rootItem, L"Target"), 0u);
    EXPECT_TRUE(console->root().GetClientManager().FindAll(kTargetGroup).empty());
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"pc-1", L"pc-new"}));
    EXPECT_EQ(rootGroup->GetChildren().size(), 2u);
    // Destroyed once the paste has returned, by the queued purge.
    EXPECT_TRUE(target->IsRemovedNode());
    EXPECT_EQ(CRetiredNodes::TotalCount(), 1u);
    console->services.Pump();
    EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
}

// While the computer's host-name dialog is open, the server deletes the
// computer: the deletion (kind 7) reselects it in the views, its removal
// from the group (kind 6) takes it out of the tree, and the group's next
// change comes in too. The dialog stays until the user ends it; OK then
// sends nothing for the node that went, and the node goes after the dialog.
TEST_F(ReentrancyTest, AComputerDeletedWhileItsHostNameDialogIsOpenGoesAfterTheDialog) {
    InstallGroupDialogs();
    const HSCOPEITEM computerItem = Find(rootItem, L"pc-1");
    auto* computer = NodeOf<CComputerNode>(computerItem);
    ASSERT_NE(computer, nullptr);
    CHeadlessView& view = console->host.View(0);
    ASSERT_EQ(view.SelectScope(computerItem), S_OK);

    bool found = false;
    bool applied = false;
    bool removedWhileOpen = false;
    bool dialogStayed = false;
    size_t heldWhileOpen = 0;
    WhenModal<CInsertNewComputerDialog>(
        [&](CInsertNewComputerDialog& dialog) {
            applied = Deliver({{kComputer, "Computer", {{"DataType", "7"}, {"NodeHasChildren", "True"}}},
                               LeftGroup(kComputer, 0),
                               Inserted(kNewComputer, 0, "pc-new")}) &&
                      Find(rootItem, L"pc-new") != 0 && Find(rootItem, L"pc-1") == 0;
            removedWhileOpen = computer->IsRemovedNode() && computer->IsRemoved();
            heldWhileOpen = CRetiredNodes::TotalCount();
            dialogStayed = dialog.isVisible();
            dialog.findChild<QPushButton*>("1")->click();
        },
        &found);
    EXPECT_EQ(view.RunProperties(), S_FALSE);
    EXPECT_TRUE(found);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(removedWhileOpen);
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(heldWhileOpen, 1u);
    EXPECT_EQ(Count("RenameNodeHostName"), 0u) << "nothing is sent for a computer that went";

    EXPECT_EQ(Find(rootItem, L"pc-1"), 0u);
    EXPECT_TRUE(console->root().GetClientManager().FindAll(kComputer).empty());
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Target", L"pc-new"}));
    EXPECT_TRUE(computer->IsRemovedNode());
    EXPECT_EQ(CRetiredNodes::TotalCount(), 1u);
    console->services.Pump();
    EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
}

// The package's update runs its wait dialog (343) while the server removes
// the package: the removal reaches the repository inside the dialog's modal
// loop and waits for the end of the update; it applies once the dialog
// ended, with the package's command still on the stack, and the node goes
// after the command.
TEST_F(ReentrancyTest, APackageRemovedWhileItsWaitDialogRunsGoesAfterTheCommand) {
    CUpdateSoftwareWaitDialog::Install();
    CSoftwareRepositoryNode* repository = console->root().GetSoftwareRepositoryNode();
    ASSERT_NE(repository, nullptr);
    const HSCOPEITEM repositoryItem = repository->GetScopeItem();
    ASSERT_EQ(console->host.Expand(repositoryItem), S_OK);
    const HSCOPEITEM packageItem = Find(repositoryItem, L"Mail guard");
    auto* package = NodeOf<CSoftwareNode>(packageItem);
    ASSERT_NE(package, nullptr);
    // The second view shows the package's summary.
    ASSERT_EQ(console->host.View(1).SelectScope(packageItem), S_OK);
    ASSERT_EQ(console->RowNames(1), std::vector<std::wstring>{L"Mail guard"});

    server.Hold("UpdateSoftware");
    bool found = false;
    bool reached = false;
    bool keptWhileRunning = false;
    WhenModal<CUpdateSoftwareWaitDialog>(
        [&](CUpdateSoftwareWaitDialog& dialog) {
            // The removal reaches the repository while the update runs.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (server.Waiting("UpdateSoftware") == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            reached = Deliver({{kMailGuard, "Software", {{"DataType", "9"}}}});
            keptWhileRunning = dialog.IsRunning() && repository->IsUpdating() && !package->IsRemovedNode() &&
                               Find(repositoryItem, L"Mail guard") != 0;
            server.Release("UpdateSoftware");
            auto* closer = new QTimer(&dialog);
            QObject::connect(closer, &QTimer::timeout, &dialog, [&dialog, closer] {
                if (dialog.IsRunning()) return;
                closer->stop();
                dialog.findChild<QPushButton*>("1")->click();
            });
            closer->start(1);
        },
        &found);
    EXPECT_EQ(console->host.View(0).RunScopeCommand(packageItem, kUpdatePackageCommand), S_OK);
    EXPECT_TRUE(found);
    EXPECT_TRUE(reached);
    EXPECT_TRUE(keptWhileRunning) << "the removal waits for the end of the update";

    EXPECT_EQ(Find(repositoryItem, L"Mail guard"), 0u);
    EXPECT_EQ(repository->FindChild(kMailGuard), nullptr);
    EXPECT_TRUE(console->RowNames(1).empty()) << "the summary row went with the node";
    EXPECT_TRUE(package->IsRemovedNode());
    EXPECT_EQ(CRetiredNodes::TotalCount(), 1u);
    console->services.Pump();
    EXPECT_EQ(CRetiredNodes::TotalCount(), 0u);
    EXPECT_EQ(console->ChildNames(repositoryItem), std::vector<std::wstring>{L"Web filter"});
}

}  // namespace
