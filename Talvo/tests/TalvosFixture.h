#pragma once
// The real server for the console's tests: one `talvos` per test program,
// on free loopback ports, speaking TLS with a self-signed certificate, with
// the account "Administrator". The process's registry file names both the
// server's directories and the console's (GUIPath, GUIDataPath), and the
// console's data directory holds the certificate as cacert.pem and a
// Talvo.ini that points at the server.
//
//     TalvosFixture& server = TalvosFixture::Get();   // started once
//     ASSERT_TRUE(server.ok()) << server.error();

#include "CTestTempDir.h"

#include <filesystem>
#include <string>

#include <sys/types.h>

class TalvosFixture {
public:
    static TalvosFixture& Get();
    ~TalvosFixture();

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    int SyncPort() const { return m_syncPort; }
    int AsyncPort() const { return m_asyncPort; }
    static constexpr const char* kAdminPassword = "console-test-secret";

    std::filesystem::path Root() const { return m_dir.Path(); }
    std::filesystem::path ConsoleDataDir() const { return Root() / "console-data"; }
    std::filesystem::path ServerDataDir() const { return Root() / "data"; }
    std::filesystem::path RegistryFile() const { return Root() / "registry.ini"; }
    // A certificate of another authority than the server's.
    std::filesystem::path OtherCertificate() const { return Root() / "other" / "cert.pem"; }
    std::string ServerLog() const;

    // Writes the console's Talvo.ini: the server's ports, TLS with the
    // data directory's cacert.pem, plus the extra lines ("Key=Value" in
    // [Server]).
    void WriteConsoleSettings(const std::string& extraServerLines = std::string()) const;

private:
    TalvosFixture();
    bool Start();

    CTestTempDir m_dir;
    pid_t m_pid = -1;
    int m_syncPort = 0;
    int m_asyncPort = 0;
    bool m_ok = false;
    std::string m_error;
};
