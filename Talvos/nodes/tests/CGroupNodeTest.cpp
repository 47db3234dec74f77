#include "nodes/CComputerNode.h"
#include "nodes/CGroupNode.h"

#include "NodeTestSupport.h"

#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include <gtest/gtest.h>

namespace {

// The server configuration with a default update mirror, registered while
// the fixture lives.
class CGroupNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = std::make_unique<CServerServiceConfig>(dir.wfile("server.xml"));
        config->SetVekDefaultGux(L"mirror7");
        SetServerConfig(config.get());
    }
    void TearDown() override { SetServerConfig(nullptr); }

    nodetest::TempDir dir;
    std::unique_ptr<CServerServiceConfig> config;
};

TEST_F(CGroupNodeTest, TheRootUsesTheDefaultMirrorOfItsOwn) {
    CGroupNode root(0, 0);
    EXPECT_FALSE(root.GetAutoUpdateSettings().inherit);
    EXPECT_EQ(root.GetAutoUpdateSettings().server, L"mirror7");
    root.SetName(L"Network");
    EXPECT_EQ(root.UpdateData().GetChild(L"specific")->GetChild(L"AutomaticUpdate_server")->GetString(), L"mirror7");

    CGroupNode group(0, NODE_ID_NONE);
    EXPECT_TRUE(group.GetAutoUpdateSettings().inherit);
    EXPECT_EQ(group.GetAutoUpdateSettings().server, L"");
    EXPECT_FALSE(group.IsComputer());
}

TEST_F(CGroupNodeTest, AComputerWithTheOlderTestKeyTakesTheDefaultMirror) {
    CComputerNode computer(0, L"PC", L"pc", NODE_ID_NONE);
    CConfigTree data;
    data.AddChild(L"specific")->AddChild(L"UseUpdateTestUri");
    computer.LoadData(data);
    EXPECT_EQ(computer.GetAutoUpdateSettings().server, L"mirror7");
    TestAndClearNodesModified();
}

}  // namespace
