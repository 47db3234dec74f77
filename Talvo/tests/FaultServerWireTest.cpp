// The fault server as a plain client of the schema sees it: scripted bodies
// arrive as the operation's reply or as the server's own fault, held replies
// wait for the test, and the request reaches the answer function.

#include "FaultServer.h"

#include "Namespaces.h"
#include "enterpriseH.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// A client context of the schema, freed with the object.
class WireClient {
public:
    WireClient() : m_soap(KvSoapNewContext(SoapContextRole::Client)) { soap_set_namespaces(m_soap, server_namespaces); }
    ~WireClient() { KvSoapFreeContext(m_soap); }
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;
    struct soap* soap() const {
        return m_soap;
    }

private:
    struct soap* m_soap;
};

std::string Endpoint(const FaultServer& server) { return "http://127.0.0.1:" + std::to_string(server.Port()); }

// Waits (bounded) until the condition holds.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 4000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

const char kAccountReply[] = "<GetCurrentUserAccountIDResponse><iAccountID>12</iAccountID>"
                             "</GetCurrentUserAccountIDResponse>";

TEST(FaultServerWireTest, ScriptedBodiesArriveAsTheRepliesAndFaultsOfTheSchema) {
    FaultServer server;
    struct Case {
        const char* what;
        std::string body;
        bool scripted;
        const char* faultCode;  // null: a reply
        std::string faultString;
        int32_t code;
        bool transportFailure = false;
    };
    const Case cases[] = {
        {"a reply", kAccountReply, true, nullptr, "", 0},
        {"a server fault with flag bits", FaultServer::Fault("Server", "\"Server trouble\";[33]", 0x40000021), true,
         "Server", "\"Server trouble\";[33]", 0x40000021},
        {"a client fault", FaultServer::Fault("Client", "not here", 7), true, "Client", "not here", 7},
        {"a fault without string",
         "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail><errorcode>9</errorcode></detail>"
         "</SOAP-ENV:Fault>",
         true, "Server", "", 9},
        {"a body that is not the operation's reply",
         "<GetCurrentUserAccountIDResponse><iAccountID>twelve</iAccountID></GetCurrentUserAccountIDResponse>", true,
         "Server", "The scripted answer of GetCurrentUserAccountID does not read as its reply", -1},
        {"no script (an older server)", "", false, "Client",
         "Operation 'GetCurrentUserAccountID' is not implemented by this service", SOAP_FAULT},
        {"a connection closed without answer", FaultServer::kCloseWithoutAnswer, true, nullptr, "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scripted)
            server.On("GetCurrentUserAccountID", c.body);
        else
            server.On("GetCurrentUserAccountID", FaultServer::Answer());
        WireClient client;
        unsigned int id = 99;
        const int status = soap_call_GetCurrentUserAccountID(client.soap(), Endpoint(server).c_str(), nullptr, id);
        if (c.transportFailure) {
            EXPECT_NE(status, SOAP_OK);
            EXPECT_EQ(client.soap()->fault, nullptr);
            continue;
        }
        if (!c.faultCode) {
            ASSERT_EQ(status, SOAP_OK);
            EXPECT_EQ(id, 12u);
            continue;
        }
        ASSERT_NE(status, SOAP_OK);
        ASSERT_NE(client.soap()->fault, nullptr);
        const char* const* faultCode = soap_faultcode(client.soap());
        ASSERT_TRUE(faultCode && *faultCode);
        EXPECT_EQ(std::string(*faultCode), std::string("SOAP-ENV:") + c.faultCode);
        const char* faultString = soap_fault_string(client.soap());
        EXPECT_EQ(faultString ? std::string(faultString) : std::string(), c.faultString);
        int32_t code = 0;
        EXPECT_TRUE(GetSoapFaultCode(client.soap(), code));
        EXPECT_EQ(code, c.code);
    }
    // Every request was recorded, the unanswered one too.
    EXPECT_EQ(server.Received().size(), std::size(cases));
}

// The names of a report's additional files come from the server's archive;
// the fault server must deliver whatever the test scripts, however unsafe.
TEST(FaultServerWireTest, AnswerFunctionsSeeTheRequestAndAnyTextTravelsUnchanged) {
    FaultServer server;
    const std::string names[] = {"../x", "/etc/x", "C:x", "", "img/x.png", "a&b <c>.png"};
    server.On("GetAdditionalHtmlFileName", [&](const std::string& request) {
        const size_t at = request.find("<iFileIndex>");
        if (at == std::string::npos) return FaultServer::Fault("Server", "no index in " + request, 1);
        const size_t index = std::stoul(request.substr(at + 12));
        std::string escaped;
        for (char ch : names[index]) {
            if (ch == '&')
                escaped += "&amp;";
            else if (ch == '<')
                escaped += "&lt;";
            else if (ch == '>')
                escaped += "&gt;";
            else
                escaped += ch;
        }
        return "<GetAdditionalHtmlFileNameResponse><cFileName>" + escaped +
               "</cFileName></GetAdditionalHtmlFileNameResponse>";
    });
    WireClient client;
    for (size_t i = 0; i < std::size(names); ++i) {
        std::string name = "unset";
        ASSERT_EQ(soap_call_GetAdditionalHtmlFileName(client.soap(), Endpoint(server).c_str(), nullptr,
                                                      static_cast<int>(i), name),
                  SOAP_OK)
            << i;
        EXPECT_EQ(name, names[i]) << i;
    }
}

TEST(FaultServerWireTest, AHeldReplyWaitsUntilTheTestReleasesIt) {
    FaultServer server;
    server.On("GetCurrentUserAccountID", kAccountReply);
    server.On("GetUserPermissions",
              "<GetUserPermissionsResponse><cPermissions>All</cPermissions></GetUserPermissionsResponse>");
    server.Hold("GetCurrentUserAccountID");
    const std::string endpoint = Endpoint(server);
    std::atomic<bool> answered{false};
    int status = -1;
    unsigned int id = 0;
    std::thread call([&] {
        WireClient client;
        status = soap_call_GetCurrentUserAccountID(client.soap(), endpoint.c_str(), nullptr, id);
        answered = true;
    });
    ASSERT_TRUE(WaitFor([&] { return server.Waiting("GetCurrentUserAccountID") == 1; }));
    EXPECT_FALSE(answered.load());
    // Other operations are answered meanwhile.
    WireClient other;
    std::string permissions;
    ASSERT_EQ(soap_call_GetUserPermissions(other.soap(), endpoint.c_str(), nullptr, permissions), SOAP_OK);
    EXPECT_EQ(permissions, "All");
    EXPECT_FALSE(answered.load());

    server.Release("GetCurrentUserAccountID");
    call.join();
    EXPECT_EQ(status, SOAP_OK);
    EXPECT_EQ(id, 12u);
    EXPECT_EQ(server.Waiting("GetCurrentUserAccountID"), 0u);
}

TEST(FaultServerWireTest, AServerGoingAwayReleasesItsHeldReplies) {
    auto server = std::make_unique<FaultServer>();
    server->On("GetCurrentUserAccountID", kAccountReply);
    server->Hold("GetCurrentUserAccountID");
    const std::string endpoint = Endpoint(*server);
    std::atomic<bool> answered{false};
    std::thread call([&] {
        WireClient client;
        unsigned int id = 0;
        (void)soap_call_GetCurrentUserAccountID(client.soap(), endpoint.c_str(), nullptr, id);
        answered = true;
    });
    ASSERT_TRUE(WaitFor([&] { return server->Waiting("GetCurrentUserAccountID") == 1; }));
    server.reset();
    call.join();
    EXPECT_TRUE(answered.load());
}

}  // namespace
