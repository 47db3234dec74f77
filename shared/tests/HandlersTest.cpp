// The handler interface behind soap_serve(): default answers, binding to contexts and their
// copies, what an overriding handler receives, and how failures become faults.

#include "Namespaces.h"
#include "WireOperationCases.h"
#include "WireStringContext.h"
#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string Text(const char *text) { return text ? text : ""; }

// What the client side reads from an answer.
struct Answer {
    int served = -1;      // soap_serve()'s result
    int received = -1;    // the client stub's result
    std::string message;  // the answer as sent
    std::string faultCode;
    std::string faultString;
    std::string faultDetail;
};

// Serves `request` on `server` and reads the answer with `receive`.
template <class Receive>
Answer Serve(WireStringContext &server, const std::string &request, Receive receive) {
    Answer answer;
    server.Input(request);
    answer.served = soap_serve(server.soap());
    answer.message = server.Output();
    WireStringContext reader;
    reader.Input(answer.message);
    answer.received = receive(reader.soap());
    if (reader.soap()->fault) {
        answer.faultCode = Text(reader.soap()->fault->faultcode);
        answer.faultString = Text(soap_fault_string(reader.soap()));
        answer.faultDetail = Text(soap_fault_detail(reader.soap()));
    }
    return answer;
}

std::string PingRequest() {
    WireStringContext client;
    soap_send_Agent__ping(client.soap(), "", nullptr);
    return client.Output();
}

int ReceivePing(struct soap *soap) {
    struct empty out;
    return soap_recv_Agent__ping(soap, &out);
}

std::string Envelope(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:Agent=\"urn:EnterpriseAgent\" xmlns:Server=\"urn:EnterpriseServer\">"
           "<SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Records what it was asked and answers.
class RecordingHandlers : public WireHandlers {
public:
    int pings = 0;
    xsd__uint agentid = 0, productid = 0;
    Agent_ErrorLevel level = 0;
    std::string errorText;
    bool errorTextPresent = false;
    xsd__unsignedLong nodeId = 0, parentId = 0;

    int Agent__ping(struct soap *, struct empty *) override {
        ++pings;
        return SOAP_OK;
    }
    int Server__notifyError(struct soap *, xsd__uint agent, xsd__uint product, Agent_ErrorLevel errorLevel, char *text,
                            struct empty *) override {
        agentid = agent;
        productid = product;
        level = errorLevel;
        errorTextPresent = text != nullptr;
        errorText = Text(text);
        return SOAP_OK;
    }
    int MoveNode(struct soap *, xsd__unsignedLong node, xsd__unsignedLong parent,
                 xsd__unsignedLong &ulErrorCode) override {
        nodeId = node;
        parentId = parent;
        ulErrorCode = 30005;
        return SOAP_OK;
    }
};

}  // namespace

TEST(HandlersTest, EveryOperationAnswersNotImplementedUnlessOverridden) {
    WireHandlers defaults;
    for (const auto &operation : kWireOperationCases) {
        SCOPED_TRACE(operation.element);
        WireCaseArena arena;
        WireStringContext client;
        ASSERT_EQ(operation.send(client.soap(), arena), SOAP_OK);
        WireStringContext server;
        WireHandlers::Bind(server.soap(), &defaults);
        Answer answer = Serve(server, client.Output(), operation.receive);
        EXPECT_EQ(answer.served, SOAP_FAULT);
        EXPECT_EQ(answer.received, SOAP_CLI_FAULT);
        EXPECT_EQ(answer.faultCode, "SOAP-ENV:Client");
        EXPECT_NE(answer.faultString.find(operation.element), std::string::npos) << answer.faultString;
        EXPECT_EQ(answer.faultDetail, "<errorcode>12</errorcode>");
    }
}

TEST(HandlersTest, AContextWithoutHandlersAnswersNotImplemented) {
    struct Case {
        const char *name;
        bool bindNull;
    } cases[] = {{"never bound", false}, {"bound to null", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WireStringContext server;
        if (c.bindNull) {
            ASSERT_EQ(WireHandlers::Bind(server.soap(), nullptr), SOAP_OK);
        }
        Answer answer = Serve(server, PingRequest(), ReceivePing);
        EXPECT_EQ(answer.served, SOAP_FAULT);
        EXPECT_EQ(answer.faultString, "Operation 'Agent:ping' is not implemented by this service");
        EXPECT_EQ(answer.faultDetail, "<errorcode>12</errorcode>");
    }
}

TEST(HandlersTest, ElementsThatNameNoOperationAnswerNoMethod) {
    const char *bodies[] = {
        "<Agent:noSuchOperation/>",
        "<NoSuchOperation><ulID>1</ulID></NoSuchOperation>",
        "<o:ping xmlns:o=\"urn:Other\"/>",                   // right name, foreign namespace
        "<Server:ping/>",                                    // an operation of another prefix
        "<a:GetNodeInfo xmlns:a=\"urn:EnterpriseAgent\"/>",  // console operation, qualified
    };
    RecordingHandlers handlers;
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        WireStringContext server;
        WireHandlers::Bind(server.soap(), &handlers);
        Answer answer = Serve(server, Envelope(body), ReceivePing);
        EXPECT_EQ(answer.served, SOAP_NO_METHOD);
        EXPECT_EQ(answer.faultCode, "SOAP-ENV:Client");
        EXPECT_FALSE(answer.faultString.empty());
    }
    EXPECT_EQ(handlers.pings, 0);
}

TEST(HandlersTest, AnOverridingHandlerGetsTheRequestsValuesAndAnswers) {
    RecordingHandlers handlers;
    {
        WireStringContext client;
        ASSERT_EQ(soap_send_Server__notifyError(client.soap(), "", nullptr, 7, 3, 2,
                                                const_cast<char *>("Platte voll: \xc3\xa4<&>")),
                  SOAP_OK);
        WireStringContext server;
        WireHandlers::Bind(server.soap(), &handlers);
        Answer answer = Serve(server, client.Output(), [](struct soap *soap) {
            struct empty out;
            return soap_recv_Server__notifyError(soap, &out);
        });
        EXPECT_EQ(answer.served, SOAP_OK);
        EXPECT_EQ(answer.received, SOAP_OK);
    }
    EXPECT_EQ(handlers.agentid, 7u);
    EXPECT_EQ(handlers.productid, 3u);
    EXPECT_EQ(handlers.level, 2);
    EXPECT_TRUE(handlers.errorTextPresent);
    EXPECT_EQ(handlers.errorText, "Platte voll: \xc3\xa4<&>");

    WireStringContext client;
    ASSERT_EQ(soap_send_MoveNode(client.soap(), "", nullptr, 11, 22), SOAP_OK);
    WireStringContext server;
    WireHandlers::Bind(server.soap(), &handlers);
    xsd__unsignedLong result = 0;
    Answer answer = Serve(server, client.Output(), [&](struct soap *soap) { return soap_recv_MoveNode(soap, result); });
    EXPECT_EQ(answer.received, SOAP_OK);
    EXPECT_EQ(handlers.nodeId, 11u);
    EXPECT_EQ(handlers.parentId, 22u);
    EXPECT_EQ(result, 30005u);
}

TEST(HandlersTest, TheBindingIsCopiedWithTheContextAndRebindsIndependently) {
    RecordingHandlers first, second;
    WireStringContext listener;
    ASSERT_EQ(WireHandlers::Bind(listener.soap(), &first), SOAP_OK);
    {
        WireStringContext connection(soap_copy(listener.soap()));
        EXPECT_EQ(WireHandlers::Bound(connection.soap()), &first);
        EXPECT_EQ(Serve(connection, PingRequest(), ReceivePing).received, SOAP_OK);
        EXPECT_EQ(first.pings, 1);

        ASSERT_EQ(WireHandlers::Bind(connection.soap(), &second), SOAP_OK);
        EXPECT_EQ(Serve(connection, PingRequest(), ReceivePing).received, SOAP_OK);
        EXPECT_EQ(second.pings, 1);
        EXPECT_EQ(WireHandlers::Bound(listener.soap()), &first);
    }
    // The copy is gone with its own binding; the listener's is intact.
    EXPECT_EQ(Serve(listener, PingRequest(), ReceivePing).received, SOAP_OK);
    EXPECT_EQ(first.pings, 2);
    EXPECT_EQ(second.pings, 1);
}

TEST(HandlersTest, FailuresOfAHandlerBecomeServerFaultsWithTheirCode) {
    // An exception that names its source in the text a user is shown.
    class SourcedException : public Exception {
    public:
        SourcedException() : Exception(L"Zeitüberschreitung", 30) {}
        std::wstring GetDisplayText() const override { return L"Ereignisverwaltung: " + text(); }
    };
    class FailingHandlers : public WireHandlers {
    public:
        int mode = 0;
        int Agent__ping(struct soap *soap, struct empty *) override {
            switch (mode) {
            case 0: throw Exception(L"Die Datenbank ist gesperrt", 7404);
            case 1: throw std::runtime_error("disk full");
            case 2: throw 42;
            case 3: return Fault(soap, "no such product", 6004);
            case 4: throw SourcedException();
            default: return Fault(soap, "", 5);
            }
        }
    };
    struct Case {
        int mode;
        const char *text;
        const char *detail;
    } cases[] = {
        {0, "Die Datenbank ist gesperrt", "<errorcode>7404</errorcode>"},
        {1, "disk full", "<errorcode>-1</errorcode>"},
        {2, "Unexpected failure while serving 'Agent:ping'", "<errorcode>-1</errorcode>"},
        {3, "no such product", "<errorcode>6004</errorcode>"},
        {4, "Ereignisverwaltung: Zeitüberschreitung", "<errorcode>30</errorcode>"},
        {5, "The operation failed", "<errorcode>5</errorcode>"},
    };
    FailingHandlers handlers;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        handlers.mode = c.mode;
        WireStringContext server;
        WireHandlers::Bind(server.soap(), &handlers);
        Answer answer = Serve(server, PingRequest(), ReceivePing);
        EXPECT_EQ(answer.served, SOAP_FAULT);
        EXPECT_EQ(answer.received, SOAP_SVR_FAULT);
        EXPECT_EQ(answer.faultCode, "SOAP-ENV:Server");
        EXPECT_EQ(answer.faultString, c.text);
        EXPECT_EQ(answer.faultDetail, c.detail);
    }
}

TEST(HandlersTest, AnAnswerCarriesAHeaderOnlyWhenTheHandlerSetsOne) {
    class HeaderHandlers : public WireHandlers {
    public:
        bool reply = false;
        std::string received;
        int Agent__ping(struct soap *soap, struct empty *) override {
            received = soap->header ? Text(soap->header->userData) : "(none)";
            if (reply) {
                soap->header = soap_new_SOAP_ENV__Header(soap);
                soap->header->userData = soap_strdup(soap, "from-the-agent");
            }
            return SOAP_OK;
        }
    };
    WireStringContext client;
    client.soap()->header = soap_new_SOAP_ENV__Header(client.soap());
    client.soap()->header->userData = soap_strdup(client.soap(), "guid-of-the-node");
    ASSERT_EQ(soap_send_Agent__ping(client.soap(), "", nullptr), SOAP_OK);
    const std::string request = client.Output();

    HeaderHandlers handlers;
    WireStringContext server;
    WireHandlers::Bind(server.soap(), &handlers);
    Answer answer = Serve(server, request, ReceivePing);
    EXPECT_EQ(answer.received, SOAP_OK);
    EXPECT_EQ(handlers.received, "guid-of-the-node");
    EXPECT_EQ(answer.message.find("SOAP-ENV:Header"), std::string::npos) << answer.message;

    handlers.reply = true;
    answer = Serve(server, request, ReceivePing);
    EXPECT_EQ(answer.received, SOAP_OK);
    EXPECT_NE(answer.message.find("<SOAP-ENV:Header><userData>from-the-agent</userData></SOAP-ENV:Header>"),
              std::string::npos)
        << answer.message;
    EXPECT_EQ(answer.message.find("guid-of-the-node"), std::string::npos);

    // Faults do not echo the request's header either.
    WireStringContext bare;
    answer = Serve(bare, request, ReceivePing);
    EXPECT_EQ(answer.served, SOAP_FAULT);
    EXPECT_EQ(answer.message.find("guid-of-the-node"), std::string::npos) << answer.message;

    std::string unknown = request;
    const size_t at = unknown.find("Agent:ping");
    ASSERT_NE(at, std::string::npos);
    unknown.replace(unknown.find("Agent:ping", at + 1), 10, "Agent:pong");
    unknown.replace(at, 10, "Agent:pong");
    answer = Serve(server, unknown, ReceivePing);
    EXPECT_EQ(answer.served, SOAP_NO_METHOD);
    EXPECT_EQ(answer.message.find("guid-of-the-node"), std::string::npos) << answer.message;
}
