/*
 * Tests the SOAP listener over real loopback connections: binding, the session limit, keep-alive,
 * parallel calls, stopping and restarting, and how failures reach the caller. Requests go through
 * generated client calls, through RawExchange where the bytes or the closing matter, or not at
 * all, when an IdleConnection just holds a session. Accepting and serving run on other threads, so
 * tests wait for a session count before they rely on it. Values seen by a serve function come back
 * to the test through atomics.
 */
#include "KvLoopback.h"
#include "SoapTestSupport.h"

#include "soapruntime/SoapFault.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A TCP connection that sends nothing: it occupies a session until closed.
class IdleConnection {
public:
    explicit IdleConnection(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address = kvtest::LoopbackAddress(port);
        // Bounds the read in ClosedByServer: after 60 seconds recv returns -1, which counts as not
        // closed, so a connection left open fails the test and does not block it.
        timeval timeout{60, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("connect failed");
    }
    ~IdleConnection() { Close(); }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        // Marks the descriptor as gone, so the destructor after an explicit Close does not close a
        // number the system may have given out again.
        m_fd = -1;
    }
    // True when the server closed the connection (read gives end of file).
    bool ClosedByServer() {
        char c;
        // Only an orderly end gives 0. A reset or a timeout gives -1 and a received byte gives 1,
        // and all of these count as not closed.
        return ::recv(m_fd, &c, 1, 0) == 0;
    }

private:
    int m_fd;
};

// Waits (bounded) until the condition holds.
template <class Condition>
bool Eventually(Condition condition) {
    // 6000 rounds of 10 milliseconds make about 60 seconds, plus the time the condition itself
    // takes.
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

bool TestCallWorks(const std::string& endpoint) {
    ClientContext client;
    unsigned int answer = 0;
    // The Test operation answers its argument plus one, so 8 for 7 proves that the request was
    // carried out and not merely accepted.
    return soap_call_Test(client.soap(), endpoint.c_str(), nullptr, 7, answer) == SOAP_OK && answer == 8;
}

}  // namespace

TEST(ListenerTest, PingOfTheDefaultHandlersGetsErrorTwelveWithAText) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    ClientContext client;
    struct empty out;
    const int rc = soap_call_Agent__ping(client.soap(), server.endpoint().c_str(), nullptr, &out);
    ASSERT_NE(rc, SOAP_OK);
    int32_t code = 0;
    ASSERT_TRUE(GetSoapFaultCode(client.soap(), code));
    EXPECT_EQ(code, 12);
    // The fault string may be null, and building a std::string from a null pointer is undefined,
    // hence the fallback to an empty one.
    const std::string faultString = soap_fault_string(client.soap()) ? soap_fault_string(client.soap()) : "";
    EXPECT_FALSE(faultString.empty());
    std::string text;
    FormatSoapFault(client.soap(), text);
    EXPECT_NE(text.find(faultString), std::string::npos) << text;
    EXPECT_NE(text.find("code 12"), std::string::npos) << text;
    try {
        // Reads the same fault once more, so formatting it above must not have cleared it. The
        // exception text is the fault string alone, without the code that FormatSoapFault adds.
        throwSoapException(client.soap());
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), 12);
        EXPECT_EQ(std::string(e.what()), faultString);
    }
}

TEST(ListenerTest, AnUnknownBodyElementGetsTheNoMethodFault) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    // Posted by hand, because the generated client functions cover known operations only.
    const RawReply reply = RawExchange(server.port(), HttpPost(Envelope("<Agent:noSuchOperation/>")));
    ASSERT_TRUE(reply.isFault()) << reply.bytes;
    EXPECT_NE(reply.bytes.find("HTTP/1.1 500"), std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find("Agent:noSuchOperation"), std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find("not implemented"), std::string::npos) << reply.bytes;
    // Code 12 is what the default handlers give for a known operation such as ping; an unknown
    // element must stay distinguishable from that.
    EXPECT_EQ(reply.bytes.find("<errorcode>12</errorcode>"), std::string::npos) << reply.bytes;
}

TEST(ListenerTest, BindsPortZeroAndReportsAddressAndUri) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.factory().GetAddress(), "127.0.0.1");
    EXPECT_EQ(server.factory().GetURI(), "http://127.0.0.1:" + std::to_string(server.port()));

    SoapSessionFactoryConfig config;
    config.bindAddress = "";
    config.sessionCount = 0;
    config.useSsl = true;
    config.port = 7443;
    SoapSessionFactory unstarted(config);
    EXPECT_EQ(unstarted.GetAddress(), "0.0.0.0");
    EXPECT_EQ(unstarted.GetConfig().sessionCount, SoapSessionFactoryConfig::kDefaultSessionCount);
    EXPECT_EQ(unstarted.GetURI(), "https://0.0.0.0:7443");
}

TEST(ListenerTest, KeepAliveServesMoreThanAHundredRequestsOnOneConnection) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    ClientContext client(true);
    const std::string endpoint = server.endpoint();
    // 150 goes well past 100, the default of gSOAP's own keep-alive counter, at which the
    // connection would be closed.
    for (unsigned int i = 0; i < 150; ++i) {
        unsigned int answer = 0;
        ASSERT_EQ(soap_call_Test(client.soap(), endpoint.c_str(), nullptr, i, answer), SOAP_OK) << "request " << i;
        ASSERT_EQ(answer, i + 1);
        vCleanupSoapData(client.soap());
    }
    // Quiet reconnects would give correct answers too; a single accepted connection rules them
    // out.
    EXPECT_EQ(server.factory().accepted.load(), 1);
}

TEST(ListenerTest, ConnectionsAreServedAtTheSameTime) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    const std::string endpoint = server.endpoint();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it; what is captured by
        // reference lives until the threads are joined.
        threads.emplace_back([&, t] {
            ClientContext client(true);
            for (unsigned int i = 0; i < 20; ++i) {
                unsigned int answer = 0;
                // Each thread has its own range of numbers: thread 3 sends 3005 in round 5 and
                // expects 3006, so an answer meant for another connection is noticed.
                const unsigned int value = static_cast<unsigned int>(t * 1000) + i;
                if (soap_call_Test(client.soap(), endpoint.c_str(), nullptr, value, answer) != SOAP_OK ||
                    answer != value + 1)
                    ++failures;
                vCleanupSoapData(client.soap());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // One connection per thread, each kept open for its 20 requests.
    EXPECT_EQ(server.factory().accepted.load(), 8);
}

TEST(ListenerTest, ConnectionsBeyondTheSessionCountAreClosed) {
    LoopbackServer::Options options;
    options.sessionCount = 1;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    auto idle = std::make_unique<IdleConnection>(server.port());
    // connect can succeed before the server has accepted, so the test waits until the idle
    // connection really takes the only session.
    ASSERT_TRUE(Eventually([&] { return server.factory().GetSessionCount() == 1; }));

    const RawReply refused = RawExchange(server.port(), HttpPost(Envelope("<Agent:ping/>")));
    EXPECT_TRUE(refused.closed);
    EXPECT_TRUE(refused.bytes.empty()) << refused.bytes;

    // Closing the socket has to free the session. The server notices this on its own thread, so
    // the count is awaited before the next call.
    idle.reset();
    ASSERT_TRUE(Eventually([&] { return server.factory().GetSessionCount() == 0; }));
    EXPECT_TRUE(TestCallWorks(server.endpoint()));
}

TEST(ListenerTest, RefusedCallersAndMissingDispatchersCloseTheConnection) {
    struct Case {
        const char* name;
        bool refuse;
        bool noDispatcher;
    };
    for (const Case& c : {Case{"caller check", true, false}, Case{"no dispatcher", false, true}}) {
        LoopbackServer server;
        server.factory().refuseCallers = c.refuse;
        server.factory().noDispatcher = c.noDispatcher;
        ASSERT_TRUE(server.Start());
        const RawReply reply = RawExchange(server.port(), HttpPost(Envelope("<Agent:ping/>")));
        EXPECT_TRUE(reply.closed) << c.name;
        EXPECT_TRUE(reply.bytes.empty()) << c.name << ": " << reply.bytes;
        // Lifting the refusal on the running server shows that turning a caller away ended just
        // that connection and not the listener.
        server.factory().refuseCallers = false;
        server.factory().noDispatcher = false;
        EXPECT_TRUE(TestCallWorks(server.endpoint())) << c.name;
    }
}

TEST(ListenerTest, StopEndsAcceptingAndClosesOpenConnections) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    IdleConnection first(server.port());
    IdleConnection second(server.port());
    // Both connections must be open sessions before Stop, or it might find them still waiting to
    // be accepted.
    ASSERT_TRUE(Eventually([&] { return server.factory().GetSessionCount() == 2; }));
    server.Stop();
    EXPECT_FALSE(server.factory().IsRunning());
    // A requested stop is not a failure, so no exception may be stored.
    EXPECT_EQ(server.factory().GetException(), nullptr);
    EXPECT_TRUE(first.ClosedByServer());
    EXPECT_TRUE(second.ClosedByServer());
    // Read at once, without Eventually: Stop must not return before the sessions are gone.
    EXPECT_EQ(server.factory().GetSessionCount(), 0u);
}

TEST(ListenerTest, StopBeforeAnyConnectionAndRestart) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    server.Stop();
    ASSERT_TRUE(server.Start());
    // The endpoint is asked for after the second Start, because binding port 0 again may give a
    // different port.
    EXPECT_TRUE(TestCallWorks(server.endpoint()));
}

TEST(ListenerTest, ABindFailureEndsTheThreadWithAnException) {
    LoopbackServer first;
    ASSERT_TRUE(first.Start());
    SoapSessionFactoryConfig config;
    config.serve = soap_serve;
    config.bindAddress = "127.0.0.1";
    // The port is already held by the first server, so the bind has to fail.
    config.port = first.port();
    SoapSessionFactory second(config);
    // Start still succeeds, because binding happens on the factory's thread. The failure shows
    // later: WaitListening returns false, Wait sees the thread end, and only then is the exception
    // read.
    ASSERT_TRUE(second.Start());
    EXPECT_FALSE(second.WaitListening(60000));
    EXPECT_TRUE(second.Wait(60000));
    const Exception* failure = second.GetException();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(failure->code(), 0);
    EXPECT_NE(std::string(failure->what()).find(std::to_string(first.port())), std::string::npos) << failure->what();
    EXPECT_TRUE(TestCallWorks(first.endpoint()));
}

namespace {

// The text holds a letter outside ASCII and the characters XML reserves, so it comes back
// unchanged only if it is converted to UTF-8 and escaped in the answer.
int ServeThrowingException(struct soap*) { throw Exception(L"Broken f\u00fcr <all> & more", 4711); }
int ServeThrowingStdException(struct soap*) { throw std::runtime_error("plain failure"); }

// Written on the thread that serves the connection and read by the test, hence atomic.
std::atomic<struct soap*> g_servedContext{nullptr};
std::atomic<void*> g_servedUser{nullptr};
std::atomic<unsigned long> g_servedIp{0};
int ServeRecordingContext(struct soap* soap) {
    // Stored before soap_serve sends the answer, so the values are there once the client's call
    // has returned.
    g_servedContext = soap;
    g_servedUser = soap->user;
    g_servedIp = soap->ip;
    return soap_serve(soap);
}

}  // namespace

TEST(ListenerTest, AnExceptionLeavingTheServeFunctionIsAnsweredWithItsTextAndCode) {
    struct Case {
        SoapServeFunction serve;
        std::string text;
        int32_t code;
    };
    // An Exception keeps its own code, 4711 here; a standard exception has none and is reported as
    // -1.
    for (const Case& c : {Case{ServeThrowingException, "Broken f\xc3\xbcr <all> & more", 4711},
                          Case{ServeThrowingStdException, "plain failure", -1}}) {
        LoopbackServer::Options options;
        options.serve = c.serve;
        LoopbackServer server(options);
        ASSERT_TRUE(server.Start());
        ClientContext client;
        struct empty out;
        ASSERT_NE(soap_call_Agent__ping(client.soap(), server.endpoint().c_str(), nullptr, &out), SOAP_OK);
        int32_t code = 0;
        ASSERT_TRUE(GetSoapFaultCode(client.soap(), code)) << c.text;
        EXPECT_EQ(code, c.code);
        ASSERT_NE(soap_fault_string(client.soap()), nullptr);
        EXPECT_EQ(std::string(soap_fault_string(client.soap())), c.text);
        // The listener goes on serving.
        ClientContext second;
        // The serve function throws again, so another fault with a code shows that the first
        // exception did not end the listener.
        EXPECT_NE(soap_call_Agent__ping(second.soap(), server.endpoint().c_str(), nullptr, &out), SOAP_OK);
        EXPECT_TRUE(GetSoapFaultCode(second.soap(), code));
    }
}

TEST(ListenerTest, EachConnectionIsServedOnACopyWithUserDataAndPeerAddress) {
    LoopbackServer::Options options;
    options.serve = ServeRecordingContext;
    LoopbackServer server(options);
    int marker = 0;
    // Set before Start on the factory's own context, from which the connections get their copies;
    // the copy must carry the same pointer.
    server.factory().GetSoap()->user = &marker;
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(TestCallWorks(server.endpoint()));
    EXPECT_EQ(g_servedUser.load(), &marker);
    EXPECT_NE(g_servedContext.load(), server.factory().GetSoap());
    EXPECT_EQ(g_servedIp.load(), 0x7F000001ul) << "the caller's IPv4 address";
}
