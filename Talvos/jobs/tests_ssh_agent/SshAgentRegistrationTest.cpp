// The whole deployment over SSH: the installer in the server's process
// copies the package to the target (sshd on port 22 of the program's own
// namespace), whose install script starts the real agent with the options it
// got; the installer's wait ends when that agent registers with the server.

#include "SshTestSupport.h"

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

// The agent's installation on the target: its program and message file, a
// data directory, the registry file that names both, and the settings an
// installed agent starts from.
struct TargetAgent {
    explicit TargetAgent(const fs::path& dir) : root(dir) {
        const fs::path program(AGENT_PROGRAM_FILE);
        fs::create_directories(root / "install");
        fs::create_directories(root / "data" / "logs");
        fs::copy_file(program.parent_path() / "agent_msg.kvr", root / "install" / "agent_msg.kvr");
        fs::create_symlink(program, root / "install" / "agent");
        CTestSshd::Write(root / "registry.ini",
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Agent]\nPath=" +
                             (root / "install").string() + "\nDataPath=" + (root / "data").string() + "\n",
                         0644);
        CTestSshd::Write(root / "data" / "agent.ini",
                         "[communication]\nssl_enable=false\nevhost_uri=http://127.0.0.1:9\n"
                         "[general]\nlog_level=debug\nregistration_delay=1\n",
                         0644);
    }
    ~TargetAgent() {
        const std::string pid = CTestSshd::Read((root / "agent.pid").string());
        if (pid.empty()) return;
        const pid_t agent = static_cast<pid_t>(std::stol(pid));
        kill(agent, SIGTERM);
        for (int i = 0; i < 300 && kill(agent, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(agent, SIGKILL);
    }
    // Sourced by the install script: the options go into agent.ini, then the
    // agent runs as a daemon of its own.
    std::string StartScript() const {
        const std::string agent = (root / "install" / "agent").string();
        const std::string out = (root / "agent.out").string();
        return "export ORLANI_REGISTRY=" + (root / "registry.ini").string() + "\n" + agent + " \"$@\" >>" + out +
               " 2>&1\nsetsid " + agent + " </dev/null >>" + out + " 2>&1 &\necho $! >" +
               (root / "agent.pid").string() + "\n";
    }
    std::string Diagnostics() const {
        return CTestSshd::Read((root / "agent.out").string()) + "\n" +
               CTestSshd::Read((root / "data" / "logs" / "agent.log").string());
    }
    fs::path root;
};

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
    CAgentInstallManager manager(nullptr, &nodeLog, L"127.0.0.1", CIpAddress::Resolve(L"127.0.0.1"), L"Unix PC",
                                 kGuid, nullptr, L"kvinst", Utf8ToWide(kPassword), L"",
                                 L"[general]$use_pull_mode=false", options);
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
