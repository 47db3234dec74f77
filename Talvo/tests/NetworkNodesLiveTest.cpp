// The network view against the real server on loopback. The server's
// browser sees the network of the test machine: its provider entry, and
// below it whatever a browse master answers (on a machine without one, the
// empty listing). Where no browser service (Samba's nmbd) runs on the test
// machine, the server refuses to browse and the console says why.

#include "CNetworkNode.h"
#include "CNetworkRootNode.h"
#include "ConsoleHarness.h"
#include "TalvosFixture.h"
#include "service/CSystemdServiceStatus.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

struct NetworkNodesLiveTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    TalvosFixture& server = TalvosFixture::Get();
};

int32_t ScopeImage(const CHeadlessHost& host, const CHelperNode& node) {
    const CHeadlessHost::ScopeItem* item = host.Item(node.GetScopeItem());
    return item ? item->image : -1;
}

// Whether the server finds its browser service: it asks the same way.
bool BrowserServiceRuns() {
    uint32_t error = 0;
    return CSystemdServiceStatus().IsRunning(L"Browser", error);
}

TEST_F(NetworkNodesLiveTest, TheServersListingsEndTheBusyStateAndTheSettingBrowsesAgain) {
    if (!BrowserServiceRuns()) GTEST_SKIP() << "no browser service (nmbd) runs here; see the case without one";
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CNetworkRootNode* network = console.root().GetNetworkRootNode();
    ASSERT_NE(network, nullptr);

    // The whole network: the provider, a container.
    ASSERT_EQ(console.host.Expand(network->GetScopeItem()), S_OK);
    EXPECT_EQ(ScopeImage(console.host, *network), CNodeIconHelper::kBusyImage);
    ASSERT_TRUE(console.services.PumpUntil([&] { return !network->IsBrowsing(); }));
    ASSERT_EQ(network->Children().size(), 1u);
    CNetworkNode* provider = network->Children()[0].get();
    EXPECT_FALSE(provider->IsLeaf());
    EXPECT_FALSE(console.host.DisplayName(provider->GetScopeItem()).empty());
    EXPECT_NE(ScopeImage(console.host, *network), CNodeIconHelper::kBusyImage);

    // Below it the browse list: its entries or the end marker end the wait
    // (the server's browse gives up within a minute).
    ASSERT_EQ(console.host.Expand(provider->GetScopeItem()), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return !provider->IsBrowsing(); }, std::chrono::seconds(90)));
    for (const auto& child : provider->Children()) EXPECT_NE(child->GetDisplayName(), L"NoMoreItemsAvail");
    EXPECT_EQ(console.host.Children(provider->GetScopeItem()).size(), provider->Children().size());

    // The server takes the setting: the root browses again and lists the
    // provider anew.
    console.services.boxes.clear();
    ASSERT_EQ(console.host.View(0).RunScopeCommand(network->GetScopeItem(), CNetworkRootNode::kAllDomainsCommand),
              S_OK);
    EXPECT_EQ(network->GetNetworkSetting(), 1u);
    ASSERT_TRUE(console.services.PumpUntil([&] { return !network->IsBrowsing() && !network->Children().empty(); }));
    EXPECT_EQ(network->Children().size(), 1u);
    EXPECT_TRUE(console.services.boxes.empty()) << WideToUtf8(console.services.boxes.front().text);
    ASSERT_EQ(console.host.View(0).RunScopeCommand(network->GetScopeItem(), CNetworkRootNode::kAllDomainsCommand),
              S_OK);
    EXPECT_EQ(network->GetNetworkSetting(), 0u);
}

TEST_F(NetworkNodesLiveTest, WithoutTheBrowserServiceTheServersRefusalIsShownAndNothingWaits) {
    if (BrowserServiceRuns()) GTEST_SKIP() << "a browser service (nmbd) runs here; see the case with one";
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));
    CNetworkRootNode* network = console.root().GetNetworkRootNode();
    ASSERT_NE(network, nullptr);
    console.services.boxes.clear();

    ASSERT_EQ(console.host.Expand(network->GetScopeItem()), S_OK);
    EXPECT_FALSE(network->IsBrowsing());
    EXPECT_NE(ScopeImage(console.host, *network), CNodeIconHelper::kBusyImage);
    EXPECT_TRUE(network->Children().empty());
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_NE(console.services.boxes[0].text.find(L"Browser"), std::wstring::npos)
        << WideToUtf8(console.services.boxes[0].text);

    // The setting itself is the server's to keep: it takes it, and the
    // browse that follows is refused the same way.
    console.services.boxes.clear();
    ASSERT_EQ(console.host.View(0).RunScopeCommand(network->GetScopeItem(), CNetworkRootNode::kAllDomainsCommand),
              S_OK);
    EXPECT_EQ(network->GetNetworkSetting(), 1u);
    EXPECT_FALSE(network->IsBrowsing());
    EXPECT_TRUE(network->Children().empty());
    EXPECT_EQ(console.services.boxes.size(), 1u);
    ASSERT_EQ(console.host.View(0).RunScopeCommand(network->GetScopeItem(), CNetworkRootNode::kAllDomainsCommand),
              S_OK);
    EXPECT_EQ(network->GetNetworkSetting(), 0u);
}

}  // namespace
