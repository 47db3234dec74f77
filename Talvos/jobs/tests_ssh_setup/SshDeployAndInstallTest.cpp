// One setup job from a computer without agent to the product installed on
// it, all real: a console's InstallComputers of a product imported into the
// in-process server's repository, for a computer that has no agent, makes
// the server's setup job deploy the agent over SSH (sshd on port 22 of the
// program's own namespace; the package's install script starts the real
// agent, which registers), then ask that agent to install the product; the
// agent fetches the package from the server and runs its setup library.

#include "ProductPackageFixture.h"
#include "SshTestSupport.h"
#include "TargetAgent.h"

#include "ConsoleTestSupport.h"
#include "CTestTempDir.h"
#include "KvNetns.h"

#include "corlibw/StringConv.h"
#include "jobs/CServerJobBase.h"
#include "nodes/CNodeBase.h"
#include "nodes/CNodeContainer.h"
#include "service/CServerServiceConfig.h"
#include "sessions/CKvSessionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace sshtest;
using consoletest::Text;

constexpr uint32_t kProduct = 101;

// The computer's own log as the server wrote it.
std::string NodeLog(CNodeContainer& nodes, uint32_t id) {
    std::wstring name;
    if (!nodes.GetNodeLogFileName(id, name) || name.empty()) return std::string();
    for (const auto& file : fs::recursive_directory_iterator(consoletest::ConsoleTestServer::DataDir()))
        if (file.is_regular_file() && file.path().filename() == WideToUtf8(name))
            return setuptest::ReadAll(file.path());
    return std::string();
}

TEST(SshDeployAndInstallTest, OneSetupJobDeploysTheAgentAndThenInstallsTheProduct) {
    KV_REQUIRE_TEST_NAMESPACE();
    consoletest::ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    CNodeContainer& nodes = *server.Manager().GetNodeContainer();
    const fs::path data = consoletest::ConsoleTestServer::DataDir();

    CTestTempDir scratch("kvsshsetup");
    PrepareScratch(scratch.Path());
    CTestSshd sshd(scratch.Dir("sshd"));
    AddTestUsers(sshd, scratch.Path());
    ASSERT_TRUE(sshd.Start()) << sshd.Log();

    // The agent package, its installer list and the target's host key.
    MakeAgentPackage(scratch.Path(), data, "UnixAgent", "unix");
    CTestSshd::Write(data / "talvosfiles.ini", "[UnixAgent]\nFile 0=agent\\UnixAgent\\agent.tgz\n", 0644);
    fs::create_directories(data / "ssh");
    CTestSshd::Write(data / "ssh" / "known_hosts", sshd.KnownHostsLine("127.0.0.1"), 0600);
    TargetAgent agent(scratch / "target-agent");
    // The agent's local command channel is named machine-wide: one of this
    // test's own for the agent and the command below.
    const std::string channel = "ssh-setup-" + std::to_string(getpid());
    CTestSshd::Write(scratch / "start-agent.sh", "export ORLANI_AGENT_CHANNEL=" + channel + "\n" + agent.StartScript(),
                     0644);
    CTestSshd::Write(scratch / "mode", "agent", 0644);
    // The installed agent extracts packages with the archive library beside
    // it; the server's import with the one beside the server.
    fs::copy_file(KVPACK_LIBRARY_FILE, agent.root / "install" / "libKvPack.so");
    if (!fs::exists(consoletest::ConsoleTestServer::ServerDir() / "libKvPack.so"))
        fs::copy_file(KVPACK_LIBRARY_FILE, consoletest::ConsoleTestServer::ServerDir() / "libKvPack.so");

    // The addresses the deployed agent is given, and the job's waits.
    CServerServiceConfig& config = server.Manager().GetServerConfig();
    config.manual_set(L"soap", L"server_uri", L"http://127.0.0.1:" + std::to_wstring(server.SyncPort()));
    config.manual_set(L"soap", L"evhost_uri", L"http://127.0.0.1:9");
    config.manual_set(L"server.communication", L"agentport", L"7030");
    ComputerJobTimings timings = GetComputerJobTimings();
    timings.installWaitMs = 120000;
    timings.pollMs = 20;
    SetComputerJobTimings(timings);

    // The product, imported through the console's upload.
    consoletest::ConsoleClient admin(server.SyncPort());
    ASSERT_EQ(admin.Login(consoletest::kAdminName, server.AdminPassword()), SOAP_OK) << admin.FaultText();
    std::string why;
    const std::string package = setuptest::MakeProductPackage(scratch / "stage", kProduct, "Lab product", why);
    ASSERT_FALSE(package.empty()) << why;
    CSoapSoftware added{};
    ASSERT_EQ(setuptest::UploadPackage(admin, package, added), SOAP_OK) << admin.FaultText();
    // What the setup library does and where it reports.
    const fs::path report = scratch / "setup-report.txt";
    CConfigTree setup;
    setup.AddChild(L"fixture")->AddChild(L"mode", L"report");
    ASSERT_TRUE(nodes.SetNodesSetupData({0}, kProduct, setup));
    CConfigTree configuration;
    configuration.AddChild(L"fixture")->AddChild(L"report", Utf8ToWide(report.string()));
    ASSERT_TRUE(nodes.SetNodesConfigData({0}, kProduct, configuration));

    // A computer that has no agent yet.
    const uint32_t pc = nodes.AddComputerNode(0, L"Unix PC", L"127.0.0.1", CNodeContainer::kNoNode, L"", false);
    ASSERT_NE(pc, CNodeContainer::kNoNode);
    {
        // Its log, as a computer inserted by a console has one.
        CriticalSectionLock tree(nodes.GetTreeLock());
        nodes.FindNode(pc)->InitLogFile(nodes.GetLogDirectory());
    }
    ASSERT_FALSE(nodes.NodeHasSoftwareID(pc, 3, true, true));

    std::vector<unsigned int> ids{pc};
    CSoapNodeIDs list{};
    list.pulNodeIDs = ids.data();
    list.__sizepulNodeIDs = 1;
    unsigned int ret = 99;
    ASSERT_EQ(soap_call_InstallComputers(admin.soap(), admin.endpoint(), "", Text("kvinst"), Text(kPassword), list,
                                         kProduct, ret),
              SOAP_OK)
        << admin.FaultText();
    EXPECT_EQ(ret, 0u);

    // The agent was deployed and registered, and then ran the product's
    // setup from the package the server sent.
    ASSERT_TRUE(setuptest::WaitUntil([&] { return fs::exists(report) && !setuptest::ReadAll(report).empty(); },
                                     std::chrono::seconds(180)))
        << NodeLog(nodes, pc) << "\n"
        << agent.Diagnostics();
    EXPECT_NE(setuptest::ReadAll(report).find(setuptest::kInstaller), std::string::npos) << setuptest::ReadAll(report);
    EXPECT_TRUE(setuptest::WaitUntil([&] { return nodes.NodeHasSoftwareID(pc, 3, true, true); }));

    // The product's setup ends by installing its plug-in into the agent,
    // which tells the server: that ends the job.
    const kvtest::ProgramResult plugin = kvtest::RunProgram(
        {"env", "ORLANI_REGISTRY=" + (agent.root / "registry.ini").string(), "ORLANI_AGENT_CHANNEL=" + channel,
         (agent.root / "install" / "agent").string(), "--install-plugin", "fixture", AGENT_FIXTURE_PLUGIN_FILE});
    ASSERT_EQ(plugin.exitCode, 0) << plugin.output << agent.Diagnostics();
    ASSERT_TRUE(setuptest::WaitUntil([&] { return NodeLog(nodes, pc).find("[7327]") != std::string::npos; }))
        << NodeLog(nodes, pc) << "\n"
        << agent.Diagnostics();
    EXPECT_TRUE(nodes.NodeHasSoftwareID(pc, kProduct, true, true));

    // One job, in order: installation started, agent deployment, the
    // agent's registration, the product installed.
    const std::string log = NodeLog(nodes, pc);
    const size_t started = log.find("[2500]");
    const size_t deploying = log.find("[2502]");
    const size_t registered = log.find("[7423]");
    const size_t installed = log.find("[7327]");
    ASSERT_NE(started, std::string::npos) << log;
    ASSERT_NE(deploying, std::string::npos) << log;
    ASSERT_NE(registered, std::string::npos) << log;
    EXPECT_LT(started, deploying) << log;
    EXPECT_LT(deploying, registered) << log;
    EXPECT_LT(registered, installed) << log;
    SetComputerJobTimings(ComputerJobTimings());
}

}  // namespace
