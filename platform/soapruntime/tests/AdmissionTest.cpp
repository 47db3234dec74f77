// What a served connection may do before and after its requests: fault
// answers keep it, requests that cannot be read end it, the bounds on size
// and attributes, and the time a request may take to arrive.

#include "KvRawConnection.h"
#include "SoapTestSupport.h"

#include "soapruntime/CSoapPeerLogLimiter.h"
#include "soapruntime/SoapContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string kTestRequest = Envelope("<Test><ulValue>7</ulValue></Test>");

bool AnswersTest(kvtest::RawConnection& connection) {
    if (!connection.Post(kTestRequest)) return false;
    return connection.ReadResponse().find("<ulErrorCode>8</ulErrorCode>") != std::string::npos;
}

std::string WithAttributes(size_t n) {
    return Envelope(kvtest::WithAttributesOnFirstElement("<Test><ulValue>7</ulValue></Test>", n));
}

// An envelope whose own element carries n attributes.
std::string EnvelopeWithAttributes(size_t n) {
    return kvtest::WithAttributesOnFirstElement(Envelope("<Test><ulValue>7</ulValue></Test>"), n);
}

// A request padded to about size bytes by an element the operation ignores.
std::string Padded(size_t size) {
    return Envelope("<Test><pad>" + std::string(size, 'p') + "</pad><ulValue>7</ulValue></Test>");
}

}  // namespace

TEST(AdmissionTest, AFaultAnswerKeepsTheConnectionForTheNextRequest) {
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* what;
        std::string body;
        const char* answer;
    };
    const Case cases[] = {
        {"an unknown operation", Envelope("<Agent:noSuchOperation><x>1</x></Agent:noSuchOperation>"),
         "Agent:noSuchOperation"},
        {"an unknown empty element", Envelope("<Agent:noSuchOperation/>"), "Agent:noSuchOperation"},
        {"an operation that answers with a fault", Envelope("<Agent:ping/>"), "<errorcode>12</errorcode>"},
        {"a value that does not parse", Envelope("<Test><ulValue>seven</ulValue><more><x/></more></Test>"),
         "SOAP-ENV:Fault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = server.factory().accepted.load();
        kvtest::RawConnection connection(server.port());
        ASSERT_TRUE(connection.Post(c.body));
        const std::string answer = connection.ReadResponse();
        EXPECT_NE(answer.find("HTTP/1.1 500"), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
        EXPECT_TRUE(AnswersTest(connection)) << "the same connection serves the next request";
        EXPECT_EQ(server.factory().accepted.load(), before + 1);
    }
}

TEST(AdmissionTest, ARequestThatCannotBeReadOrIsRefusedEndsTheConnection) {
    LoopbackServer::Options options;
    options.requestTimeout = 2;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    struct Case {
        const char* what;
        std::string body;
        const char* answer;  // empty: no answer expected
    };
    const Case cases[] = {
        // (It waits for an envelope that never comes, until the time-out.)
        {"a body that is no XML", "this is not a SOAP envelope", ""},
        {"a document type declaration", Envelope("<Test/>", "<!DOCTYPE x [<!ENTITY e \"e\">]>"), "DOCTYPE"},
        {"more attributes than the bound", WithAttributes(1001), "Too many attributes"},
        {"100,000 attributes", WithAttributes(100000), "SOAP-ENV:Fault"},
        {"more attributes than the bound on the envelope", EnvelopeWithAttributes(1001), "Too many attributes"},
        {"100,000 attributes on the envelope", EnvelopeWithAttributes(100000), "SOAP-ENV:Fault"},
        {"more than 1 MB before a login", Padded(kSoapAnonymousMaxBytes + 1), "Request too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::RawConnection connection(server.port());
        connection.Post(c.body);
        const std::string answer = connection.ReadResponse();
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer.substr(0, 2000);
        EXPECT_TRUE(connection.ClosedByPeer(30s));
        kvtest::RawConnection next(server.port());
        EXPECT_TRUE(AnswersTest(next)) << "the listener serves the next connection";
    }
    // Within the bound, and after a login, the same requests are served.
    kvtest::RawConnection within(server.port());
    ASSERT_TRUE(within.Post(WithAttributes(1000)));
    EXPECT_NE(within.ReadResponse().find("<ulErrorCode>8</ulErrorCode>"), std::string::npos);

    LoopbackServer loggedIn{LoopbackServer::Options::LoggedIn()};
    ASSERT_TRUE(loggedIn.Start());
    kvtest::RawConnection large(loggedIn.port());
    ASSERT_TRUE(large.Post(Padded(2 * kSoapAnonymousMaxBytes)));
    EXPECT_NE(large.ReadResponse().find("<ulErrorCode>8</ulErrorCode>"), std::string::npos);
}

TEST(AdmissionTest, ARequestMustArriveWithinTheTimeFromItsFirstByte) {
    LoopbackServer::Options options;
    options.requestTimeout = 1;
    LoopbackServer server(options);
    ASSERT_TRUE(server.Start());
    const std::string request = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kTestRequest.size()) +
                                "\r\n\r\n" + kTestRequest;

    // Headers and then nothing; nothing at all on a connection that has not
    // logged in.
    kvtest::RawConnection halfOpen(server.port());
    ASSERT_TRUE(halfOpen.SendBytes("POST / HTTP/1.1\r\nHost: x\r\n"));
    kvtest::RawConnection silent(server.port());
    EXPECT_TRUE(halfOpen.ClosedByPeer(30s));
    EXPECT_TRUE(silent.ClosedByPeer(30s));

    // A request that trickles in keeps the connection busy, but not beyond
    // the time: it is closed before its last byte (five seconds away).
    kvtest::RawConnection trickle(server.port());
    bool closed = false;
    for (size_t i = 0; i < request.size() && !closed; i += request.size() / 25 + 1) {
        trickle.SendBytes(request.substr(i, request.size() / 25 + 1));
        closed = trickle.ClosedByPeer(200ms);
    }
    EXPECT_TRUE(closed || trickle.ClosedByPeer(30s));

    // A connection that acts for a login may wait between its requests.
    LoopbackServer::Options trusted = options;
    trusted.loggedIn = true;
    LoopbackServer loggedIn(trusted);
    ASSERT_TRUE(loggedIn.Start());
    kvtest::RawConnection waiting(loggedIn.port());
    EXPECT_TRUE(AnswersTest(waiting));
    EXPECT_FALSE(waiting.ClosedByPeer(2500ms));
    EXPECT_TRUE(AnswersTest(waiting));
    // Once it begins a request, the time runs.
    ASSERT_TRUE(waiting.SendBytes(request.substr(0, request.size() / 2)));
    EXPECT_TRUE(waiting.ClosedByPeer(30s));

    // The listener serves on.
    kvtest::RawConnection next(server.port());
    EXPECT_TRUE(AnswersTest(next));
}

namespace {

// A client whose requests go out slowly: 64 KB at most every 100 ms.
int (*g_send)(struct soap*, const char*, size_t) = nullptr;
int SlowSend(struct soap* soap, const char* data, size_t length) {
    while (length > 0) {
        const size_t piece = std::min<size_t>(length, 65536);
        std::this_thread::sleep_for(100ms);
        if (const int rc = g_send(soap, data, piece)) return rc;
        data += piece;
        length -= piece;
    }
    return SOAP_OK;
}

}  // namespace

// A file transfer armed by an earlier request may take longer than the
// request time-out as long as it keeps moving; the same bytes in a request
// of their own may not.
TEST(AdmissionTest, AnArmedTransferMayTakeLongerThanTheTimeOut) {
    TempDir dir;
    LoopbackServer::Options options;
    options.requestTimeout = 1;
    LoopbackServer server(options);
    server.handlers().uploadTarget = dir.file("received.bin");
    ASSERT_TRUE(server.Start());
    const std::string content = PatternBytes(1 << 20, 5);  // 16 pieces: at least 1.6 s
    const std::string source = dir.file("source.bin");
    WriteFile(source, content);
    const std::string endpoint = server.endpoint();

    ClientContext client(true);
    unsigned int product = 3;
    struct empty out;
    ASSERT_EQ(soap_call_Agent__setupDimeWrite(client.soap(), endpoint.c_str(), nullptr, &product,
                                              const_cast<char*>("x.bin"), nullptr, &out),
              SOAP_OK);
    vCleanupSoapData(client.soap());
    g_send = client.soap()->fsend;
    client.soap()->fsend = SlowSend;
    struct xsd__base64Binary file;
    DimeSendFile(client.soap(), file, source, "application/octet-stream", "File");
    ASSERT_EQ(soap_call_Agent__installFile(client.soap(), endpoint.c_str(), nullptr, &product, &file, &out), SOAP_OK);
    EXPECT_TRUE(ReadFile(dir.file("received.bin")) == content);

    ClientContext unarmed(true);
    unarmed.soap()->fsend = SlowSend;
    struct xsd__base64Binary inlineFile;
    DimeSendFile(unarmed.soap(), inlineFile, source, "application/octet-stream", "File");
    EXPECT_NE(soap_call_Agent__installFile(unarmed.soap(), endpoint.c_str(), nullptr, &product, &inlineFile, &out),
              SOAP_OK);
}

TEST(AdmissionTest, LinesAboutOnePeerAreLoggedAtMostOnceASecond) {
    EXPECT_TRUE(CSoapPeerLogLimiter::Allow("test", "192.0.2.1"));
    EXPECT_FALSE(CSoapPeerLogLimiter::Allow("test", "192.0.2.1"));
    EXPECT_TRUE(CSoapPeerLogLimiter::Allow("test", "192.0.2.2"));
    EXPECT_TRUE(CSoapPeerLogLimiter::Allow("other", "192.0.2.1"));
    std::this_thread::sleep_for(1100ms);
    EXPECT_TRUE(CSoapPeerLogLimiter::Allow("test", "192.0.2.1"));
}
