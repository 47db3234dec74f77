#pragma once
// The real system for the console's tests: one instance per test program,
// made by scripts/run.sh --background --no-build --tls in a temporary
// instance directory on a free port base: `talvos`, its event manager
// `evhost` (SQLite) and one `agent`, every link over TLS with the instance's
// own certificate authority; the server's certificate names 127.0.0.1 only
// (not localhost). The administrator "Administrator" has the
// password kAdminPassword. The registry file names the server's directories
// and the console's (GUIPath, GUIDataPath); the console's data directory
// holds the authority as cacert.pem and a Talvo.ini that points at the
// server. The program's end stops the instance.
//
//     TalvosFixture& server = TalvosFixture::Get();   // started once
//     ASSERT_TRUE(server.ok()) << server.error();
//     auto evhost = server.EvhostClient();              // events enter here

#include "CTestTempDir.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/types.h>

class EnterpriseEvhost;

class TalvosFixture {
public:
    static TalvosFixture& Get();
    ~TalvosFixture();
    TalvosFixture(const TalvosFixture&) = delete;
    TalvosFixture& operator=(const TalvosFixture&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    int PortBase() const { return m_portBase; }
    int SyncPort() const { return m_portBase; }
    int AsyncPort() const { return m_portBase + 1; }
    int EvhostPort() const { return m_portBase + 5; }
    int AgentPort() const { return m_portBase + 30; }
    static constexpr const char* kAdminPassword = "console-test-secret";

    // The instance directory.
    std::filesystem::path Root() const { return m_dir.Path(); }
    std::filesystem::path ConsoleDataDir() const { return Root() / "console-data"; }
    std::filesystem::path ServerDataDir() const { return Root() / "data"; }
    std::filesystem::path RegistryFile() const { return Root() / "registry.ini"; }
    // The instance's certificate authority.
    std::filesystem::path CaFile() const { return Root() / "ca.pem"; }
    // A certificate of another authority than the server's.
    std::filesystem::path OtherCertificate() const { return Root() / "other" / "cert.pem"; }
    std::string ServerLog() const;

    // A client of the instance's event manager (TLS, the server verified
    // against the instance's authority); null when the context could not be
    // set up.
    std::unique_ptr<EnterpriseEvhost> EvhostClient() const;
    // The node id of the agent's computer once the agent has registered
    // (its agent.ini holds vek_id); 0 when it has not within timeoutMs.
    uint32_t AgentComputerId(int timeoutMs = 30000) const;
    // The pid of the instance's service that runs the program ("talvos",
    // "evhost", "agent"): a process of that program running with the
    // instance's registry file, as scripts/run.sh finds it. A service that
    // restarted itself runs under a new pid its pid file does not know, so
    // /proc is searched; a process of the program run with a service verb
    // (the short-lived helper of a restart) is not the service. 0 when none
    // runs.
    pid_t InstancePid(const std::string& name) const;

    // Writes the console's Talvo.ini: the server's ports, TLS with the
    // data directory's cacert.pem, plus the extra lines ("Key=Value" in
    // [Server]).
    void WriteConsoleSettings(const std::string& extraServerLines = std::string()) const;

private:
    TalvosFixture();
    bool Start();
    // scripts/run.sh with the arguments for this instance; its exit code
    // (-1 when it did not end in time), its output in output.
    int RunScript(const std::string& argument, std::string& output) const;
    // Starts the server again with the fixture's certificate.
    bool RestartServerWithOwnCertificate();

    CTestTempDir m_dir;
    int m_portBase = 0;
    std::string m_evhostEndpoint;
    bool m_ok = false;
    std::string m_error;
};
