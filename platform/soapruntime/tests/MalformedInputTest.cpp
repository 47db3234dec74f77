#include "SoapTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Nested(size_t depth) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
        open += "<n>";
        close += "</n>";
    }
    return open + close;
}

}  // namespace

// Each message gets a fault or a closed connection, and the listener serves
// the next connection. A refused message never reaches the operation (the
// default handlers' error 12). Unknown elements are skipped without
// recursion however deep they nest, so that message reaches the operation;
// the depth limit guards the parser's descent into known elements.
TEST(MalformedInputTest, BadMessagesAreRefusedAndTheNextConnectionIsServed) {
    struct Case {
        const char* name;
        std::string request;
        std::string faultText;   // what the fault must say, when one comes
        bool endsEarly = false;  // the peer closes its side after the bytes
        bool refused = true;     // must not reach the operation
    };
    const std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]>";
    const std::vector<Case> cases = {
        {"not XML", HttpPost("hello, this is not a SOAP message"), ""},
        {"not HTTP", "NOT HTTP AT ALL\r\n\r\n", "", true},
        {"truncated body",
         HttpPost(Envelope("<Agent:executeFile><fileName>abc</fileName></Agent:executeFile>")).substr(0, 260), "",
         true},
        {"DOCTYPE", HttpPost(Envelope("<Agent:ping/>", doctype)), "document type declarations are not accepted"},
        {"DOCTYPE in the body", HttpPost(Envelope("<!DOCTYPE x><Agent:ping/>")),
         "document type declarations are not accepted"},
        {"unknown elements nested a million deep",
         HttpPost(Envelope("<Agent:executeFile>" + Nested(1000000) + "</Agent:executeFile>")), "", false, false},
        {"string beyond the limit",
         HttpPost(Envelope("<Agent:executeFile><fileName>" + std::string(size_t(kSoapMaxStringLength) + 16, 'a') +
                           "</fileName></Agent:executeFile>")),
         ""},
    };
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    for (const Case& c : cases) {
        const RawReply reply = RawExchange(server.port(), c.request, c.endsEarly);
        EXPECT_TRUE(reply.isFault() || reply.closed) << c.name;
        if (c.refused) {
            EXPECT_EQ(reply.bytes.find("<errorcode>12</errorcode>"), std::string::npos)
                << c.name << " was read as a request: " << reply.bytes.substr(0, 2000);
        }
        if (!c.faultText.empty()) {
            EXPECT_TRUE(reply.isFault()) << c.name;
            EXPECT_NE(reply.bytes.find(c.faultText), std::string::npos) << c.name << ": " << reply.bytes;
        }
        ClientContext client;
        unsigned int answer = 0;
        EXPECT_EQ(soap_call_Test(client.soap(), server.endpoint().c_str(), nullptr, 1, answer), SOAP_OK)
            << "after " << c.name;
        EXPECT_EQ(answer, 2u);
    }
}

TEST(MalformedInputTest, TheSameMessagesWithinTheLimitsAreServed) {
    // The refusals above are not too eager: a long string within the limit
    // and escaped markup in text reach the operation (here: the default
    // answer 12).
    LoopbackServer server;
    ASSERT_TRUE(server.Start());
    for (const std::string& body :
         {std::string("<Agent:executeFile><fileName>" + std::string(100000, 'a') + "</fileName></Agent:executeFile>"),
          std::string("<Agent:executeFile><fileName>&lt;!DOCTYPE is text here&gt;</fileName></Agent:executeFile>")}) {
        const RawReply reply = RawExchange(server.port(), HttpPost(Envelope(body)));
        EXPECT_NE(reply.bytes.find("<errorcode>12</errorcode>"), std::string::npos) << reply.bytes.substr(0, 2000);
    }
}
