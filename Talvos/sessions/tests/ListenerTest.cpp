// The listeners' settings from the server configuration, and the caller's
// address as the connection record takes it.

#include "sessions/CSoapInterface.h"
#include "sessions/ServerServeCallbacks.h"

#include "service/CServerServiceConfig.h"
#include "service/tests/ShellTestSupport.h"
#include "soapruntime/SoapContext.h"

#include "Namespaces.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace shelltest;

struct Setting {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
};

struct ListenerCase {
    const char* what;
    std::vector<Setting> settings;
    std::vector<std::string> keyFilesIn;  // "data" or "server": an ssl/<name> file there
    // Expected for the synchronous and the asynchronous listener.
    std::string bindAddress;
    int syncPort;
    int asyncPort;
    int sessionCount;
    bool useSsl;
    std::string keyFileUnder;  // "data", "server" or "" (no SSL)
    std::string keyPassword;
};

void PrintTo(const ListenerCase& c, std::ostream* out) { *out << c.what; }

class ListenerSettings : public ::testing::TestWithParam<ListenerCase> {};

TEST_P(ListenerSettings, FollowTheConfiguration) {
    const ListenerCase c = GetParam();
    ExpectInFreshProcess([&c] {
        TempDir dir;
        UseRegistry(dir / "registry.ini",
                    "ServerPath=" + (dir / "server").string() + "\nServerDataPath=" + (dir / "data").string() + "\n");
        std::filesystem::create_directories(dir / "data");
        for (const std::string& where : c.keyFilesIn) WriteFile(dir / where / "ssl/server.pem", "key");
        CServerServiceConfig config(dir.wfile("data/vek.conf"));
        for (const Setting& s : c.settings) config.manual_set(s.section, s.key, s.value);

        for (const bool async : {false, true}) {
            SCOPED_TRACE(async ? "asynchronous" : "synchronous");
            const SoapSessionFactoryConfig settings = CSoapInterface::MakeListenerConfig(config, async);
            EXPECT_EQ(settings.namespaces, server_namespaces);
            EXPECT_EQ(settings.serve, async ? &ServeAsynchronousConnection : &ServeSynchronousConnection);
            EXPECT_EQ(settings.bindAddress, c.bindAddress);
            EXPECT_EQ(settings.port, async ? c.asyncPort : c.syncPort);
            EXPECT_EQ(settings.sessionCount, c.sessionCount);
            EXPECT_EQ(settings.useSsl, c.useSsl);
            const std::string expectedKey =
                c.keyFileUnder.empty() ? std::string() : (dir / c.keyFileUnder / "ssl/server.pem").string();
            EXPECT_EQ(settings.keyFile, expectedKey);
            EXPECT_EQ(settings.keyPassword, c.keyPassword);
        }
    });
}

const std::vector<Setting> kSsl = {
    {L"soap", L"use_ssl", L"TRUE"}, {L"soap", L"ssl_key_file", L"server.pem"}, {L"soap", L"ssl_passwd", L"pass word"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerSettings,
    ::testing::Values(
        ListenerCase{
            "defaults", {{L"server.communication", L"port", L"7000"}}, {}, "0.0.0.0", 7000, 7001, 1000, false, "", ""},
        ListenerCase{"every value set",
                     {{L"server.communication", L"port", L"7100"},
                      {L"server.communication", L"soapasync", L"7102"},
                      {L"communication", L"ip", L"127.0.0.1"},
                      {L"communication", L"session_count", L"5"}},
                     {},
                     "127.0.0.1",
                     7100,
                     7102,
                     5,
                     false,
                     "",
                     ""},
        ListenerCase{"an asynchronous port of 0 and a session count of 0",
                     {{L"server.communication", L"port", L"7000"},
                      {L"server.communication", L"soapasync", L"0"},
                      {L"communication", L"session_count", L"0"}},
                     {},
                     "0.0.0.0",
                     7000,
                     7001,
                     1000,
                     false,
                     "",
                     ""},
        ListenerCase{"a key file in the data directory wins",
                     kSsl,
                     {"data", "server"},
                     "0.0.0.0",
                     0,
                     7001,
                     1000,
                     true,
                     "data",
                     "pass word"},
        ListenerCase{"else the one of the installation directory",
                     kSsl,
                     {"server"},
                     "0.0.0.0",
                     0,
                     7001,
                     1000,
                     true,
                     "server",
                     "pass word"},
        ListenerCase{"a key file named nowhere still names the installation's",
                     kSsl,
                     {},
                     "0.0.0.0",
                     0,
                     7001,
                     1000,
                     true,
                     "server",
                     "pass word"}),
    [](const ::testing::TestParamInfo<ListenerCase>& info) { return "case" + std::to_string(info.index); });

// The peer's address of an accepted loopback connection, as the runtime
// gives it and as the socket gives it when the runtime left it unset.
TEST(PeerAddress, IsTheCallersLoopbackAddress) {
    struct soap* listener = KvSoapNewContext(SoapContextRole::Server);
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(soap_valid_socket(soap_bind(listener, "127.0.0.1", 0, 1)));
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listener->master, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    listener->accept_timeout = 10;
    ASSERT_TRUE(soap_valid_socket(soap_accept(listener)));

    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(GetPeerAddress(listener), loopback) << "as the runtime gives it: " << listener->ip;
    listener->ip = 0;
    EXPECT_EQ(GetPeerAddress(listener), loopback) << "from the socket";
    const SOAP_SOCKET accepted = listener->socket;
    listener->socket = SOAP_INVALID_SOCKET;
    EXPECT_EQ(GetPeerAddress(listener), CIpAddress::NO_ADDRESS) << "without a connection";
    listener->socket = accepted;

    ::close(client);
    KvSoapFreeContext(listener);
}

}  // namespace
