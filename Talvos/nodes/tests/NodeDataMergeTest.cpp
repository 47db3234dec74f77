#include "nodes/NodeDataMerge.h"

#include "nodes/CNodeManager.h"

#include "NodeServiceDoubles.h"

#include "corlibw/BasicXmlConfig.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

namespace nodetest {
namespace {

class NodeDataMergeTest : public NodeTreeTest {
protected:
    void TearDown() override {
        SetServerConfig(nullptr);
        NodeTreeTest::TearDown();
    }
};

TEST_F(NodeDataMergeTest, TemplatesRemoveWhatTheyNoLongerKnowAndFillInAddresses) {
    BasicXmlConfig store(temp.wfile("vek.conf"), false);
    store.manual_set(L"soap", L"server_uri", L"http://srv.example:7000/");
    store.saveToFile();
    CServerServiceConfig config(temp.wfile("vek.conf"));
    SetServerConfig(&config);

    const NodeDataTemplate templ = {
        {L"soap", {{L"server_uri", L"http://default/"}, {L"timeout", L"30"}}},
        {L"scan", {{L"level", L"low"}}},
    };
    struct Case {
        const char* what;
        bool keep;
        bool oldKeyStays;
        bool oldSectionStays;
    };
    for (const Case& c : {Case{"removing", false, false, false}, Case{"keeping", true, true, true}}) {
        CConfigTree data;
        CConfigTree* soap = data.AddChild(L"soap");
        soap->AddChild(L"timeout", L"45");
        soap->AddChild(L"retired", L"x");
        data.AddChild(L"gone")->AddChild(L"k", L"v");
        EXPECT_TRUE(MergeNodeData(data, templ, c.keep));
        EXPECT_EQ(data.GetChild(L"soap")->GetChild(L"timeout")->GetString(), L"45") << c.what;
        EXPECT_EQ(data.GetChild(L"soap")->GetChild(L"server_uri")->GetString(), L"http://srv.example:7000/") << c.what;
        EXPECT_EQ(data.GetChild(L"scan")->GetChild(L"level")->GetString(), L"low") << c.what;
        EXPECT_EQ(data.GetChild(L"soap")->HasKey(L"retired"), c.oldKeyStays) << c.what;
        EXPECT_EQ(data.HasKey(L"gone"), c.oldSectionStays) << c.what;
    }

    CConfigTree data;
    data.AddChild(L"soap")->AddChild(L"x", L"y");
    EXPECT_TRUE(MergeNodeData(data, {}, true));
    EXPECT_TRUE(data.HasNoChildren());

    std::wstring value = L"kept";
    EXPECT_FALSE(GetSoapUriSetting(value, L"general", L"server_uri"));
    EXPECT_EQ(value, L"kept");
    EXPECT_TRUE(GetSoapUriSetting(value, L"COMMUNICATION", L"Server_Uri"));
}

TEST_F(NodeDataMergeTest, RootMergesMarkTheTreeOnlyWhenSomethingChanged) {
    CNodeManager manager(*container, nullptr, 0);
    const NodeDataTemplate defaults = {{L"agent.general", {{L"use_pull_mode", L"false"}}}};
    container->SetModified(false);
    ASSERT_TRUE(manager.MergeRootConfigDefaults(3, defaults));
    EXPECT_TRUE(container->IsModified());
    CConfigTree set;
    container->GetNodeConfigData(0, 3, set, true);
    EXPECT_EQ(set.GetChild(L"agent.general")->GetChild(L"use_pull_mode")->GetString(), L"false");
    container->SetModified(false);
    manager.SetRootConfigData(3, defaults);
    EXPECT_FALSE(container->IsModified());
    manager.SetRootSetupData(3, defaults);
    EXPECT_TRUE(container->IsModified());
    CConfigTree setup;
    container->GetNodeSetupData(0, 3, setup, true);
    EXPECT_TRUE(setup.HasKey(L"agent.general"));
}

}  // namespace
}  // namespace nodetest
