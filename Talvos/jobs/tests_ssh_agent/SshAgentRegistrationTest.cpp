// The whole deployment over SSH: the installer in the server's process
// copies the package to the target (sshd on port 22 of the program's own
// namespace), whose install script starts the real agent with the options it
// got; the installer's wait ends when that agent registers with the server.

#include "SshTestSupport.h"
#include "TargetAgent.h"

#include "ConsoleTestSupport.h"
#include "CTestTempDir.h"
#include "KvNetns.h"

#include "corlibw/StringConv.h"
#include "jobs/CAgentInstallManager.h"
#include "nodes/CNodeContainer.h"
#include "service/CKvLocalizedException.h"
#include "service/CServerServiceConfig.h"
#include "sessions/CKvSessionManager.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace sshtest;

TEST(SshAgentRegistrationTest, TheInstalledAgentRegistersAndEndsTheInstallersWait) {
    KV_REQUIRE_TEST_NAMESPACE();
    consoletest::ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();

    CTestTempDir scratch("kvsshagent");
    PrepareScratch(scratch.Path());
    CTestSshd sshd(scratch.Dir("sshd"));
    AddTestUsers(sshd, scratch.Path());
    ASSERT_TRUE(sshd.Start()) << sshd.Log();

    const fs::path data = consoletest::ConsoleTestServer::DataDir();
    MakeAgentPackage(scratch.Path(), data, "UnixAgent", "unix");
    CTestSshd::Write(data / "talvosfiles.ini", "[UnixAgent]\nFile 0=agent\\UnixAgent\\agent.tgz\n", 0644);
    fs::create_directories(data / "ssh");
    CTestSshd::Write(data / "ssh" / "known_hosts", sshd.KnownHostsLine("127.0.0.1"), 0600);
    TargetAgent agent(scratch / "target-agent");
    CTestSshd::Write(scratch / "start-agent.sh", agent.StartScript(), 0644);
    CTestSshd::Write(scratch / "mode", "agent", 0644);

    CServerServiceConfig config(Utf8ToWide((scratch / "vek.conf").string()));
    config.manual_set(L"soap", L"server_uri", L"http://127.0.0.1:" + std::to_wstring(server.SyncPort()));
    config.manual_set(L"soap", L"evhost_uri", L"http://127.0.0.1:9");
    config.manual_set(L"server.communication", L"agentport", L"7030");
    SshInstallerOptions options;
    options.config = &config;  // the registrations: the running server's agent registry
    options.registrationWaitMs = 60000;

    RecordingLog nodeLog;
    CAgentInstallManager manager(nullptr, &nodeLog, L"127.0.0.1", CIpAddress::Resolve(L"127.0.0.1"), L"Unix PC", kGuid,
                                 nullptr, L"kvinst", Utf8ToWide(kPassword), L"", L"[general]$use_pull_mode=false",
                                 options);
    try {
        manager.Install();
    } catch (const Exception& e) {
        FAIL() << WideToUtf8(e.text()) << "\n" << WideToUtf8(nodeLog.Text()) << "\n" << agent.Diagnostics();
    }
    EXPECT_TRUE(nodeLog.Has(7422));
    EXPECT_TRUE(nodeLog.Has(7423)) << WideToUtf8(nodeLog.Text());

    CNodeContainer& nodes = *server.Manager().GetNodeContainer();
    bool found = false;
    std::vector<uint32_t> ids;
    nodes.CollectComputerIds(0, ids, false);
    for (uint32_t id : ids) found = found || nodes.GetComputerUUIDString(id) == kGuid;
    EXPECT_TRUE(found) << "no computer of the tree carries the agent's GUID";
}

}  // namespace
