// The network import as the import task runs it, over a fake network (the
// provider "Windows Network", domain "CORP" with "\\PC1" and "\\PC2", the
// empty domain "EMPTY"): the computers enter the tree in the browsed groups,
// computers held elsewhere move, the counts are logged, a workgroup lookup
// that fails ends the task with 7734 and a notification.

#include "SchedulerTestSupport.h"

#include "../../jobs/tests/FakeNetworkBrowser.h"

#include "scheduler/CServerImportTask.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerUpdater.h"
#include "scheduler/CVekImporter.h"

#include "service/CServerServiceConfig.h"
#include "service/INetworkInfo.h"
#include "service/NetTools.h"

#include <memory>

namespace schedtest {
namespace {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;
constexpr uint32_t kImportNetwork = 2;

class OwnWorkgroup : public INetworkInfo {
public:
    OwnWorkgroup() { SetNetworkInfo(this); }
    ~OwnWorkgroup() override { SetNetworkInfo(nullptr); }
    uint32_t GetServerInfo(const std::wstring&, ServerInfo101&) override { return 50; }
    bool GetLocalWorkgroup(std::wstring& name) override {
        name = L"CORP";
        return true;
    }
};

class NetworkImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseServerMessages();
        network.SetUpCorp();
    }

    // Runs an import task of the network setting; its end state.
    int RunTask(uint32_t networkSetting) {
        ServerTaskData record;
        record.TaskName = L"network import";
        record.TaskID = 10007;
        record.Type = kServerTaskImport;
        CServerImportTask task(record, ImportTaskParameters{kImportNetwork, 0, networkSetting}, environment);
        task.Execute();
        return task.GetRecord().State;
    }
    // The group names from the root down to the computer of that network
    // name, "/"-separated; "-" when the tree has no such computer.
    std::wstring PathOf(const std::wstring& netName) {
        uint32_t id = 0;
        if (!nodes.FindComputerByNetName(netName, id)) return L"-";
        std::wstring path;
        uint32_t parent = 0;
        while (nodes.GetParentId(id, parent) && parent != 0) {
            path = nodes.FindNode(parent)->GetName() + (path.empty() ? L"" : L"/") + path;
            id = parent;
        }
        return path;
    }

    FakeNetworkBrowser network;
    OwnWorkgroup own;
    CTestTempDir dir{"netimport"};
    CapturedLog log;
    CServerServiceConfig config{dir.WPath("vek.conf")};
    CNodeContainer nodes{0};
    std::vector<std::wstring> notices;
    CServerUpdater updater{&config};
    CServerMaintenance maintenance{updater, [this](const std::wstring& text) { notices.push_back(text); }, &nodes,
                                   &config};
    CServerTaskEnvironment environment{MakeEnvironment()};

private:
    CServerTaskEnvironment MakeEnvironment() {
        CServerTaskEnvironment made;
        made.maintenance = &maintenance;
        return made;
    }
};

TEST_F(NetworkImportTest, TheWholeNetworkEntersTheTreeInItsGroupsAndHeldComputersMove) {
    const uint32_t office = nodes.InsertGroupNode(0, L"Office", kNoNode, L"");
    ASSERT_NE(nodes.AddComputerNode(office, L"PC2", L"PC2", kNoNode, L"", false), kNoNode);
    EXPECT_EQ(RunTask(1), 0);
    EXPECT_EQ(PathOf(L"PC1"), L"Windows Network/CORP");
    EXPECT_EQ(PathOf(L"PC2"), L"Windows Network/CORP");
    EXPECT_TRUE(log.Contains("[7749]")) << log.Text();
    // Two to add, one to leave its old place.
    EXPECT_TRUE(log.Contains("[7750],%1=\"network import\",%2=\"2\",%3=\"1\"")) << log.Text();
    EXPECT_TRUE(notices.empty());
}

TEST_F(NetworkImportTest, TheOwnWorkgroupOrNothing) {
    struct Case {
        const char* what;
        INetworkBrowser::Lookup lookup;
        int state;
        const wchar_t* pc1Path;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"unknown to the network", INetworkBrowser::Lookup::NotFound, 0, L"-", "%2=\"0\",%3=\"0\""},
        {"the network cannot be asked", INetworkBrowser::Lookup::Failed, 1, L"-", "[7734]"},
        {"resolved", INetworkBrowser::Lookup::Found, 0, L"CORP", "%2=\"2\",%3=\"0\""},
    };
    for (const Case& c : cases) {
        network.SetWorkgroup(c.lookup, FakeNetworkBrowser::Domain(L"CORP"));
        EXPECT_EQ(RunTask(0), c.state) << c.what;
        EXPECT_EQ(PathOf(L"PC1"), c.pc1Path) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what << "\n" << log.Text();
    }
    EXPECT_EQ(network.Enumerations(nullptr), 0);
    // The failure named the network import and reached the consoles once.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(L"[7734],%1="), std::wstring::npos);
    EXPECT_NE(notices[0].find(L"[26]"), std::wstring::npos) << WideToUtf8(notices[0]);
}

}  // namespace
}  // namespace schedtest
