// The group-information windows of a session against the real server: one
// window per group, refreshed after the node changes the server posts, with
// unknown counts once its group is gone; and finding a tree node by its id.

#include "CGroupInformationManager.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

// A window that records what it was told.
struct RecordingWindow : IGroupInformationWindow {
    std::wstring name;
    std::vector<CGroupComputerInfoRecord> infos;
    int unknown = 0;
    int focus = 0;
    void SetInfo(const CGroupComputerInfoRecord& info) override { infos.push_back(info); }
    void SetUnknown() override { ++unknown; }
    void TakeFocus() override { ++focus; }
};

struct GroupInformationTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
        CGroupInformationManager::SetWindowFactory([](const std::wstring& name, CGroupInformationManager&,
                                                      const CGroupComputerInfoRecord& info,
                                                      const CGroupInformationManager::PackageList&) {
            auto window = std::make_unique<RecordingWindow>();
            window->name = name;
            window->infos.push_back(info);
            return window;
        });
    }
    void TearDown() override { CGroupInformationManager::SetWindowFactory(nullptr); }
    TalvosFixture& server = TalvosFixture::Get();
};

RecordingWindow* WindowOf(CGroupInformationManager& manager, uint32_t id) {
    return dynamic_cast<RecordingWindow*>(manager.FindWindow(id));
}

TEST_F(GroupInformationTest, WindowsFollowTheServersNodeChanges) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CGroupInformationManager* manager = console.root().GetGroupInformationManager();
    ASSERT_NE(manager, nullptr);
    CServerConnection& connection = *console.root().GetServerConnection();

    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    uint32_t rome = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Rome", rome));
    // The change of this insertion is in before any window opens.
    ASSERT_TRUE(console.services.PumpUntil([&] { return rootGroup->InsertedCount() >= 1; }));
    ASSERT_TRUE(manager->Show(0));
    ASSERT_TRUE(manager->Show(rome));
    RecordingWindow* rootWindow = WindowOf(*manager, 0);
    RecordingWindow* romeWindow = WindowOf(*manager, rome);
    ASSERT_NE(rootWindow, nullptr);
    ASSERT_NE(romeWindow, nullptr);
    EXPECT_EQ(romeWindow->name, L"Rome");
    EXPECT_EQ(rootWindow->name, console.root().GetRootGroupNode()->GetDisplayName());
    EXPECT_EQ(romeWindow->infos.size(), 1u);
    EXPECT_EQ(romeWindow->infos[0].computerCount, 0);

    // A second Show only brings the open window forward.
    EXPECT_TRUE(manager->Show(rome));
    EXPECT_EQ(romeWindow->focus, 1);
    EXPECT_EQ(manager->OpenCount(), 2u);
    // A group the server does not know opens nothing and shows no box.
    EXPECT_FALSE(manager->Show(rome + 1000));
    EXPECT_EQ(manager->OpenCount(), 2u);

    // The server's change for a new group refreshes every open window.
    uint32_t milan = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Milan", milan));
    EXPECT_TRUE(
        console.services.PumpUntil([&] { return rootWindow->infos.size() >= 2 && romeWindow->infos.size() >= 2; }));

    // Once its group is gone a window shows unknown counts at the next
    // refresh (the deletion itself reaches no node of this console: the
    // group nodes below the root group come later).
    ASSERT_TRUE(connection.DeleteNode(rome));
    uint32_t lima = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Lima", lima));
    EXPECT_TRUE(console.services.PumpUntil([&] { return romeWindow->unknown > 0; }));
    EXPECT_GE(rootWindow->infos.size(), 3u);
    EXPECT_EQ(rootWindow->unknown, 0);
    manager->OnWindowClosed(romeWindow);
    EXPECT_EQ(manager->FindWindow(rome), nullptr);
    EXPECT_EQ(manager->OpenCount(), 1u);
    EXPECT_TRUE(console.services.boxes.empty());
    ASSERT_TRUE(connection.DeleteNode(milan));
    ASSERT_TRUE(connection.DeleteNode(lima));
}

TEST_F(GroupInformationTest, WithoutAWindowFactoryNothingOpens) {
    CGroupInformationManager::SetWindowFactory(nullptr);
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CGroupInformationManager* manager = console.root().GetGroupInformationManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->Show(0));
    EXPECT_EQ(manager->OpenCount(), 0u);
    console.root().Logoff();
    EXPECT_EQ(console.root().GetGroupInformationManager(), nullptr);
}

TEST_F(GroupInformationTest, GotoNodeFindsTheNodeAlongTheServersPath) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    EXPECT_EQ(console.root().GotoNode(0), rootGroup);

    // A group below it: the root group is expanded on the way.
    uint32_t oslo = 0;
    CServerConnection& connection = *console.root().GetServerConnection();
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Oslo", oslo));
    CHelperNode* found = console.root().GotoNode(oslo);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetDisplayName(), L"Oslo");
    EXPECT_NE(found, rootGroup);
    ASSERT_TRUE(connection.DeleteNode(oslo));
    EXPECT_TRUE(console.services.boxes.empty());

    // An id the server does not know: its answer is shown, nothing found.
    EXPECT_EQ(console.root().GotoNode(oslo + 1000), nullptr);
    EXPECT_EQ(console.services.boxes.size(), 1u);
}

TEST_F(GroupInformationTest, TheRootGroupsPropertiesOpenItsWindow) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CGroupInformationManager* manager = console.root().GetGroupInformationManager();
    ASSERT_NE(manager, nullptr);
    CHeadlessView& view = console.host.View(0);
    // The root offers no properties.
    ASSERT_EQ(view.SelectScope(console.host.Root()), S_OK);
    EXPECT_EQ(view.RunProperties(), S_FALSE);
    EXPECT_EQ(manager->OpenCount(), 0u);

    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    ASSERT_EQ(view.SelectScope(rootGroup->GetScopeItem()), S_OK);
    EXPECT_NE(view.VerbStates(MMC_VERB_PROPERTIES) & ENABLED, 0);
    EXPECT_EQ(view.RunProperties(), S_FALSE) << "no page is added";
    RecordingWindow* window = WindowOf(*manager, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->name, rootGroup->GetDisplayName());
    // Asked again, the open window comes forward.
    EXPECT_EQ(view.RunProperties(), S_FALSE);
    EXPECT_EQ(manager->OpenCount(), 1u);
    EXPECT_EQ(window->focus, 1);
}

TEST_F(GroupInformationTest, AnOrdinaryGroupsPropertiesOpenItsWindow) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CGroupInformationManager* manager = console.root().GetGroupInformationManager();
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_TRUE(manager && rootGroup);
    console.host.Expand(rootGroup->GetScopeItem());
    uint32_t lisbon = 0;
    ASSERT_TRUE(console.root().GetServerConnection()->InsertGroupNode(0, L"Lisbon", lisbon));
    HSCOPEITEM item = 0;
    ASSERT_TRUE(console.services.PumpUntil(
        [&] { return (item = console.host.FindChild(rootGroup->GetScopeItem(), L"Lisbon")) != 0; }));
    CHeadlessView& view = console.host.View(0);
    ASSERT_EQ(view.SelectScope(item), S_OK);
    EXPECT_NE(view.VerbStates(MMC_VERB_PROPERTIES) & ENABLED, 0);
    EXPECT_EQ(view.RunProperties(), S_FALSE) << "no page is added";
    RecordingWindow* window = WindowOf(*manager, lisbon);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->name, L"Lisbon");
    EXPECT_TRUE(console.root().GetServerConnection()->DeleteNode(lisbon));
}

}  // namespace
