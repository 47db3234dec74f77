// The network import against a real browse master (testsupport/
// CTestBrowseMaster.h: workgroup KVBROWSE, server KVMASTER) inside the test's
// own network namespace, through the server's Samba browser and its helper
// program: the whole network, the server's own workgroup read from its Samba
// configuration, a workgroup nobody serves, and the import task filling a
// tree.

#include "CTestBrowseMaster.h"
#include "CTestTempDir.h"
#include "KvNetns.h"

#include "jobs/INetworkBrowser.h"
#include "scheduler/CServerImportTask.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerUpdater.h"
#include "scheduler/CVekImporter.h"

#include "nodes/CNodeContainer.h"
#include "service/CSambaNetworkBrowser.h"
#include "service/CSambaNetworkInfo.h"
#include "service/CServerServiceConfig.h"
#include "service/NetTools.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace {

constexpr uint32_t kNoNode = 0xFFFFFFFFu;

// "group path|display name|network name" of each host.
std::vector<std::string> Rows(const std::vector<ImportHostEntry>& hosts) {
    std::vector<std::string> rows;
    for (const ImportHostEntry& host : hosts)
        rows.push_back(WideToUtf8(host.groupPath + L"|" + host.displayName + L"|" + host.netName));
    return rows;
}

class NetworkImportNetns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!KvInsideTestNamespace()) return;
        s_master = new CTestBrowseMaster();
        s_browser = new CSambaNetworkBrowser(Utf8ToWide(KV_SMBBROWSE));
        SetNetworkBrowser(s_browser);
    }
    static void TearDownTestSuite() {
        SetNetworkBrowser(nullptr);
        delete s_browser;
        s_browser = nullptr;
        delete s_master;
        s_master = nullptr;
    }

    void SetUp() override {
        KV_REQUIRE_TEST_NAMESPACE();
        ASSERT_TRUE(s_master && s_master->Ready()) << "no interface with a broadcast address could be made";
        ASSERT_TRUE(WaitForMaster()) << "the browse master never listed itself; nmbd's log:\n" << s_master->NmbdLog();
    }
    void TearDown() override { SetNetworkInfo(nullptr); }

    // The election takes a while: until the whole network names the server
    // in its workgroup (one try a second, at most four minutes, once).
    static bool WaitForMaster() {
        if (s_listed) return true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (!s_listed && std::chrono::steady_clock::now() < end) {
            std::vector<ImportHostEntry> hosts;
            CVekImporter::ImportFromNetwork(true, hosts);
            for (const ImportHostEntry& host : hosts)
                s_listed |= host.netName == Utf8ToWide(CTestBrowseMaster::kServer);
            if (!s_listed) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        return s_listed;
    }

    // The server's own workgroup as its Samba configuration names it.
    void UseOwnSambaConfiguration(const std::string& smbConf) {
        m_info = std::make_unique<CSambaNetworkInfo>(L"rpcclient", Utf8ToWide(smbConf));
        SetNetworkInfo(m_info.get());
    }

    static std::string Provider() { return WideToUtf8(CSambaNetworkBrowser::ProviderRecord().comment); }

    static inline CTestBrowseMaster* s_master = nullptr;
    static inline CSambaNetworkBrowser* s_browser = nullptr;
    static inline bool s_listed = false;
    std::unique_ptr<CSambaNetworkInfo> m_info;
    CTestTempDir m_dir{"netimport"};
};

TEST_F(NetworkImportNetns, TheWholeNetworkAndTheOwnWorkgroup) {
    std::vector<ImportHostEntry> hosts;
    CVekImporter::ImportFromNetwork(true, hosts);
    EXPECT_EQ(Rows(hosts), (std::vector<std::string>{Provider() + "/KVBROWSE|KVMASTER|KVMASTER"}));

    UseOwnSambaConfiguration(s_master->SmbConf());
    hosts.clear();
    CVekImporter::ImportFromNetwork(false, hosts);
    EXPECT_EQ(Rows(hosts), (std::vector<std::string>{"KVBROWSE|KVMASTER|KVMASTER"}));

    // A workgroup that no master serves: nothing, and no error.
    const std::string elsewhere = m_dir.Path() + "/elsewhere.conf";
    std::ofstream(elsewhere) << "[global]\nworkgroup = NOBODYHOME\n";
    UseOwnSambaConfiguration(elsewhere);
    hosts.clear();
    CVekImporter::ImportFromNetwork(false, hosts);
    EXPECT_TRUE(hosts.empty()) << Rows(hosts).front();
}

TEST_F(NetworkImportNetns, TheImportTaskPutsTheBrowsedServerIntoTheTree) {
    CServerServiceConfig config(m_dir.WPath("vek.conf"));
    CNodeContainer nodes(0);
    CServerUpdater updater(&config);
    std::vector<std::wstring> notices;
    CServerMaintenance maintenance(
        updater, [&](const std::wstring& text) { notices.push_back(text); }, &nodes, &config);
    CServerTaskEnvironment environment;
    environment.maintenance = &maintenance;
    ServerTaskData record;
    record.TaskName = L"browse import";
    record.TaskID = 10001;
    record.Type = kServerTaskImport;
    UseOwnSambaConfiguration(s_master->SmbConf());
    CServerImportTask task(record, ImportTaskParameters{2, 0, 0}, environment);
    task.Execute();
    EXPECT_EQ(task.GetRecord().State, 0);
    EXPECT_TRUE(notices.empty());
    uint32_t id = kNoNode;
    ASSERT_TRUE(nodes.FindComputerByNetName(L"KVMASTER", id));
    uint32_t group = kNoNode;
    ASSERT_TRUE(nodes.GetParentId(id, group));
    EXPECT_EQ(nodes.FindNode(group)->GetName(), L"KVBROWSE");
}

}  // namespace
