// Hostile and broken input on both ports leaves the server serving the next
// valid request.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/CSoapInterface.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;

std::string HttpHeader(int port, size_t contentLength) {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(contentLength) +
           "\r\nSOAPAction: \"\"\r\n\r\n";
}

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

struct HostileCase {
    const char* what;
    // Sends the input on a connection of its own to the port.
    std::function<void(int port)> send;
};

// The input is sent, whatever comes back is read for a moment, and the
// connection is dropped.
void SendAndDrop(int port, const std::string& bytes, bool halfClose = false) {
    RawConnection raw(port);
    ASSERT_TRUE(raw.connected());
    raw.SendBytes(bytes);
    if (halfClose) ::shutdown(raw.fd(), SHUT_WR);
    raw.ReadResponse(3s);
}

std::vector<HostileCase> HostileCases() {
    return {
        {"a body far beyond the message limit",
         [](int port) {
             RawConnection raw(port);
             ASSERT_TRUE(raw.connected());
             raw.SendBytes(HttpHeader(port, size_t(3) << 30) + Envelope("<InitServer4><szUserName>"));
             const std::string chunk(1 << 20, 'A');
             for (int i = 0; i < 32 && raw.SendBytes(chunk); ++i) {
             }
         }},
        {"an element nested a hundred thousand levels deep",
         [](int port) {
             const std::string body =
                 Envelope("<InitServer4>" + Repeat("<a>", 100000) + Repeat("</a>", 100000) + "</InitServer4>");
             SendAndDrop(port, HttpHeader(port, body.size()) + body);
         }},
        {"a DOCTYPE declaring entities that expand",
         [](int port) {
             const std::string body =
                 "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                 "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                 "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
                 "<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
                 "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
                 "<InitServer4><szUserName>&lol3;&ext;</szUserName></InitServer4></SOAP-ENV:Body></SOAP-ENV:Envelope>";
             RawConnection raw(port);
             ASSERT_TRUE(raw.Post(body));
             const std::string answer = raw.ReadResponse(10s);
             EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
             EXPECT_EQ(answer.find("root:"), std::string::npos) << answer;
         }},
        {"a request cut off before its announced length",
         [](int port) {
             const std::string body = Envelope(InitServer4Body(kAdminName, "x"));
             SendAndDrop(port, HttpHeader(port, body.size() + 5000) + body.substr(0, 100), true);
         }},
        {"a header that never ends",
         [](int port) { SendAndDrop(port, "POST / HTTP/1.1\r\n" + Repeat("X-A: b\r\n", 20000), true); }},
        {"bytes that are no HTTP",
         [](int port) {
             std::string junk;
             for (int i = 0; i < 70000; ++i) junk += static_cast<char>((i * 131) & 0xff);
             SendAndDrop(port, junk, true);
         }},
        {"a huge string value",
         [](int port) {
             const std::string body =
                 Envelope("<InitServer4><szUserName>" + std::string(80 << 20, 'u') + "</szUserName></InitServer4>");
             SendAndDrop(port, HttpHeader(port, body.size()) + body);
         }},
    };
}

class FrameHostileInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

    // Both ports still serve: a login and an operation on the synchronous
    // one, the refusal of an old login on the asynchronous one.
    void ExpectServing() {
        ConsoleClient client(server.SyncPort());
        ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK) << client.FaultText();
        unsigned int account = 99;
        EXPECT_EQ(soap_call_GetCurrentUserAccountID(client.soap(), client.endpoint(), "", account), SOAP_OK);
        unsigned int error = 99;
        EXPECT_EQ(soap_call_DeInitServer(client.soap(), client.endpoint(), "", error), SOAP_OK);
        EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
        RawConnection async(server.AsyncPort());
        ASSERT_TRUE(async.Post(Envelope("<InitServer2><szUserName>a</szUserName><szUserPassword>b</szUserPassword>"
                                        "</InitServer2>")));
        EXPECT_NE(async.ReadResponse().find(";[7745]"), std::string::npos);
    }

    ConsoleTestServer server;
};

TEST_F(FrameHostileInput, LeavesBothPortsServing) {
    for (const HostileCase& c : HostileCases()) {
        for (const bool async : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (async ? " (asynchronous port)" : " (synchronous port)"));
            c.send(async ? server.AsyncPort() : server.SyncPort());
            ExpectServing();
        }
    }
}

// Idle connections, as consoles keep them, fill the session count; the
// listeners refuse what goes beyond it and serve again when they close.
TEST(FrameIdleConnections, UpToTheSessionCountLeaveTheServerServing) {
    constexpr int kSessionCount = 1200;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < 5 * kSessionCount)
        GTEST_SKIP() << "not enough file descriptors for " << kSessionCount << " connections per port";

    ServerOptions options;
    options.config.push_back({L"communication", L"session_count", std::to_wstring(kSessionCount)});
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();

    // One slot per port stays free for the requests that follow. The idle
    // connections come from another loopback address, so that their local
    // ports do not take ports of 127.0.0.1 that tests running beside this
    // one are about to bind.
    const char* source = "127.0.0.3";
    if (!RawConnection(server.SyncPort(), source).connected()) source = nullptr;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (const int port : {server.SyncPort(), server.AsyncPort()}) {
        for (int i = 0; i < kSessionCount - 1; ++i) {
            idle.push_back(std::make_unique<RawConnection>(port, source));
            ASSERT_TRUE(idle.back()->connected()) << i;
        }
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            return server.Interface()->GetSyncListener()->GetSessionCount() == kSessionCount - 1 &&
                   server.Interface()->GetAsyncListener()->GetSessionCount() == kSessionCount - 1;
        },
        60s));

    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK) << client.FaultText();
    unsigned int account = 99;
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(client.soap(), client.endpoint(), "", account), SOAP_OK);
    // All slots of the synchronous port are taken now: one more is closed.
    RawConnection beyond(server.SyncPort());
    EXPECT_TRUE(beyond.ClosedByPeer(10s));
    RawConnection async(server.AsyncPort());
    ASSERT_TRUE(async.Post(Envelope("<InitServer2><szUserName>a</szUserName><szUserPassword>b</szUserPassword>"
                                    "</InitServer2>")));
    EXPECT_NE(async.ReadResponse().find(";[7745]"), std::string::npos);

    idle.clear();
    ASSERT_TRUE(WaitFor([&] { return server.Interface()->GetSyncListener()->GetSessionCount() <= 1; }, 60s));
    RawConnection after(server.SyncPort());
    ASSERT_TRUE(after.Post(Envelope("<InitServer2><szUserName>a</szUserName><szUserPassword>b</szUserPassword>"
                                    "</InitServer2>")));
    EXPECT_NE(after.ReadResponse().find(";[7745]"), std::string::npos);
}

}  // namespace
