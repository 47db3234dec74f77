// A computer node against the real server: a computer made on the server
// reaches the expanded root group, lists no products while it has none,
// edits its host name through the host-name dialog, and goes from the tree
// when its deletion (asked with the question for a computer without
// software) has reached the server.

#include "CComputerNode.h"
#include "CProductNode.h"
#include "CRootGroupNode.h"
#include "ConsoleHarness.h"
#include "ConsoleMessageIds.h"
#include "ProductMessageIds.h"
#include "TalvosFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using console::CComputerNode;
using console::CProductNode;

std::wstring UniqueName(const std::wstring& base) {
    static std::atomic<int> counter{0};
    return base + L"-" + std::to_wstring(::getpid()) + L"-" + std::to_wstring(++counter);
}

struct ComputerNodeLiveTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        CProductNode::SetViewMode(0);
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override {
        CComputerNode::SetDialogs({});
        CProductNode::SetViewMode(0);
    }
    TalvosFixture& server = TalvosFixture::Get();
};

TEST_F(ComputerNodeLiveTest, AComputerWithoutSoftwareEditsItsHostNameAndGoesWhenDeleted) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", Utf8ToWide(TalvosFixture::kAdminPassword)), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    const HSCOPEITEM rootItem = rootGroup->GetScopeItem();
    ASSERT_EQ(console.host.Expand(rootItem), S_OK);

    const std::wstring name = UniqueName(L"live-pc");
    uint32_t id = 0;
    ASSERT_TRUE(connection.InsertComputerNode(0, name, L"live-pc.example.test", id));
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.host.FindChild(rootItem, name) != 0; }));
    const HSCOPEITEM item = console.host.FindChild(rootItem, name);
    auto* computer = dynamic_cast<CComputerNode*>(reinterpret_cast<CBaseNodeItem*>(console.host.Item(item)->cookie));
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->GetNodeId(), id);

    // No software: no product children, an empty product list.
    ASSERT_EQ(console.host.Expand(item), S_OK);
    EXPECT_TRUE(computer->GetProducts().empty());
    CHeadlessView& view = console.host.View(0);
    ASSERT_EQ(view.SelectScope(item), S_OK);
    ASSERT_EQ(view.Columns().size(), 2u);
    EXPECT_EQ(view.Columns()[0].title, FormatText(7451));
    EXPECT_EQ(view.Columns()[1].title, FormatText(7452));
    EXPECT_TRUE(view.Results().empty());
    long flags = 0;
    view.ScopeMenu(item);
    computer->UpdateMenuState(32916, std::wstring(), flags);
    EXPECT_NE(flags & MF_GRAYED, 0) << "the product views need software";

    // The host-name dialog shows the server's host name and stores the new one.
    std::wstring shownHost;
    console::ComputerDialogs dialogs;
    dialogs.hostName = [&](const std::wstring&, const std::wstring&, std::wstring& hostName) {
        shownHost = hostName;
        hostName = L"live-pc2.example.test";
        return true;
    };
    CComputerNode::SetDialogs(dialogs);
    EXPECT_EQ(view.RunProperties(), S_FALSE);
    EXPECT_EQ(shownHost, L"LIVE-PC.EXAMPLE.TEST");
    std::wstring stored;
    ASSERT_TRUE(connection.GetNodeHostName(id, stored));
    EXPECT_EQ(stored, L"live-pc2.example.test");

    // Deleting asks the question for a computer without software; the node
    // goes once the server's change arrives.
    console.services.answer = IDYES;
    EXPECT_EQ(computer->OnDelete(&view), S_OK);
    ASSERT_FALSE(console.services.boxes.empty());
    EXPECT_EQ(console.services.boxes.back().text, FormatText(MSG_DELETE_COMPUTER));
    EXPECT_TRUE(console.services.PumpUntil([&] { return console.host.FindChild(rootItem, name) == 0; }));
    EXPECT_EQ(console.services.boxes.size(), 1u) << WideToUtf8(console.services.boxes.front().text);
}

}  // namespace
