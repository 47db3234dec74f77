// The console's network import through the real server in the test process,
// over a fake network (the provider "Windows Network", domain "CORP" with
// "\\PC1" and "\\PC2", the empty domain "EMPTY"): the whole network or the
// server's own workgroup, compared with the tree; the browser service and
// the import rights checked first; an import task run by hand fills the
// tree.

#include "BrowserServiceDouble.h"
#include "NodeOpsTestSupport.h"

#include "../../jobs/tests/FakeNetworkBrowser.h"
#include "../../jobs/tests/RecordingInfoJobs.h"

#include "service/INetworkInfo.h"
#include "service/IServiceStatus.h"
#include "service/NetTools.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;

using browsetest::BrowserService;

// This computer's workgroup as the server's network information tells it.
class OwnWorkgroup : public INetworkInfo {
public:
    OwnWorkgroup() { SetNetworkInfo(this); }
    // The server's own source goes back in place.
    ~OwnWorkgroup() override { LoadNetapi32(); }
    uint32_t GetServerInfo(const std::wstring&, ServerInfo101&) override { return 50; }
    bool GetLocalWorkgroup(std::wstring& name) override {
        name = workgroup;
        return !workgroup.empty();
    }
    std::wstring workgroup = L"CORP";
};

class NetworkImportOps : public nodeops::NodeOpsTest {
protected:
    // The recorder takes the place of the computer jobs that the server's
    // start registered (no computer of the fake network is probed), and
    // gives it back before the server stops.
    void SetUp() override {
        nodeops::NodeOpsTest::SetUp();
        network.SetUpCorp();
        recorder = std::make_unique<RecordingJobs>();
    }
    void TearDown() override {
        recorder.reset();
        nodeops::NodeOpsTest::TearDown();
    }

    // "action|path|display name|network name|node id" of each record, or the
    // fault's message id as "fault <id>".
    std::vector<std::string> Import(bool all) {
        std::vector<CAddRemoveNodeInfo>* records = nullptr;
        if (soap_call_ImportNetworkNeighbourhood(soap(), endpoint(), "", all, records) != SOAP_OK)
            return {"fault " + std::to_string(AdminFaultMessage())};
        std::vector<std::string> rows;
        if (!records) return rows;
        for (const CAddRemoveNodeInfo& record : *records)
            rows.push_back(std::to_string(record.action) + "|" + record.nodePath + "|" + record.displayName + "|" +
                           record.computerHostName + "|" +
                           (record.nodeID == kNoNode ? std::string("-") : std::to_string(record.nodeID)));
        return rows;
    }

    FakeNetworkBrowser network;
    BrowserService browser;
    OwnWorkgroup own;
    std::unique_ptr<RecordingJobs> recorder;
};

TEST_F(NetworkImportOps, TheWholeNetworkIsGroupedByProviderAndDomain) {
    // PC2 is in the tree already, elsewhere: the comparison names its place
    // to leave and the browsed one to enter.
    const uint32_t office = Container().InsertGroupNode(0, L"Office", kNoNode, L"");
    const uint32_t pc2 = Container().AddComputerNode(office, L"PC2", L"PC2", kNoNode, L"", false);
    ASSERT_NE(pc2, kNoNode);
    EXPECT_EQ(Import(true),
              (std::vector<std::string>{"0|Windows Network/CORP|PC1|PC1|-", "1|Office|PC2|PC2|" + std::to_string(pc2),
                                        "0|Windows Network/CORP|PC2|PC2|-"}));
    EXPECT_EQ(browser.asked, L"Browser");
    // The console decides what is added: the answer changed nothing.
    uint32_t id = 0;
    EXPECT_FALSE(Container().FindComputerByNetName(L"PC1", id));
}

TEST_F(NetworkImportOps, TheOwnWorkgroupGivesItsNameAsTheGroupOrNothing) {
    struct Case {
        const char* what;
        std::wstring workgroup;
        INetworkBrowser::Lookup lookup;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"resolved", L"CORP", INetworkBrowser::Lookup::Found, {"0|CORP|PC1|PC1|-", "0|CORP|PC2|PC2|-"}},
        {"unknown to the network", L"CORP", INetworkBrowser::Lookup::NotFound, {}},
        {"no workgroup of its own", L"", INetworkBrowser::Lookup::Found, {}},
        {"the network cannot be asked", L"CORP", INetworkBrowser::Lookup::Failed, {"fault 26"}},
    };
    for (const Case& c : cases) {
        own.workgroup = c.workgroup;
        network.SetWorkgroup(c.lookup, FakeNetworkBrowser::Domain(L"CORP"));
        EXPECT_EQ(Import(false), c.expected) << c.what;
    }
    EXPECT_EQ(network.LookedUp(), L"CORP");
    // Only the own workgroup was walked, never the top of the network.
    EXPECT_EQ(network.Enumerations(nullptr), 0);
}

TEST_F(NetworkImportOps, WithoutTheBrowserServiceNothingIsBrowsed) {
    browser.running = false;
    EXPECT_EQ(Import(true), (std::vector<std::string>{"fault 7755"}));
    EXPECT_EQ(network.AllEnumerations(), 0);
    // A user without the import rights learns nothing of the service.
    auto plain = User(L"plain", {gBrowseNodes});
    std::vector<CAddRemoveNodeInfo>* records = nullptr;
    EXPECT_NE(soap_call_ImportNetworkNeighbourhood(plain->soap(), plain->endpoint(), "", true, records), SOAP_OK);
    EXPECT_EQ(consoletest::MessageIdOfFault(plain->FaultText()), 7371) << plain->FaultText();
}

TEST_F(NetworkImportOps, AContainerThatCannotBeEnumeratedGivesFewerComputers) {
    const NetResourceRecord provider = FakeNetworkBrowser::Provider();
    network.SetChildren(&provider, {FakeNetworkBrowser::Domain(L"DOWN"), FakeNetworkBrowser::Domain(L"CORP")});
    const NetResourceRecord down = FakeNetworkBrowser::Domain(L"DOWN");
    network.FailOpen(&down);
    EXPECT_EQ(Import(true),
              (std::vector<std::string>{"0|Windows Network/CORP|PC1|PC1|-", "0|Windows Network/CORP|PC2|PC2|-"}));
    EXPECT_EQ(network.Enumerations(&down), 1);
}

TEST_F(NetworkImportOps, AnImportTaskRunByHandFillsTheTree) {
    Task task;
    task.name = "browse the network";
    task.periodicity = 0;  // once, long ago: only by hand
    task.start = 1000;
    task.weekDays = 127;
    SoapImportConfig config;
    config.importType = 2;
    config.adsImportSetting = 0;
    config.networkImportSetting = 1;
    struct empty out;
    ASSERT_EQ(soap_call_AddImportTask(soap(), endpoint(), "", &task, &config, &out), SOAP_OK) << admin->FaultText();
    ExtTaskArrayResponse listed;
    ASSERT_EQ(soap_call_GetTasks(soap(), endpoint(), "", 5, listed), SOAP_OK) << admin->FaultText();
    ASSERT_TRUE(listed.return_.array && listed.return_.array->size() == 1u);
    const unsigned int taskId = listed.return_.array->front().id;
    ASSERT_EQ(soap_call_ExecuteTask(soap(), endpoint(), "", kNoNode, taskId, &out), SOAP_OK) << admin->FaultText();
    // The run ends in SUCCESS with both computers in the browsed groups.
    uint32_t pc1 = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end && !Container().FindComputerByNetName(L"PC2", pc1))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Container().FindComputerByNetName(L"PC1", pc1));
    uint32_t corp = 0, provider = 0, root = kNoNode;
    ASSERT_TRUE(Container().GetParentId(pc1, corp));
    ASSERT_TRUE(Container().GetParentId(corp, provider));
    ASSERT_TRUE(Container().GetParentId(provider, root));
    EXPECT_EQ(root, 0u);
    std::wstring name;
    EXPECT_TRUE(Container().GetNodeName(corp, name));
    EXPECT_EQ(name, L"CORP");
    EXPECT_TRUE(Container().GetNodeName(provider, name));
    EXPECT_EQ(name, L"Windows Network");
    int state = 3;
    while (std::chrono::steady_clock::now() < end) {
        ExtTaskArrayResponse again;
        ASSERT_EQ(soap_call_GetTasks(soap(), endpoint(), "", 5, again), SOAP_OK) << admin->FaultText();
        if ((state = again.return_.array->front().state) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(state, 0);
}

}  // namespace
