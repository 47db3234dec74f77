// Agents registering with the server: Server:registerAgent4-newplugins
// against the real session manager and SOAP interface in this process, 32
// agents at once, each with its own GUID, display name and host name, each
// registration on a new connection as an agent makes it. The server calls
// every agent back (Agent:getInterfaceVersion) at the port it registered;
// the stand-in agents that answer run in a child process, so that the CPU
// time of this process is the server's and the registering clients'; the
// clients' own thread CPU time is taken off.
//
// BM_RegisterAgents/agents:N registers N agents into a fresh server (an
// empty tree) and reports the server's CPU time per registration over all of
// them and for the first and the last thousand, and the growth of the
// resident set per registered computer. Registering the fleet should cost
// the same per agent whether the tree holds a thousand computers or ten
// thousand: the summary at the end gives the ratios.
//
// BM_SteadyReports registers 10,000 agents into a fresh server and then
// sends Server:notifyStatus for them in turn (each agent's own GUID in the
// header, 32 keep-alive connections) and reports the resident set after
// 100,000 reports and at the end (AGENTS_BENCH_REPORTS, default 300,000; the
// full measure is 1,000,000): steady reports should not make the server
// grow.
//
// BM_SteadyReportsOnTheProgram does the same against the real server program
// (talvos in an instance directory of its own, with its log and its
// allocator settings), each report on a new connection as agents reporting
// once a minute make them, 32 reporters at once, in two kinds:
//   changes:0  Server:notifyStatus alone, the same status each time;
//   changes:1  what the agent sends when a status changed: Server:notifyStatus,
//              then Server:notifyStatusChange for the product on the same
//              connection, the product in error every other round, so that
//              every report changes the computer's state.
// Counters: the program's resident set (VmRSS) after the registrations,
// after 100,000 reports and at the end, and the size of the Nodes.xml it
// saves at its stop.

#include "ConsoleTestSupport.h"
#include "ServerTestSupport.h"

#include "EnterpriseServer.h"
#include "Namespaces.h"
#include "WireHandlers.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSessionFactory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kConcurrent = 32;
constexpr int kBlock = 1000;
constexpr uint32_t kAgentProduct = 3;

int gAgentPort = 0;

// What the server asks of an agent it calls back, answered as an agent of
// interface version 4 does.
class StandInAgentHandlers : public WireHandlers {
public:
    int Agent__getInterfaceVersion(struct soap*, unsigned int& version) override {
        version = 4;
        return SOAP_OK;
    }
};

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    if (!(statm >> pages >> resident)) resident = 0;
    return resident * ::sysconf(_SC_PAGESIZE);
}

std::string GuidOf(int number) {
    char guid[64];
    std::snprintf(guid, sizeof guid, "{%08X-B3E1-4C2A-9D7E-%012X}", number, number * 7919);
    return guid;
}

// The first failed call's fault, for the benchmark's error.
std::mutex gFaultMutex;
std::string gFirstFault;

void NoteFault(struct soap* soap) {
    std::lock_guard<std::mutex> hold(gFaultMutex);
    if (!gFirstFault.empty()) return;
    const char* text = soap_fault_string(soap);
    const char** detail = soap_faultdetail(soap);
    gFirstFault = std::string(text ? text : "no answer") + (detail && *detail ? std::string(" ") + *detail : "");
}

// The first fault since the last call.
std::string TakeFirstFault() {
    std::lock_guard<std::mutex> hold(gFaultMutex);
    return std::exchange(gFirstFault, std::string());
}

// The node ids the registrations answered, by agent number.
std::vector<uint32_t> gAgentIds;
std::mutex gAgentIdsMutex;

// One agent's registration on a connection of its own; true when answered
// with a node id.
bool Register(int serverPort, int number) {
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(serverPort);
    EnterpriseServer proxy;
    proxy.endpoint = endpoint.c_str();
    proxy.soap->recv_timeout = 60;
    proxy.soap->send_timeout = 60;
    const std::string guid = GuidOf(number);
    const std::string name = "bench-agent-" + std::to_string(number);
    EntityInfo info{};
    info.type = 3;
    info.name = "Agent";
    info.display_name = name;
    info.guid = guid;
    info.host = name;
    info.ip = "127.0.0.1";
    info.port = static_cast<xsd__uint>(gAgentPort);
    info.product_ids = {kAgentProduct};
    NodeInfo answer;
    const bool ok = proxy.registerAgent4_newplugins(&info, answer) == SOAP_OK && answer.id != 0;
    if (!ok) NoteFault(proxy.soap);
    vCleanupSoapData(proxy.soap);
    if (ok) {
        std::lock_guard<std::mutex> hold(gAgentIdsMutex);
        if (gAgentIds.size() <= static_cast<size_t>(number)) gAgentIds.resize(static_cast<size_t>(number) + 1);
        gAgentIds[static_cast<size_t>(number)] = answer.id;
    }
    return ok;
}

// Registers agents first .. first + count - 1 with kConcurrent clients;
// the CPU seconds the clients' threads used, or a negative number when a
// registration failed.
double RegisterBlock(int serverPort, int first, int count) {
    std::atomic<int> next{first};
    std::atomic<bool> failed{false};
    std::atomic<long> clientNanoseconds{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kConcurrent; ++c) {
        clients.emplace_back([&] {
            const double start = ThreadCpuSeconds();
            for (int n = next++; n < first + count && !failed; n = next++)
                if (!Register(serverPort, n)) failed = true;
            clientNanoseconds += static_cast<long>((ThreadCpuSeconds() - start) * 1e9);
        });
    }
    for (auto& client : clients) client.join();
    return failed ? -1.0 : static_cast<double>(clientNanoseconds.load()) / 1e9;
}

double gSteadyRatio = 0;
std::map<int, double> gCpuPerRegistration;  // microseconds, by fleet size
std::map<int, double> gFirstBlock, gLastBlock;

void BM_RegisterAgents(benchmark::State& state) {
    const int agents = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        consoletest::ServerOptions options;
        options.config.push_back({L"communication", L"session_count", L"256"});
        // All the fleet registers from loopback: no bound of new computers per address.
        options.config.push_back({L"server.communication", L"max_new_agents_per_address", L"0"});
        auto server = std::make_unique<consoletest::ConsoleTestServer>(options);
        if (!server->ok()) {
            state.SkipWithError(("the server did not start: " + server->error()).c_str());
            return;
        }
        const long residentBefore = ResidentBytes();
        state.ResumeTiming();

        double serverCpu = 0;
        std::vector<double> blockCpu;
        for (int first = 0; first < agents; first += kBlock) {
            const int count = std::min(kBlock, agents - first);
            const double before = ProcessCpuSeconds();
            const double clientCpu = RegisterBlock(server->SyncPort(), first, count);
            if (clientCpu < 0) {
                state.SkipWithError(("a registration failed: " + TakeFirstFault()).c_str());
                return;
            }
            const double cpu = ProcessCpuSeconds() - before - clientCpu;
            blockCpu.push_back(cpu / count * 1e6);
            serverCpu += cpu;
        }

        state.PauseTiming();
        const long residentAfter = ResidentBytes();
        gCpuPerRegistration[agents] = serverCpu / agents * 1e6;
        gFirstBlock[agents] = blockCpu.front();
        gLastBlock[agents] = blockCpu.back();
        state.counters["server_cpu_us_per_registration"] = gCpuPerRegistration[agents];
        state.counters["first_1000_cpu_us"] = blockCpu.front();
        state.counters["last_1000_cpu_us"] = blockCpu.back();
        state.counters["rss_bytes_per_computer"] =
            static_cast<double>(residentAfter - residentBefore) / static_cast<double>(agents);
        server.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * agents);
}
BENCHMARK(BM_RegisterAgents)
    ->ArgName("agents")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

long ReportCount() {
    const char* text = std::getenv("AGENTS_BENCH_REPORTS");
    const long count = text ? std::strtol(text, nullptr, 10) : 300000;
    return count >= 100000 ? count : 300000;
}

void BM_SteadyReports(benchmark::State& state) {
    constexpr int kAgents = 10000;
    constexpr long kFirstMark = 100000;
    const long reports = ReportCount();
    for (auto _ : state) {
        state.PauseTiming();
        consoletest::ServerOptions options;
        options.config.push_back({L"communication", L"session_count", L"256"});
        // All the fleet registers from loopback: no bound of new computers per address.
        options.config.push_back({L"server.communication", L"max_new_agents_per_address", L"0"});
        auto server = std::make_unique<consoletest::ConsoleTestServer>(options);
        if (!server->ok()) {
            state.SkipWithError(("the server did not start: " + server->error()).c_str());
            return;
        }
        gAgentIds.clear();
        if (RegisterBlock(server->SyncPort(), 0, kAgents) < 0) {
            state.SkipWithError(("a registration failed: " + TakeFirstFault()).c_str());
            return;
        }
        const long residentRegistered = ResidentBytes();
        state.ResumeTiming();

        std::atomic<long> next{0};
        std::atomic<bool> failed{false};
        std::atomic<long> residentAtMark{0};
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(server->SyncPort());
        std::vector<std::thread> clients;
        for (int c = 0; c < kConcurrent; ++c) {
            clients.emplace_back([&] {
                EnterpriseServer proxy;
                soap_set_mode(proxy.soap, SOAP_IO_KEEPALIVE);
                proxy.endpoint = endpoint.c_str();
                proxy.soap->recv_timeout = 60;
                proxy.soap->send_timeout = 60;
                ProductStatus product;
                product.product_id = static_cast<int>(kAgentProduct);
                product.error_status = static_cast<ModuleErrorStatus>(0);
                product.details = "running";
                for (long n = next++; n < reports && !failed; n = next++) {
                    const int agent = static_cast<int>(n % kAgents);
                    const std::string guid = GuidOf(agent);
                    proxy.SetUserData(guid.c_str());
                    struct empty out;
                    if (proxy.notifyStatus(gAgentIds[static_cast<size_t>(agent)], {product}, {}, &out) != SOAP_OK)
                        failed = true;
                    soap_destroy(proxy.soap);
                    soap_end(proxy.soap);
                    if (n == kFirstMark) residentAtMark = ResidentBytes();
                }
                vCleanupSoapData(proxy.soap);
            });
        }
        for (auto& client : clients) client.join();
        state.PauseTiming();
        if (failed) {
            state.SkipWithError("a report failed");
            return;
        }
        const long residentEnd = ResidentBytes();
        state.counters["reports"] = static_cast<double>(reports);
        state.counters["rss_mib_registered"] = static_cast<double>(residentRegistered) / (1 << 20);
        state.counters["rss_mib_at_100k"] = static_cast<double>(residentAtMark.load()) / (1 << 20);
        state.counters["rss_mib_at_end"] = static_cast<double>(residentEnd) / (1 << 20);
        gSteadyRatio = residentAtMark > 0 ? static_cast<double>(residentEnd) / static_cast<double>(residentAtMark) : 0;
        server.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * reports);
}
BENCHMARK(BM_SteadyReports)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// VmRSS of a process in bytes (0 when it cannot be read).
long ProcessResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
}

double FileMiB(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<double>(size) / (1 << 20);
}

std::map<bool, double> gProgramSteadyRatio;  // by whether the reports changed the state

void BM_SteadyReportsOnTheProgram(benchmark::State& state) {
    constexpr int kAgents = 10000;
    constexpr long kFirstMark = 100000;
    const long reports = ReportCount();
    const int reporters = static_cast<int>(state.range(0));
    const bool changes = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        sessiontest::ServerInstance instance;
        // All the fleet registers from loopback: no bound of new computers
        // per address.
        const int base = sessiontest::FreeLoopbackPortPair();
        if (base == 0 || !instance.Configure(base, base + 1)) {
            state.SkipWithError("the instance could not be configured");
            return;
        }
        instance.SetConfigValue(L"server.communication", L"max_new_agents_per_address", L"0");
        sessiontest::RunningServer server(instance);
        if (!server.started()) {
            state.SkipWithError("the server program did not start");
            return;
        }
        const pid_t pid = server.process().pid();
        gAgentIds.clear();
        if (RegisterBlock(server.syncPort(), 0, kAgents) < 0) {
            const std::string log = instance.Log();
            std::fprintf(stderr, "%s\n", log.substr(log.size() > 4000 ? log.size() - 4000 : 0).c_str());
            state.SkipWithError(("a registration failed: " + TakeFirstFault()).c_str());
            return;
        }
        const long residentRegistered = ProcessResidentBytes(pid);
        state.ResumeTiming();

        std::atomic<long> next{0};
        std::atomic<long> done{0};
        std::atomic<bool> failed{false};
        std::atomic<long> residentAtMark{0};
        std::atomic<bool> marked{false};
        const std::string endpoint = "http://127.0.0.1:" + std::to_string(server.syncPort());
        std::vector<std::thread> clients;
        for (int c = 0; c < reporters; ++c) {
            clients.emplace_back([&] {
                ProductStatus product;
                product.product_id = static_cast<int>(kAgentProduct);
                product.error_status = static_cast<ModuleErrorStatus>(0);
                product.details = "running";
                for (long n = next++; n < reports && !failed; n = next++) {
                    // A proxy per report: a connection of its own, closed after the answer.
                    EnterpriseServer proxy;
                    soap_set_mode(proxy.soap, SOAP_IO_KEEPALIVE);
                    proxy.endpoint = endpoint.c_str();
                    proxy.soap->recv_timeout = 60;
                    proxy.soap->send_timeout = 60;
                    const int agent = static_cast<int>(n % kAgents);
                    const std::string guid = GuidOf(agent);
                    proxy.SetUserData(guid.c_str());
                    // With changes, every other round the product is in error:
                    // each report changes the computer's state.
                    const bool inError = changes && (n / kAgents) % 2 == 1;
                    product.error_status = static_cast<ModuleErrorStatus>(inError ? 2 : 0);
                    product.details = inError ? "stopped" : "running";
                    const uint32_t id = gAgentIds[static_cast<size_t>(agent)];
                    struct empty out;
                    // As the agent reports a change: the status, then the
                    // product's state.
                    if (proxy.notifyStatus(id, {product}, {}, &out) != SOAP_OK) failed = true;
                    soap_destroy(proxy.soap);
                    soap_end(proxy.soap);
                    if (changes && !failed &&
                        proxy.notifyStatusChange(id, kAgentProduct, product.error_status, &out) != SOAP_OK)
                        failed = true;
                    if (failed) NoteFault(proxy.soap);
                    vCleanupSoapData(proxy.soap);
                    if (++done == kFirstMark && !marked.exchange(true)) residentAtMark = ProcessResidentBytes(pid);
                }
            });
        }
        for (auto& client : clients) client.join();
        state.PauseTiming();
        if (failed) {
            state.SkipWithError(("a report failed: " + TakeFirstFault()).c_str());
            return;
        }
        const long residentEnd = ProcessResidentBytes(pid);
        state.counters["reports"] = static_cast<double>(reports);
        state.counters["rss_mib_registered"] = static_cast<double>(residentRegistered) / (1 << 20);
        state.counters["rss_mib_at_100k"] = static_cast<double>(residentAtMark.load()) / (1 << 20);
        state.counters["rss_mib_at_end"] = static_cast<double>(residentEnd) / (1 << 20);
        // The tree as the program saves it when it stops.
        server.process().Signal(SIGTERM);
        server.process().WaitExit(std::chrono::seconds(60));
        state.counters["nodes_xml_mib_at_stop"] = FileMiB(instance.DataDir() / "Nodes.xml");
        gProgramSteadyRatio[changes] =
            residentAtMark > 0 ? static_cast<double>(residentEnd) / static_cast<double>(residentAtMark) : 0;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * reports);
}
BENCHMARK(BM_SteadyReportsOnTheProgram)
    ->ArgNames({"reporters", "changes"})
    ->Args({kConcurrent, 0})
    ->Args({kConcurrent, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PrintSummary() {
    for (const auto& [changes, ratio] : gProgramSteadyRatio)
        if (ratio > 0)
            std::printf("server program, %s: resident set after %ld reports against after 100,000: ratio %.2f\n",
                        changes ? "state-changing reports" : "status reports", ReportCount(), ratio);
    if (gSteadyRatio > 0)
        std::printf("resident set after %ld reports against after 100,000: ratio %.2f\n", ReportCount(), gSteadyRatio);
    if (!gCpuPerRegistration.count(1000) || !gCpuPerRegistration.count(10000)) return;
    std::printf("server CPU per registration: %.0f us at 1,000 agents, %.0f us at 10,000 agents: ratio %.2f\n",
                gCpuPerRegistration[1000], gCpuPerRegistration[10000],
                gCpuPerRegistration[10000] / gCpuPerRegistration[1000]);
    std::printf("at 10,000 agents: first thousand %.0f us, last thousand %.0f us per registration: ratio %.2f\n",
                gFirstBlock[10000], gLastBlock[10000], gLastBlock[10000] / gFirstBlock[10000]);
}

// The stand-in agents: a child process answering Agent:getInterfaceVersion
// until its parent closes the pipe.
pid_t StartAgents(int& port) {
    int toParent[2], fromParent[2];
    if (::pipe(toParent) != 0 || ::pipe(fromParent) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(toParent[0]);
        ::close(fromParent[1]);
        StandInAgentHandlers handlers;
        SoapSessionFactoryConfig settings;
        settings.namespaces = agent_namespaces;
        settings.serve = soap_serve;
        settings.bindAddress = "127.0.0.1";
        settings.port = 0;
        SoapSessionFactory server(settings);
        int answer = 0;
        if (WireHandlers::Bind(server.GetSoap(), &handlers) == SOAP_OK) {
            server.Start();
            if (server.WaitListening(10000)) answer = server.GetPort();
        }
        if (::write(toParent[1], &answer, sizeof answer) != sizeof answer || answer == 0) ::_exit(1);
        char byte;
        while (::read(fromParent[0], &byte, 1) > 0) {
        }
        server.Stop(-1);
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    if (::read(toParent[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(toParent[0]);
    // The write end stays open for as long as this process lives.
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread of this process starts.
    const pid_t agents = StartAgents(gAgentPort);
    if (agents < 0 || gAgentPort == 0) {
        std::fprintf(stderr, "the stand-in agents did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    ::kill(agents, SIGTERM);
    ::waitpid(agents, nullptr, 0);
    return 0;
}
