// The node verbs against the real server: node permissions, the software
// query, the automatic update mode entries and their commands; nothing
// without a connection.

#include "CNodeContextMenuManager.h"
#include "ConsoleHarness.h"
#include "TalvosFixture.h"

#include "mmc/CHeadlessMenu.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

struct NodeContextMenuManagerTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    TalvosFixture& server = TalvosFixture::Get();
};

std::vector<long> CommandIds(const CHeadlessMenu& menu) {
    std::vector<long> ids;
    for (const auto& entry : menu.Entries()) ids.push_back(entry.commandId);
    return ids;
}

TEST_F(NodeContextMenuManagerTest, WithoutAConnectionNothingIsAddedAndEveryCheckFails) {
    TestConsole console;
    CNodeContextMenuManager manager(console.snapIn, 0, 4, false);
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    EXPECT_EQ(manager.AddMenuItems(placeholder, {0}), S_OK);
    EXPECT_TRUE(menu.Entries().empty());
    EXPECT_FALSE(manager.HasPermission({0}, L"BROWSE_NODES"));
    EXPECT_FALSE(manager.CheckNode({0}, 0, -1));
    std::vector<uint32_t> products;
    EXPECT_FALSE(manager.GetInstalledProducts({0}, products));
    bool handled = false;
    EXPECT_EQ(manager.RunAutomaticUpdateCommand(CNodeContextMenuManager::kInheritCommand, handled), S_OK);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(console.services.boxes.empty());
}

TEST_F(NodeContextMenuManagerTest, PermissionsAndTheSoftwareQueryComeFromTheServer) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    uint32_t group = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Verbs", group));
    CNodeContextMenuManager manager(console.snapIn, group, 4, false);

    EXPECT_TRUE(manager.HasPermission({0, group}, L"BROWSE_NODES"));
    EXPECT_FALSE(manager.HasPermission({}, L"BROWSE_NODES")) << "an empty list never passes";

    // A new group holds no computer, hence no software: the query succeeds
    // without software information.
    EXPECT_FALSE(manager.CheckNode({group}, 0, -1));
    ASSERT_TRUE(manager.GetSoftwareInfo().has_value()) << WideToUtf8(connection.LastError());
    EXPECT_TRUE(manager.GetSoftwareInfo()->unionIds.empty());
    std::vector<uint32_t> products = {99};
    EXPECT_TRUE(manager.GetInstalledProducts({group}, products));
    EXPECT_EQ(products, std::vector<uint32_t>{99}) << "the installed products are appended";
    EXPECT_FALSE(manager.CheckNode({group}, 0, 3)) << "product 3 is not on the group";
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
    EXPECT_TRUE(connection.DeleteNode(group));
}

TEST_F(NodeContextMenuManagerTest, AUserWithoutNodePermissionsIsRefusedForTheWholeList) {
    // A group whose own permissions give every user browsing only.
    uint32_t group = 0;
    {
        TestConsole admin;
        ASSERT_EQ(admin.Connect(L"Administrator", kAdminPassword), S_OK);
        CServerConnection& connection = *admin.root().GetServerConnection();
        UserAccountRecord account;
        account.name = L"verbs-reader";
        account.permissions.FromString(L"SHOW_EVENTS");
        ASSERT_TRUE(connection.AddUserAccount(account, L"verbs-secret"));
        ASSERT_TRUE(connection.InsertGroupNode(0, L"Browse only", group));
        ASSERT_TRUE(connection.SetNodeUserPermissions(group, {{0xFFFFFFFF, L"BROWSE_NODES"}}, false))
            << WideToUtf8(connection.LastError());
        std::vector<CNodeUserPermissionRecord> read;
        bool inherited = true;
        ASSERT_TRUE(connection.GetNodeUserPermissions(group, read, inherited));
        EXPECT_FALSE(inherited);
        const auto all =
            std::find_if(read.begin(), read.end(), [](const auto& r) { return r.accountId == 0xFFFFFFFF; });
        ASSERT_NE(all, read.end());
        EXPECT_EQ(all->permissions, L"BROWSE_NODES");
        for (const auto& r : read) EXPECT_EQ(r.permissions.find(L"All"), std::wstring::npos) << "All is expanded";
    }
    TestConsole console;
    ASSERT_EQ(console.Connect(L"verbs-reader", L"verbs-secret"), S_OK);
    CNodeContextMenuManager manager(console.snapIn, group, 4, false);
    EXPECT_TRUE(manager.HasPermission({group}, L"BROWSE_NODES"));
    EXPECT_FALSE(manager.HasPermission({group}, L"DELETE_GROUPS"));
    EXPECT_FALSE(manager.HasPermission({0, group}, L"DELETE_GROUPS")) << "one node refusing refuses the list";
}

TEST_F(NodeContextMenuManagerTest, TheAutomaticUpdateEntriesShowTheNodesSettingsAndTheirCommandsChangeThem) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    uint32_t group = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Mirrors", group));
    CNodeContextMenuManager manager(console.snapIn, group, 4, false);

    // The server knows no mirror: the inherit toggle and the explanation
    // (then the group's copy-files command).
    CHeadlessMenu menu;
    CMenuPlaceholder placeholder(&menu, 1, 0, std::wstring());
    ASSERT_EQ(manager.AddMenuItems(placeholder, {group}), S_OK);
    ASSERT_TRUE(manager.HasAutomaticUpdateSettings()) << WideToUtf8(connection.LastError());
    EXPECT_EQ(CommandIds(menu), (std::vector<long>{CNodeContextMenuManager::kInheritCommand,
                                                   CNodeContextMenuManager::kNoMirrorKnownCommand,
                                                   CNodeContextMenuManager::kCopyFilesCommand}));
    EXPECT_TRUE(manager.GetAutomaticUpdateSettings().inherit) << "a new group inherits its parent's settings";
    EXPECT_NE(menu.Entries()[0].flags & MF_CHECKED, 0);

    // The inherit command sends the flag inverted; the server keeps it.
    bool handled = false;
    ASSERT_EQ(manager.RunAutomaticUpdateCommand(CNodeContextMenuManager::kInheritCommand, handled), S_OK);
    EXPECT_TRUE(handled);
    CAutomaticUpdateModeRecord stored;
    ASSERT_TRUE(connection.GetAutomaticUpdateModeNodeSettings(group, stored));
    EXPECT_FALSE(stored.inherit);

    // A mirror number beyond the known servers does nothing; the
    // explanation is a box; other ids are not ours.
    handled = false;
    EXPECT_EQ(manager.RunAutomaticUpdateCommand(CNodeContextMenuManager::kFirstMirrorCommand, handled), S_OK);
    EXPECT_TRUE(handled);
    ASSERT_TRUE(connection.GetAutomaticUpdateModeNodeSettings(group, stored));
    EXPECT_FALSE(stored.inherit) << "nothing was sent";
    EXPECT_TRUE(console.services.boxes.empty());
    EXPECT_EQ(manager.RunAutomaticUpdateCommand(CNodeContextMenuManager::kNoMirrorKnownCommand, handled), S_OK);
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].text, FormatText(7729));
    EXPECT_EQ(console.services.boxes[0].caption, FormatText(7017));
    for (long other : {32988L, 35000L, 60998L}) {
        handled = false;
        EXPECT_EQ(manager.RunAutomaticUpdateCommand(other, handled), S_OK);
        EXPECT_FALSE(handled) << other;
        EXPECT_EQ(manager.ProcessNodeVerb(other, {group}, handled), S_OK);
        EXPECT_FALSE(handled) << other;
    }
    EXPECT_TRUE(connection.DeleteNode(group));
}

}  // namespace
