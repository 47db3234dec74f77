// GetNodeInfo(0) through the console's connection wrapper beside the plain
// generated proxy (each on its own kept-alive connection and session), and
// the dispatch of one asynchronous reply of 1,000 insertions to 1,000 nodes
// beside parsing the same text into a configuration tree.

#include "ConsoleTestSupport.h"

#include "CAsyncChangeRouter.h"
#include "CClientManager.h"
#include "CServerAsyncConnection.h"
#include "CServerConnection.h"
#include "IAsyncChangeReceivers.h"
#include "DataTypes/CConfigTree.h"
#include "KvCommon/CXmlStorage.h"
#include "enterpriseH.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

consoletest::ConsoleTestServer& Server() {
    static auto* server = [] {
        auto* s = new consoletest::ConsoleTestServer();
        // Two accounts of the same rights: one session each.
        s->AddAccount(L"proxy", L"proxy-secret", L"All");
        s->AddAccount(L"wrapper", L"wrapper-secret", L"All");
        return s;
    }();
    return *server;
}

void BM_ConnectionGetNodeInfo(benchmark::State& state) {
    ServerConnectionSettings settings;
    settings.useSsl = false;
    settings.syncPort = Server().SyncPort();
    settings.asyncPort = Server().AsyncPort();
    CServerConnection connection(settings);
    std::wstring error;
    if (!connection.Setup(error) || !connection.Login(L"wrapper", L"wrapper-secret")) {
        state.SkipWithError("the console connection could not log in");
        return;
    }
    for (auto _ : state) {
        CConfigTree tree;
        if (!connection.GetNodeInfo(0, tree)) {
            state.SkipWithError("GetNodeInfo failed");
            return;
        }
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProxyGetNodeInfo(benchmark::State& state) {
    consoletest::ConsoleClient client(Server().SyncPort());
    if (client.Login("proxy", "proxy-secret") != SOAP_OK) {
        state.SkipWithError("the proxy could not log in");
        return;
    }
    for (auto _ : state) {
        client.Clean();
        GetNodeInfoResponse response;
        if (soap_call_GetNodeInfo(client.soap(), client.endpoint(), "", 0, response) != SOAP_OK) {
            state.SkipWithError("GetNodeInfo failed");
            return;
        }
        CConfigTree tree;
        CXmlStorage::LoadFromBuffer(tree, reinterpret_cast<const char*>(response.cSoapArray.__ptr),
                                    static_cast<size_t>(response.cSoapArray.__size));
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations());
}

// A reply of 1,000 insertions under groups 1 .. 1,000.
const std::string& InsertionReply() {
    static const std::string text = [] {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Config>";
        for (int i = 0; i < 1000; ++i)
            xml += "<Config Name=\"Tree" + std::to_string(i) + "\"><Config Name=\"" + std::to_string(5000 + i) +
                   "\">Group<Config Name=\"DataType\">5</Config><Config Name=\"NodeInfoParentID\">" +
                   std::to_string(1 + i) + "</Config><Config Name=\"NodeInfoTagName\">Group " + std::to_string(i) +
                   "</Config></Config></Config>";
        return xml + "</Config>";
    }();
    return text;
}

class CountingNode : public CIDNode {
public:
    explicit CountingNode(uint32_t id) : CIDNode(id, false) {}
    bool OnNodeInserted(const CAsyncChangeRecord&) override { return ++inserted > 0; }
    int inserted = 0;
};

class NoReceivers : public IAsyncChangeReceivers {
public:
    void OnSoftwareChange(int32_t, uint32_t) override {}
    void OnReportChange(int32_t, uint32_t, uint32_t) override {}
    void OnAccountChange(int32_t, uint32_t) override {}
    void RefreshRootViews() override {}
    void RefreshGroupInformation() override {}
};

void BM_DispatchInsertions(benchmark::State& state) {
    CClientManager clients;
    std::vector<std::unique_ptr<CountingNode>> nodes;
    for (uint32_t id = 1; id <= 1000; ++id) {
        nodes.push_back(std::make_unique<CountingNode>(id));
        clients.Add(id, nodes.back().get(), false);
    }
    NoReceivers receivers;
    CAsyncChangeRouter router(clients, receivers);
    const std::string& text = InsertionReply();
    for (auto _ : state) {
        std::vector<CAsyncChangeRecord> changes;
        CServerAsyncConnection::ParseReply(text.data(), text.size(), changes);
        router.DeliverAll(changes);
    }
    if (nodes.front()->inserted == 0) state.SkipWithError("no insertion was delivered");
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ParseInsertions(benchmark::State& state) {
    const std::string& text = InsertionReply();
    for (auto _ : state) {
        CConfigTree tree;
        CXmlStorage::LoadFromBuffer(tree, text.data(), text.size());
        benchmark::DoNotOptimize(tree);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_ConnectionGetNodeInfo)->UseRealTime();
BENCHMARK(BM_ProxyGetNodeInfo)->UseRealTime();
BENCHMARK(BM_DispatchInsertions);
BENCHMARK(BM_ParseInsertions);

}  // namespace

BENCHMARK_MAIN();
