#include "core/AgentClientSsl.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"
#include "KvProgram.h"

#include "core/AgentConfig.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/FileUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

constexpr const char kNoAuthWarning[] = "runs without server authentication";

// A self-signed key and certificate for 127.0.0.1: the key file (key, then
// certificate) for the server and the certificate alone as a CA file.
struct TestCertificate {
    std::string keyFile;
    std::string caFile;
};

TestCertificate MakeCertificate(const std::wstring& directory, const std::string& name) {
    const std::string base = WideToUtf8(directory) + "/" + name;
    const std::string key = base + ".key";
    TestCertificate c{base + ".pem", base + ".crt"};
    const bool made = kvtest::RunsToSuccess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                                             "-out", c.caFile, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                             "subjectAltName=IP:127.0.0.1"});
    if (!made) throw std::runtime_error("openssl could not make a test certificate");
    WriteFileAtomic(Utf8ToWide(c.keyFile), ReadFileBytes(Utf8ToWide(key)) + ReadFileBytes(Utf8ToWide(c.caFile)));
    return c;
}

class AgentClientSslTest : public ::testing::Test {
protected:
    AgentClientSslTest() : config(env.data + L"/agent.ini", false) {}

    void Ssl(bool enabled, bool serverAuth, const std::wstring& caName = L"") {
        config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_enable", enabled ? L"true" : L"false");
        config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_server_auth_enable", serverAuth ? L"true" : L"false");
        config.SetValue(AgentConfig::SECTION_COMMUNICATION, L"ssl_server_auth_ca_file", caName);
    }

    size_t Warnings() {
        const std::string log = env.LogText();
        size_t count = 0;
        for (size_t at = log.find(kNoAuthWarning); at != std::string::npos; at = log.find(kNoAuthWarning, at + 1))
            ++count;
        return count;
    }

    AgentTestEnvironment env;
    AgentConfig config;
};

TEST_F(AgentClientSslTest, CertificateAuthorityFileLookup) {
    CreateDir(env.install + L"/ssl");
    WriteFileAtomic(env.data + L"/in-data.crt", "x");
    WriteFileAtomic(env.install + L"/ssl/in-install.crt", "x");
    struct Case {
        const char* name;
        bool serverAuth;
        std::wstring caName;
        std::wstring expected;
    };
    const Case cases[] = {
        {"authentication off", false, L"in-data.crt", L""},
        {"file in the data directory", true, L"in-data.crt", env.data + L"/in-data.crt"},
        {"file under ssl in the install directory", true, L"in-install.crt", env.install + L"/ssl/in-install.crt"},
        {"file nowhere: the install path all the same", true, L"missing.crt", env.install + L"/ssl/missing.crt"},
        {"no name: the system's authorities", true, L"", L""},
        {"an absolute name as it stands", true, env.install + L"/ssl/in-install.crt",
         env.install + L"/ssl/in-install.crt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ssl(true, c.serverAuth, c.caName);
        EXPECT_EQ(WideToUtf8(c.expected), GetAgentClientCaFile(config));
        ServerProxy server(config);
        EXPECT_EQ(WideToUtf8(c.expected), server.GetCaFile());
        EvhostProxy evhost(config);
        EXPECT_EQ(WideToUtf8(c.expected), evhost.GetCaFile());
    }
}

TEST_F(AgentClientSslTest, SetUpOnlyWithSslAndWarnWithoutServerAuthentication) {
    struct Case {
        const char* name;
        bool ssl;
        bool serverAuth;
        bool context;     // an SSL context was made
        size_t warnings;  // one per proxy
        const wchar_t* scheme;
    };
    const Case cases[] = {
        {"ssl off", false, true, false, 0, L"http://"},
        {"ssl off, authentication off", false, false, false, 0, L"http://"},
        {"ssl without authentication", true, false, true, 2, L"https://"},
        {"ssl with authentication", true, true, true, 0, L"https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ssl(c.ssl, c.serverAuth);
        config.SetServerUri(L"https://127.0.0.1:7000");
        config.SetEvhostUri(L"https://127.0.0.1:7005");
        const size_t before = Warnings();
        ServerProxy server(config);
        EvhostProxy evhost(config);
        EXPECT_EQ(c.context, server.soap->ctx != nullptr);
        EXPECT_EQ(c.context, evhost.soap->ctx != nullptr);
        EXPECT_EQ(0u, server.GetEndpointText().find(c.scheme));
        EXPECT_EQ(0u, evhost.GetEndpointText().find(c.scheme));
        EXPECT_EQ(c.warnings, Warnings() - before);
    }
}

// With server authentication the agent talks only to a server whose
// certificate its CA file trusts.
TEST_F(AgentClientSslTest, ServerAuthenticationRefusesAnUntrustedServer) {
    const TestCertificate serverCertificate = MakeCertificate(env.root, "server");
    const TestCertificate otherCertificate = MakeCertificate(env.root, "other");
    CopyFileW(Utf8ToWide(serverCertificate.caFile), env.data + L"/trusted.crt");
    CopyFileW(Utf8ToWide(otherCertificate.caFile), env.data + L"/other.crt");

    FakeServer server;
    LoopbackPeer peer(server, serverCertificate.keyFile);
    struct Case {
        const char* name;
        bool serverAuth;
        const wchar_t* caName;
        bool registers;
    };
    const Case cases[] = {
        {"trusted certificate", true, L"trusted.crt", true},
        {"certificate of another server", true, L"other.crt", false},
        {"no authentication accepts any certificate", false, L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ssl(true, c.serverAuth, c.caName);
        config.SetServerUri(peer.endpoint());
        ServerProxy proxy(config);
        EntityInfo info;
        NodeInfo reply;
        const int status = proxy.RegisterAgent(info, reply, 2610);
        EXPECT_EQ(c.registers, status == 0) << status;
        EXPECT_EQ(c.registers ? 4711u : 0u, reply.id);
    }
}

}  // namespace
