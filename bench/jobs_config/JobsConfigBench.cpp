// Configuration jobs against a loopback agent: each job of kind 0 opens its
// own connection, asks Agent:alive (the state probe of the job frame) and
// pushes the configuration with Agent:setProductConfig, then records the
// outcome in the node tree. BM_ConfigJobs runs such jobs one after the other;
// BM_DirectAgentCalls makes the same two calls through the EnterpriseAgent
// proxy and nothing else. The job frame should keep at least half the rate
// of the bare calls: the summary at the end gives the ratio.

#include "jobs/CComputerConfigJob.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "service/CKvLocalizer.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"

#include "CAgentDouble.h"
#include "ConfigurationConversions.h"
#include "EnterpriseAgent.h"
#include "Namespaces.h"

#include "corlibw/StringConv.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kProduct = 120;
const std::string kGuid = "b3c1-jobs-config-bench";

// The server side a job needs: messages, configuration, a node tree with
// one computer whose agent is the double.
struct World {
    World() {
        char pattern[] = "/tmp/jobs-config-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        directory = pattern;
        setenv("ORLANI_REGISTRY", (directory / "registry.ini").c_str(), 1);
        if (!GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE))) std::abort();
        SetMessageLocalizer(&GetLocalizer());
        config = std::make_unique<CServerServiceConfig>(Utf8ToWide((directory / "vek.conf").string()));
        config->manual_set(L"server.general", L"minimize_refresh", L"true");
        SetServerConfig(config.get());
        nodes = std::make_unique<CNodeContainer>(5);
        pc = nodes->AddComputerNode(0, L"PC1", L"127.0.0.1", CNodeContainer::kNoNode, L"", false);
        nodes->SetNodeSoftwareID(pc, 3, false);
        nodes->SetNodeSoftwareID(pc, kProduct, false);
        nodes->SetComputerUUID(pc, Utf8ToWide(kGuid));
        nodes->SetComputerStatus(pc, 20000, false, nullptr);
        agent = std::make_unique<CAgentDouble>(kGuid);
        agent->SetAliveId(pc);
        CriticalSectionLock tree(nodes->GetTreeLock());
        static_cast<CComputerNode*>(nodes->FindNode(pc))->SetPort(static_cast<uint16_t>(agent->Port()));
        configuration.SetChild(L"general", L"")->SetChild(L"mode", L"fast");
    }
    ~World() {
        agent.reset();
        nodes.reset();
        SetServerConfig(nullptr);
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    fs::path directory;
    std::unique_ptr<CServerServiceConfig> config;
    std::unique_ptr<CNodeContainer> nodes;
    std::unique_ptr<CAgentDouble> agent;
    uint32_t pc = 0;
    CConfigTree configuration;
};

World& TheWorld() {
    static World world;
    return world;
}

double gJobsPerSecond = 0;
double gCallsPerSecond = 0;

void BM_ConfigJobs(benchmark::State& state) {
    World& world = TheWorld();
    for (auto _ : state) {
        CComputerConfigJob job(7, world.pc, L"127.0.0.1", CComputerConfigJob::kKindPushConfiguration,
                               world.configuration, kProduct, nullptr, false);
        job.Run();
        if (job.GetAgentState() != 20000) state.SkipWithError("the configuration job did not reach the agent");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jobs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConfigJobs)->UseRealTime()->MinTime(2.0);

void BM_DirectAgentCalls(benchmark::State& state) {
    World& world = TheWorld();
    ConfigurationRecord record;
    ConfigurationSectionRecord general;
    general.name = L"general";
    ConfigurationParameterRecord mode;
    mode.name = L"mode";
    mode.value = L"fast";
    general.parameters.push_back(mode);
    record.sections.push_back(general);
    const std::string endpoint = world.agent->Endpoint();
    for (auto _ : state) {
        EnterpriseAgent client(server_namespaces);
        client.endpoint = endpoint.c_str();
        client.SetUserData(kGuid.c_str());
        xsd__uint id = 0;
        if (client.alive(id) != SOAP_OK || id != world.pc) state.SkipWithError("Agent:alive failed");
        Configuration wire;
        ConvertConfigurationToWire(client.soap, record, wire);
        xsd__uint product = kProduct;
        struct empty out {};
        if (client.setProductConfig(&product, &wire, &out) != SOAP_OK)
            state.SkipWithError("Agent:setProductConfig failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["calls_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectAgentCalls)->UseRealTime()->MinTime(2.0);

// Keeps the rates of the two runs for the summary.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.real_accumulated_time <= 0) continue;
            const double rate = static_cast<double>(run.iterations) / run.real_accumulated_time;
            if (run.benchmark_name().rfind("BM_ConfigJobs", 0) == 0) gJobsPerSecond = rate;
            if (run.benchmark_name().rfind("BM_DirectAgentCalls", 0) == 0) gCallsPerSecond = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (gJobsPerSecond > 0 && gCallsPerSecond > 0)
        std::printf("configuration jobs %.0f/s, direct calls %.0f/s, ratio %.2f (at least 0.50 expected)\n",
                    gJobsPerSecond, gCallsPerSecond, gJobsPerSecond / gCallsPerSecond);
    return 0;
}
