// GUX:isUpdateRunning calls per second forwarded through the server beside
// the same call made straight to the test mirror. A forwarding client keeps
// its connection to the server and has a console session and its mirror
// session (the calls of one session are taken in turn); the server's channel
// to the mirror makes a connection per call. A direct client has a session of
// its own at the mirror and calls it over a connection per call (the same as
// the server's channel) or over one kept-alive connection. The mirror speaks
// https throughout.

#include "ConsoleTestSupport.h"
#include "GuxTestMirror.h"

#include "mirror/GuxSessionText.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/CURLString.h"
#include "corlibw/StringConv.h"
#include "Namespaces.h"
#include "enterpriseH.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kMostClients = 16;

std::string AccountName(int index) { return "mirror" + std::to_string(index); }
std::string AccountPassword(int index) { return "mirror-pw-" + std::to_string(index); }

GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// The mirror settings a console stores: the test mirror with its password
// and its certificate checked.
Configuration MirrorSettings(struct soap* soap) {
    Configuration config;
    config.sections = soap_new_std__vectorTemplateOfSection(soap);
    Section section;
    section.name = "ServerName=127.0.0.1";
    section.parameters = soap_new_std__vectorTemplateOfParameter(soap);
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"port", std::to_string(Mirror().SyncPort())},
                                      {"port_async", std::to_string(Mirror().AsyncPort())},
                                      {"ssl_server_auth_enable", "true"},
                                      {"ssl_server_auth_cn_check_enable", "true"},
                                      {"login_password", "mirror-secret"}}) {
        Parameter parameter;
        parameter.name = name;
        parameter.value = value;
        section.parameters->push_back(parameter);
    }
    config.sections->push_back(section);
    return config;
}

// The server with the test mirror stored as its consoles' mirror and its
// channel to it up, and an account per client.
consoletest::ConsoleTestServer& Server() {
    static consoletest::ConsoleTestServer* server = [] {
        Mirror().Reset();
        consoletest::ServerOptions options;
        options.config.push_back({L"soap", L"gux_ca_file", Utf8ToWide(Mirror().CertificateFile())});
        auto* s = new consoletest::ConsoleTestServer(options);
        if (!s->ok()) throw std::runtime_error("the server did not start: " + s->error());
        for (int i = 0; i < kMostClients; ++i)
            s->AddAccount(Utf8ToWide(AccountName(i)), Utf8ToWide(AccountPassword(i)), L"CONFIGURE_GUX");
        consoletest::ConsoleClient admin(s->SyncPort());
        if (admin.Login(consoletest::kAdminName, s->AdminPassword()) != SOAP_OK)
            throw std::runtime_error("the administrator could not log in: " + admin.FaultText());
        Configuration settings = MirrorSettings(admin.soap());
        empty out{};
        if (soap_call_GuxGuiSetConfig(admin.soap(), admin.endpoint(), "", &settings, &out) != SOAP_OK)
            throw std::runtime_error("the mirror settings were refused: " + admin.FaultText());
        const bool up = WaitUntil([&] {
            bool running = false;
            return soap_call_GetGuxIsRunning(admin.soap(), admin.endpoint(), "", const_cast<char*>("127.0.0.1"),
                                             running) == SOAP_OK &&
                   running;
        });
        if (!up) throw std::runtime_error("the server's channel to the mirror did not come up");
        return s;
    }();
    return *server;
}

// A header of the caller's own: the runtime's end of a call frees nothing of it.
struct OwnHeader {
    std::string text;
    SOAP_ENV__Header header{};
    void Set(struct soap* soap) {
        header.userData = const_cast<char*>(text.c_str());
        soap->header = &header;
    }
};

// A console with its mirror session, set up one after the other before the
// runs (the logins are not what is measured).
struct Forwarder {
    std::unique_ptr<consoletest::ConsoleClient> client;
    OwnHeader header;
    std::string error;
};

std::vector<std::unique_ptr<Forwarder>>& Forwarders() {
    static std::vector<std::unique_ptr<Forwarder>> forwarders = [] {
        consoletest::ConsoleTestServer& server = Server();
        std::vector<std::unique_ptr<Forwarder>> made;
        for (int i = 0; i < kMostClients; ++i) {
            auto forwarder = std::make_unique<Forwarder>();
            forwarder->client = std::make_unique<consoletest::ConsoleClient>(server.SyncPort());
            consoletest::ConsoleClient& client = *forwarder->client;
            if (const int rc = client.Login(AccountName(i), AccountPassword(i)); rc != SOAP_OK) {
                forwarder->error = "the console could not log in (" + std::to_string(rc) + "): " + client.FaultText();
            } else {
                forwarder->header.text = WideToUtf8(FormatGuxSessionText(
                    client.SessionId(), CURLString::Build(L"https", L"127.0.0.1", L"", Mirror().SyncPort()),
                    CURLString::Build(L"https", L"127.0.0.1", L"", Mirror().AsyncPort())));
                forwarder->header.Set(client.soap());
                unsigned int number = 0;
                if (soap_call_GUX__initialize(client.soap(), client.endpoint(), "", number) != SOAP_OK)
                    forwarder->error = "the mirror session could not be opened: " + client.FaultText();
                // Every later call names the opened session.
                forwarder->header.text = "1;" + forwarder->header.text;
                client.Clean();
            }
            made.push_back(std::move(forwarder));
        }
        return made;
    }();
    return forwarders;
}

void BM_ForwardedIsUpdateRunning(benchmark::State& state) {
    Forwarder& forwarder = *Forwarders()[static_cast<size_t>(state.thread_index())];
    if (!forwarder.error.empty()) {
        state.SkipWithError(forwarder.error.c_str());
        return;
    }
    consoletest::ConsoleClient& client = *forwarder.client;
    for (auto _ : state) {
        forwarder.header.Set(client.soap());
        bool running = true;
        if (soap_call_GUX__isUpdateRunning(client.soap(), client.endpoint(), "", running) != SOAP_OK || running) {
            state.SkipWithError("GUX:isUpdateRunning failed");
            break;
        }
        client.Clean();
    }
    state.SetItemsProcessed(state.iterations());
}

// Straight to the mirror; range(0) 1: over one kept-alive connection, 0: a
// connection per call as the server's own channels to a mirror make them
// (no connection stays open between calls).
void BM_DirectIsUpdateRunning(benchmark::State& state) {
    Server();  // the same process state in both runs
    struct soap* soap = KvSoapNewContext(SoapContextRole::Client);
    if (state.range(0) == 1) soap_set_mode(soap, SOAP_IO_KEEPALIVE);
    soap_set_namespaces(soap, server_namespaces);
    soap->recv_timeout = 60;
    soap->send_timeout = 60;
    const std::string endpoint = Mirror().SyncUrl();
    unsigned int number = 0;
    if (SetupSSLClient(soap, "", "", Mirror().CertificateFile(), true, true) != SOAP_OK ||
        soap_call_GUX__initialize(soap, endpoint.c_str(), "", number) != SOAP_OK) {
        state.SkipWithError("no session at the mirror");
    } else {
        // The mirror's session number as the header carries it (signed 32-bit decimal).
        OwnHeader header{std::to_string(static_cast<int32_t>(number))};
        for (auto _ : state) {
            header.Set(soap);
            bool running = true;
            if (soap_call_GUX__isUpdateRunning(soap, endpoint.c_str(), "", running) != SOAP_OK || running) {
                state.SkipWithError("GUX:isUpdateRunning failed");
                break;
            }
            soap_destroy(soap);
            soap_end(soap);
        }
        state.SetItemsProcessed(state.iterations());
    }
    soap_closesock(soap);
    KvSoapFreeContext(soap);
}

BENCHMARK(BM_DirectIsUpdateRunning)
    ->ArgName("keepalive")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(kMostClients);
BENCHMARK(BM_ForwardedIsUpdateRunning)->UseRealTime()->Threads(1)->Threads(kMostClients);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The consoles and the server end before the test mirror they talk to.
    Forwarders().clear();
    Server().Stop();
    return 0;
}
