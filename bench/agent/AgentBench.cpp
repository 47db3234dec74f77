// Resident set and CPU of the real agent program with the fixture plug-in,
// in a hermetic installation, registered with a fake server and event manager
// that this program serves on loopback:
//   AgentIdle         the agent left alone for a while (AGENT_BENCH_IDLE_SECONDS,
//                     default 20): resident set and CPU per minute;
//   AgentEventBurst   the plug-in raises events as fast as product commands
//                     reach it (one Agent:commandProduct "raise-event" per
//                     event, on the plug-in's worker thread): events per second,
//                     the agent's CPU per event and its resident set after.
// This version of the agent has no persistent event queue: an event that
// passes the event filter is logged as not sent and dropped, so the burst
// measures the way from the served operation through the plug-in and its
// callback to the filter, not the sending of a backlog to the event manager.
//
// Counters: rss_kib (VmRSS of the agent), cpu_ms_per_minute (user + system),
// cpu_us_per_event, events_per_second.

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/tests/AgentSoapFakes.h"

#include "EnterpriseAgent.h"

#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kGuid = "BENCH-GUID";
constexpr int kBurstEvents = 2000;

struct ProcessUsage {
    double cpuSeconds = 0;  // user + system
    long rssKib = 0;
};

ProcessUsage ReadUsage(pid_t pid) {
    ProcessUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks) start after ")".
    const size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14) utime = std::stoull(field);
            if (index == 15) {
                stime = std::stoull(field);
                break;
            }
        }
        usage.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rssKib = std::stol(line.substr(6));
    }
    return usage;
}

// The installation, the fakes and the running agent, for the whole program.
class BenchAgent {
public:
    BenchAgent() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/agent-bench-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_root = Utf8ToWide(pattern);
        const std::wstring install = m_root + L"/install";
        const std::wstring data = m_root + L"/data";
        CreateDir(install);
        CreateDir(data);
        CopyFileW(Utf8ToWide(AGENT_MESSAGE_FILE_SOURCE), install + L"/" + AGENT_MESSAGE_FILE);
        CopyFileW(Utf8ToWide(AGENT_PROGRAM_FILE), install + L"/agent");
        ::chmod(WideToUtf8(install + L"/agent").c_str(), 0755);
        ::setenv("ORLANI_REGISTRY", WideToUtf8(m_root + L"/registry.ini").c_str(), 1);
        SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_PATH_VALUE, install);
        SetRegKeyValue(HKEY_LOCAL_MACHINE, AGENT_REGISTRY_KEY, AGENT_REGISTRY_DATA_PATH_VALUE, data);

        m_server.registrationAnswer.guid = kGuid;
        m_serverPeer = std::make_unique<LoopbackPeer>(m_server);
        m_evhostPeer = std::make_unique<LoopbackPeer>(m_evhost);
        m_port = ClosedLoopbackPort();
        AgentConfig config(data + L"/" + AgentConfig::FILE_NAME, false);
        ConfigureClients(config, m_serverPeer->endpoint(), m_evhostPeer->endpoint());
        config.SetGuid(Utf8ToWide(kGuid));
        config.SetPort(m_port);
        config.SetValue(AgentConfig::SECTION_GENERAL, L"registration_delay", L"1");
        // Every event passes the filter, so that each one takes the whole way.
        config.SetValue(AgentConfig::SECTION_GENERAL, L"drop_events", L"3");
        config.SetValue(AgentConfig::SECTION_GENERAL, L"log_level", L"info");
        config.SetPlugin(L"fixture", Utf8ToWide(AGENT_FIXTURE_PLUGIN_FILE));
        config.saveToFile();

        std::string program = AGENT_PROGRAM_FILE;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) throw std::runtime_error("the agent cannot be started");

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_server.Registrations().empty() || m_evhost.Sources().empty()) {
            if (std::chrono::steady_clock::now() > end) throw std::runtime_error("the agent did not register");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Let the start-up reports and the first ticks pass.
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    ~BenchAgent() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_serverPeer.reset();
        m_evhostPeer.reset();
        RemoveDir(m_root, true, true);
    }

    BenchAgent(const BenchAgent&) = delete;
    BenchAgent& operator=(const BenchAgent&) = delete;

    pid_t pid() const { return m_pid; }

    std::unique_ptr<EnterpriseAgent> Client() {
        auto client = std::make_unique<EnterpriseAgent>(agent_namespaces);
        m_endpoint = "http://127.0.0.1:" + std::to_string(m_port);
        client->endpoint = m_endpoint.c_str();
        client->SetUserData(kGuid);
        return client;
    }

private:
    std::wstring m_root;
    FakeServer m_server;
    FakeEvhost m_evhost;
    std::unique_ptr<LoopbackPeer> m_serverPeer;
    std::unique_ptr<LoopbackPeer> m_evhostPeer;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_endpoint;
};

std::unique_ptr<BenchAgent> g_agent;

int IdleSeconds() {
    const char* text = std::getenv("AGENT_BENCH_IDLE_SECONDS");
    const int seconds = text ? std::atoi(text) : 20;
    return seconds > 0 ? seconds : 20;
}

void AgentIdle(benchmark::State& state) {
    const int seconds = IdleSeconds();
    for (auto _ : state) {
        const ProcessUsage before = ReadUsage(g_agent->pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ProcessUsage after = ReadUsage(g_agent->pid());
        state.SetIterationTime(elapsed);
        state.counters["rss_kib"] = static_cast<double>(after.rssKib);
        state.counters["cpu_ms_per_minute"] = (after.cpuSeconds - before.cpuSeconds) * 1000.0 * 60.0 / elapsed;
    }
}

void AgentEventBurst(benchmark::State& state) {
    auto client = g_agent->Client();
    Command command;
    command.name = "raise-event";
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"level", "2"}, {"type", "1"}, {"msg", "benchmark event"}, {"p1", "parameter"}, {"thread", "worker"}}) {
        CommandParam parameter;
        parameter.name = name;
        parameter.value = value;
        command.parameters.push_back(parameter);
    }
    xsd__uint product = 101;
    for (auto _ : state) {
        const ProcessUsage before = ReadUsage(g_agent->pid());
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurstEvents; ++i) {
            struct empty out;
            if (client->commandProduct(&product, &command, &out) != SOAP_OK) {
                const char* fault = soap_fault_string(client->soap);
                state.SkipWithError(("Agent:commandProduct failed: " + std::string(fault ? fault : "")).c_str());
                return;
            }
            soap_destroy(client->soap);
            soap_end(client->soap);
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The worker threads finish the last events.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ProcessUsage after = ReadUsage(g_agent->pid());
        state.SetIterationTime(elapsed);
        state.counters["events_per_second"] = kBurstEvents / elapsed;
        state.counters["cpu_us_per_event"] = (after.cpuSeconds - before.cpuSeconds) * 1e6 / kBurstEvents;
        state.counters["rss_kib"] = static_cast<double>(after.rssKib);
    }
}

BENCHMARK(AgentIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(AgentEventBurst)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        g_agent = std::make_unique<BenchAgent>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agent_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_agent.reset();
    return 0;
}
