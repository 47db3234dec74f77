// Logged-in GetNodeInfo calls per second over keep-alive connections, 1 and
// 64 at once, against the server's session manager and SOAP interface in this
// process; beside it the same call against a bare gSOAP server in this
// process that answers with the same bytes (no session lookup, no rights, no
// node tree). The ratio of the two rows is the cost of the server's frame.

#include "ConsoleTestSupport.h"

#include "KvLoopback.h"
#include "Namespaces.h"
#include "WireHandlers.h"
#include "enterpriseH.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxConnections = 64;

// The bare server: answers GetNodeInfo with a fixed attachment.
class EchoHandlers : public WireHandlers {
public:
    explicit EchoHandlers(std::string reply) : m_reply(std::move(reply)) {}
    int GetNodeInfo(struct soap* soap, unsigned int, struct GetNodeInfoResponse& result) override {
        auto* bytes = static_cast<unsigned char*>(soap_malloc(soap, m_reply.size()));
        std::memcpy(bytes, m_reply.data(), m_reply.size());
        result.cSoapArray.__ptr = bytes;
        result.cSoapArray.__size = static_cast<int>(m_reply.size());
        result.cSoapArray.type = const_cast<char*>("application/octet-stream");
        result.cSoapArray.options = soap_dime_option(soap, 0, "Children");
        return SOAP_OK;
    }

private:
    std::string m_reply;
};

class EchoServer {
public:
    explicit EchoServer(std::string reply) : m_handlers(std::move(reply)) {
        m_soap = soap_new1(SOAP_IO_KEEPALIVE | SOAP_C_UTFSTRING);
        soap_set_namespaces(m_soap, server_namespaces);
        m_soap->bind_flags = SO_REUSEADDR;
        m_soap->accept_timeout = 1;
        WireHandlers::Bind(m_soap, &m_handlers);
        if (!soap_valid_socket(soap_bind(m_soap, "127.0.0.1", 0, 128))) return;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(m_soap->master, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    ~EchoServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (auto& t : m_connections) t.join();
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    int port() const { return m_port; }

private:
    void Accept() {
        while (!m_stop) {
            if (!soap_valid_socket(soap_accept(m_soap))) continue;
            struct soap* copy = soap_copy(m_soap);
            m_soap->socket = SOAP_INVALID_SOCKET;
            if (!copy) continue;
            copy->recv_timeout = 1;
            m_connections.emplace_back([this, copy] {
                // The keep-alive loop ends when the client goes or the
                // benchmark is over (the receive time-out polls the flag).
                while (!m_stop) {
                    if (soap_serve(copy) != SOAP_OK && copy->error != SOAP_EOF && copy->errnum == 0) break;
                    if (copy->error == SOAP_EOF && copy->errnum == 0) break;
                    soap_destroy(copy);
                    soap_end(copy);
                }
                soap_destroy(copy);
                soap_end(copy);
                soap_free(copy);
            });
        }
    }

    EchoHandlers m_handlers;
    struct soap* m_soap = nullptr;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_connections;
};

// One keep-alive client connection to a port; for the server, logged in
// (the first) or re-attached to the first one's session.
struct Connection {
    std::unique_ptr<consoletest::ConsoleClient> client;
};

struct Setup {
    std::unique_ptr<consoletest::ConsoleTestServer> server;
    std::unique_ptr<EchoServer> echo;
    std::vector<Connection> serverConnections;
    std::vector<Connection> echoConnections;
    bool ok = false;
};

Setup& TheSetup() {
    static Setup setup;
    static std::once_flag once;
    std::call_once(once, [] {
        consoletest::ServerOptions options;
        options.config.push_back({L"communication", L"session_count", std::to_wstring(kMaxConnections * 2 + 8)});
        setup.server = std::make_unique<consoletest::ConsoleTestServer>(options);
        if (!setup.server->ok()) {
            std::fprintf(stderr, "the server did not start: %s\n", setup.server->error().c_str());
            return;
        }
        for (int i = 0; i < kMaxConnections; ++i) {
            auto client = std::make_unique<consoletest::ConsoleClient>(setup.server->SyncPort());
            const int status = i == 0 ? client->Login(consoletest::kAdminName, setup.server->AdminPassword())
                                      : client->Reattach(setup.serverConnections[0].client->SessionId());
            if (status != SOAP_OK) {
                std::fprintf(stderr, "connection %d could not log in: %s\n", i, client->FaultText().c_str());
                return;
            }
            setup.serverConnections.push_back({std::move(client)});
        }
        // The reply bytes of the real server for the root.
        GetNodeInfoResponse reply{};
        struct soap* first = setup.serverConnections[0].client->soap();
        if (soap_call_GetNodeInfo(first, setup.serverConnections[0].client->endpoint(), "", 0, reply) != SOAP_OK ||
            !reply.cSoapArray.__ptr) {
            std::fprintf(stderr, "GetNodeInfo failed on the server\n");
            return;
        }
        const std::string bytes(reinterpret_cast<const char*>(reply.cSoapArray.__ptr),
                                static_cast<size_t>(reply.cSoapArray.__size));
        setup.serverConnections[0].client->Clean();
        setup.echo = std::make_unique<EchoServer>(bytes);
        if (setup.echo->port() == 0) return;
        for (int i = 0; i < kMaxConnections; ++i)
            setup.echoConnections.push_back({std::make_unique<consoletest::ConsoleClient>(setup.echo->port())});
        setup.ok = true;
    });
    return setup;
}

void CallGetNodeInfo(benchmark::State& state, std::vector<Connection>& connections) {
    consoletest::ConsoleClient& client = *connections[static_cast<size_t>(state.thread_index())].client;
    for (auto _ : state) {
        GetNodeInfoResponse reply{};
        if (soap_call_GetNodeInfo(client.soap(), client.endpoint(), "", 0, reply) != SOAP_OK) {
            state.SkipWithError("GetNodeInfo failed");
            break;
        }
        benchmark::DoNotOptimize(reply.cSoapArray.__size);
        client.Clean();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ServerGetNodeInfo(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    CallGetNodeInfo(state, setup.serverConnections);
}

void BM_EchoGetNodeInfo(benchmark::State& state) {
    Setup& setup = TheSetup();
    if (!setup.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    CallGetNodeInfo(state, setup.echoConnections);
}

BENCHMARK(BM_ServerGetNodeInfo)->Threads(1)->Threads(kMaxConnections)->UseRealTime();
BENCHMARK(BM_EchoGetNodeInfo)->Threads(1)->Threads(kMaxConnections)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Clients first, then the servers, while the process-wide log still has
    // its directory.
    Setup& setup = TheSetup();
    setup.serverConnections.clear();
    setup.echoConnections.clear();
    setup.echo.reset();
    setup.server.reset();
    return 0;
}
