// The client proxies against servers on loopback: a gSOAP server serving through the
// handler interface, and a plain socket server that answers a canned reply.

#include "EnterpriseAgent.h"
#include "EnterpriseEvhost.h"
#include "EnterpriseGUX.h"
#include "EnterpriseServer.h"
#include "WireHandlers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Text(const char *text) { return text ? text : ""; }

// A gSOAP server on 127.0.0.1 with a port of the system's choice, serving each accepted
// connection with the given handlers until it is destroyed.
class LoopbackServer {
public:
    explicit LoopbackServer(WireHandlers *handlers) : m_soap(soap_new1(SOAP_C_UTFSTRING)) {
        soap_set_namespaces(m_soap, server_namespaces);
        WireHandlers::Bind(m_soap, handlers);
        m_soap->bind_flags = SO_REUSEADDR;
        m_soap->socket_flags = MSG_NOSIGNAL;  // a client that left early must not kill the test
        m_soap->accept_timeout = -100000;     // wake every 100 ms to see whether to stop
        if (!soap_valid_socket(soap_bind(m_soap, "127.0.0.1", 0, 16))) return;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(m_soap->master, reinterpret_cast<sockaddr *>(&address), &length);
        m_endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_thread = std::thread([this] { Run(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    const char *Endpoint() const { return m_endpoint.c_str(); }

private:
    void Run() {
        while (!m_stop) {
            if (!soap_valid_socket(soap_accept(m_soap))) continue;
            struct soap *connection = soap_copy(m_soap);
            if (!connection) continue;
            soap_serve(connection);
            soap_destroy(connection);
            soap_end(connection);
            soap_free(connection);
        }
    }

    struct soap *m_soap;
    std::string m_endpoint;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A server that answers one connection with a fixed HTTP reply, after reading the request.
class CannedServer {
public:
    explicit CannedServer(std::string body) : m_body(std::move(body)) {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(m_listener, 1) != 0) return;
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length);
        m_endpoint = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_thread = std::thread([this] { Run(); });
    }
    ~CannedServer() {
        if (m_thread.joinable()) m_thread.join();
        close(m_listener);
    }
    CannedServer(const CannedServer &) = delete;
    CannedServer &operator=(const CannedServer &) = delete;

    const char *Endpoint() const { return m_endpoint.c_str(); }
    // The request as it arrived; complete once the proxy's call has returned.
    std::string Request() {
        if (m_thread.joinable()) m_thread.join();
        return m_request;
    }

private:
    void Run() {
        int connection = accept(m_listener, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char buffer[4096];
        while (request.find("</SOAP-ENV:Envelope>") == std::string::npos) {
            ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                            "Content-Length: " +
                            std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
        send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(connection);
        m_request = request;
    }

    std::string m_body;
    std::string m_request;
    int m_listener = -1;
    std::string m_endpoint;
    std::thread m_thread;
};

std::string CannedEnvelope(const std::string &body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body>" +
           body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Answers one operation of each service and records the requests' header texts.
class PeerHandlers : public WireHandlers {
public:
    std::vector<std::string> headers;  // userData of each request, "(none)" without header
    xsd__uint agentid = 0;
    std::string sourceName;

    void Record(struct soap *soap) {
        std::lock_guard<std::mutex> lock(m_mutex);
        headers.push_back(soap->header ? Text(soap->header->userData) : "(none)");
        soap->header = nullptr;  // answer without echoing the request's header
        m_changed.notify_all();
    }
    bool WaitForRequests(size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return headers.size() >= count; });
    }

    int Agent__getInterfaceVersion(struct soap *soap, xsd__uint &version) override {
        Record(soap);
        version = 2100;
        return SOAP_OK;
    }
    int Agent__doServerSync(struct soap *soap, struct empty *) override {
        Record(soap);
        return SOAP_OK;
    }
    int Server__getServerTaskVersion(struct soap *soap, xsd__uint id, xsd__uint *&version) override {
        Record(soap);
        agentid = id;
        version = static_cast<xsd__uint *>(soap_malloc(soap, sizeof(xsd__uint)));
        *version = 4294967295u;
        return SOAP_OK;
    }
    int Evhost__registerSource(struct soap *soap, EntityInfo *info, xsd__long &serverTime) override {
        Record(soap);
        sourceName = info ? "present" : "absent";
        serverTime = 1700000000;
        return SOAP_OK;
    }
    int GUX__getIPAddresses(struct soap *soap, StringArray &result) override {
        Record(soap);
        result.array = soap_new_std__vectorTemplateOfstd__string(soap);
        result.array->push_back("10.0.0.7");
        result.array->push_back("192.168.1.2");
        return SOAP_OK;
    }
    int GUX__getProducts(struct soap *soap, std::vector<GUX__Product> &) override {
        Record(soap);
        return Fault(soap, "mirror not reachable", 7716);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

}  // namespace

TEST(ProxiesTest, NewProxiesHaveAContextThePlaceholderEndpointAndTheirTable) {
    EnterpriseServer server;
    EnterpriseAgent agent;
    EnterpriseEvhost evhost;
    EnterpriseGUX gux;
    struct Case {
        const char *name;
        EnterpriseProxy *proxy;
        const struct Namespace *table;
    } cases[] = {{"EnterpriseServer", &server, agent_namespaces},
                 {"EnterpriseAgent", &agent, server_namespaces},
                 {"EnterpriseEvhost", &evhost, server_namespaces},
                 {"EnterpriseGUX", &gux, server_namespaces}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.proxy->soap, nullptr);
        EXPECT_STREQ(c.proxy->endpoint, "http://localhost:80");
        EXPECT_EQ(c.proxy->soap->namespaces, c.table);
        EXPECT_EQ(c.proxy->UserData(), nullptr);
    }
    EnterpriseEvhost agentsEvhost(agent_namespaces);
    EXPECT_EQ(agentsEvhost.soap->namespaces, agent_namespaces);
}

TEST(ProxiesTest, EachProxyCallsItsServiceOnLoopback) {
    PeerHandlers handlers;
    LoopbackServer peer(&handlers);
    ASSERT_STRNE(peer.Endpoint(), "");

    EnterpriseAgent agent;
    agent.endpoint = peer.Endpoint();
    xsd__uint version = 0;
    EXPECT_EQ(agent.getInterfaceVersion(version), SOAP_OK);
    EXPECT_EQ(version, 2100u);

    EnterpriseServer server;
    server.endpoint = peer.Endpoint();
    xsd__uint *taskVersion = nullptr;
    EXPECT_EQ(server.getServerTaskVersion(17, taskVersion), SOAP_OK);
    ASSERT_NE(taskVersion, nullptr);
    EXPECT_EQ(*taskVersion, 4294967295u);
    EXPECT_EQ(handlers.agentid, 17u);

    EnterpriseEvhost evhost;
    evhost.endpoint = peer.Endpoint();
    EntityInfo source;
    xsd__long serverTime = 0;
    EXPECT_EQ(evhost.registerSource(&source, serverTime), SOAP_OK);
    EXPECT_EQ(serverTime, 1700000000);
    EXPECT_EQ(handlers.sourceName, "present");

    EnterpriseGUX gux;
    gux.endpoint = peer.Endpoint();
    StringArray addresses;
    EXPECT_EQ(gux.getIPAddresses(addresses), SOAP_OK);
    ASSERT_NE(addresses.array, nullptr);
    EXPECT_EQ(*addresses.array, (std::vector<std::string>{"10.0.0.7", "192.168.1.2"}));
}

TEST(ProxiesTest, TheUserDataTextTravelsInTheHeaderOfEveryRequestOnceSet) {
    PeerHandlers handlers;
    LoopbackServer peer(&handlers);
    EnterpriseAgent agent;
    agent.endpoint = peer.Endpoint();
    xsd__uint version = 0;

    ASSERT_EQ(agent.getInterfaceVersion(version), SOAP_OK);
    agent.SetUserData("6f1c2a8e-guid \xc3\xa4");
    ASSERT_EQ(agent.getInterfaceVersion(version), SOAP_OK);
    ASSERT_EQ(agent.getInterfaceVersion(version), SOAP_OK);
    agent.SetUserData(nullptr);
    ASSERT_EQ(agent.getInterfaceVersion(version), SOAP_OK);

    EXPECT_EQ(handlers.headers,
              (std::vector<std::string>{"(none)", "6f1c2a8e-guid \xc3\xa4", "6f1c2a8e-guid \xc3\xa4", "(none)"}));
}

TEST(ProxiesTest, FaultsComeBackAsErrorsWithTheFaultInTheContext) {
    PeerHandlers handlers;
    LoopbackServer peer(&handlers);
    EnterpriseGUX gux;
    gux.endpoint = peer.Endpoint();

    std::vector<GUX__Product> products;
    EXPECT_EQ(gux.getProducts(products), SOAP_SVR_FAULT);
    EXPECT_EQ(Text(soap_fault_string(gux.soap)), "mirror not reachable");
    EXPECT_EQ(Text(soap_fault_detail(gux.soap)), "<errorcode>7716</errorcode>");

    // An operation that the peer does not serve.
    struct empty out;
    EXPECT_EQ(gux.commitTestFiles(&out), SOAP_CLI_FAULT);
    EXPECT_EQ(Text(soap_fault_detail(gux.soap)), "<errorcode>12</errorcode>");
}

TEST(ProxiesTest, WithoutAContextACallAnswersOutOfMemoryAndSendsNothing) {
    PeerHandlers handlers;
    LoopbackServer peer(&handlers);
    EnterpriseAgent agent;
    agent.endpoint = peer.Endpoint();
    soap_free(agent.soap);
    agent.soap = nullptr;
    xsd__uint version = 0;
    EXPECT_EQ(agent.getInterfaceVersion(version), SOAP_EOM);
    agent.SetUserData("x");
    struct empty out;
    EXPECT_EQ(agent.doServerSync(&out), SOAP_EOM);
    EXPECT_TRUE(handlers.headers.empty());
}

TEST(ProxiesTest, ACallWithoutResultSendsTheRequestWithoutWaitingForTheReply) {
    PeerHandlers handlers;
    LoopbackServer peer(&handlers);
    EnterpriseAgent agent;
    agent.endpoint = peer.Endpoint();
    EXPECT_EQ(agent.doServerSync(nullptr), SOAP_OK);
    EXPECT_TRUE(handlers.WaitForRequests(1));
}

TEST(ProxiesTest, ARepliesElementIsReadWhateverItsName) {
    {
        CannedServer peer(CannedEnvelope("<Other><version>77</version></Other>"));
        EnterpriseAgent agent;
        agent.endpoint = peer.Endpoint();
        xsd__uint version = 0;
        EXPECT_EQ(agent.getInterfaceVersion(version), SOAP_OK);
        EXPECT_EQ(version, 77u);
        const std::string request = peer.Request();
        EXPECT_NE(request.find("SOAPAction: \"\"\r\n"), std::string::npos) << request;
        EXPECT_NE(request.find("<Agent:getInterfaceVersion></Agent:getInterfaceVersion>"), std::string::npos)
            << request;
    }
    {
        // A record answer (written as <Task> by our servers).
        CannedServer peer(CannedEnvelope("<Schedule><name>nightly</name><id>4</id></Schedule>"));
        EnterpriseGUX gux;
        gux.endpoint = peer.Endpoint();
        Task schedule;
        EXPECT_EQ(gux.getUpdateSchedule(schedule), SOAP_OK);
        EXPECT_EQ(schedule.name, "nightly");
        EXPECT_EQ(schedule.id, 4u);
    }
    {
        CannedServer peer(CannedEnvelope("<Nothing/>"));
        EnterpriseServer server;
        server.endpoint = peer.Endpoint();
        struct empty out;
        EXPECT_EQ(server.removePendingOp(1, 2, &out), SOAP_OK);
    }
}
