// Resident set and CPU of the real agent program with the fixture plug-in,
// in a hermetic installation, registered with a fake server and event manager
// that this program serves on loopback:
//   AgentIdle         the agent left alone for a while (AGENT_BENCH_IDLE_SECONDS,
//                     default 20): resident set and CPU per minute;
//   AgentEventBurst   the plug-in raises events as fast as product commands
//                     reach it (one Agent:commandProduct "raise-event" per
//                     event, on the plug-in's worker thread): events per second,
//                     the agent's CPU per event and its resident set after; the
//                     events go through the filter into the agent's persistent
//                     event queue (appended to its journal beside
//                     EventQueue.xml) and on to the event manager at the next
//                     commit interval (1 s here);
//   AgentBacklog      with the event manager down (nothing listens at its
//                     port), N events raised the same way pile up in the
//                     queue; then the event manager comes up: the time until
//                     all N are delivered, the agent's CPU per event (raising,
//                     keeping and delivering), and its peak resident set. At
//                     the end the program prints the sending time per event of
//                     the largest backlog against the smallest: a backlog ten
//                     times as long should take ten times as long, no more.
//
// Counters: rss_kib (VmRSS of the agent), peak_rss_kib (VmHWM),
// cpu_ms_per_minute (user + system), cpu_us_per_event, events_per_second,
// deliver_s (from the event manager's return until the last event arrived,
// the wait for the agent's next commit interval included),
// send_us_per_event (from the first report to the last, per event).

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
#include <map>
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
    long peakRssKib = 0;
};

// The fake event manager on a port of its own choosing, which it keeps
// across being taken down and brought up again.
class SwitchableEvhost {
public:
    SwitchableEvhost() : m_port(ClosedLoopbackPort()) { Up(); }
    ~SwitchableEvhost() { Down(); }
    SwitchableEvhost(const SwitchableEvhost&) = delete;
    SwitchableEvhost& operator=(const SwitchableEvhost&) = delete;

    void Up() {
        if (m_factory) return;
        SoapSessionFactoryConfig config;
        config.namespaces = agent_namespaces;
        config.serve = soap_serve;
        config.bindAddress = "127.0.0.1";
        config.port = m_port;
        auto factory = std::make_unique<SoapSessionFactory>(config);
        WireHandlers::Bind(factory->GetSoap(), &m_handlers);
        if (!factory->Start() || !factory->WaitListening(60000))
            throw std::runtime_error("the event manager cannot listen at its port again");
        m_factory = std::move(factory);
    }
    void Down() {
        if (m_factory) m_factory->Stop(-1);
        m_factory.reset();
    }
    std::wstring endpoint() const { return L"http://127.0.0.1:" + std::to_wstring(m_port); }
    FakeEvhost& handlers() { return m_handlers; }
    // Events delivered so far.
    size_t Delivered() {
        size_t total = 0;
        for (const std::string& call : m_handlers.CallsOf("sendReport "))
            total += static_cast<size_t>(std::stoul(call.substr(call.rfind(' ') + 1)));
        return total;
    }

private:
    FakeEvhost m_handlers;
    int m_port;
    std::unique_ptr<SoapSessionFactory> m_factory;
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
        if (line.rfind("VmHWM:", 0) == 0) usage.peakRssKib = std::stol(line.substr(6));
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
        m_port = ClosedLoopbackPort();
        AgentConfig config(data + L"/" + AgentConfig::FILE_NAME, false);
        ConfigureClients(config, m_serverPeer->endpoint(), m_evhost.endpoint());
        // Queued events go out every second.
        config.SetValue(AgentConfig::SECTION_GENERAL, L"events_commit_interval", L"1");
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
        while (m_server.Registrations().empty() || m_evhost.handlers().Sources().empty()) {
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
        m_evhost.Down();
        RemoveDir(m_root, true, true);
    }

    BenchAgent(const BenchAgent&) = delete;
    BenchAgent& operator=(const BenchAgent&) = delete;

    pid_t pid() const { return m_pid; }
    SwitchableEvhost& evhost() { return m_evhost; }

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
    SwitchableEvhost m_evhost;
    std::unique_ptr<LoopbackPeer> m_serverPeer;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_endpoint;
};

std::unique_ptr<BenchAgent> g_agent;

int IdleSeconds() {
    const char* text = std::getenv("AGENT_BENCH_IDLE_SECONDS");
    const int seconds = text ? static_cast<int>(std::strtol(text, nullptr, 10)) : 20;
    return seconds > 0 ? seconds : 20;
}

void AgentIdle(benchmark::State& state) {
    const int seconds = IdleSeconds();
    for (auto _ : state) {
        const ProcessUsage before = ReadUsage(g_agent->pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const ProcessUsage after = ReadUsage(g_agent->pid());
        state.SetIterationTime(elapsed);
        state.counters["rss_kib"] = static_cast<double>(after.rssKib);
        state.counters["cpu_ms_per_minute"] = (after.cpuSeconds - before.cpuSeconds) * 1000.0 * 60.0 / elapsed;
    }
}

// The product command that makes the fixture plug-in raise one event.
Command RaiseEventCommand() {
    Command command;
    command.name = "raise-event";
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"level", "2"}, {"type", "1"}, {"msg", "benchmark event"}, {"p1", "parameter"}, {"thread", "worker"}}) {
        CommandParam parameter;
        parameter.name = name;
        parameter.value = value;
        command.parameters.push_back(parameter);
    }
    return command;
}

// Raises count events through the agent; false (with the error given to
// the state) when a command failed.
bool RaiseEvents(benchmark::State& state, EnterpriseAgent& client, int count) {
    Command command = RaiseEventCommand();
    xsd__uint product = 101;
    for (int i = 0; i < count; ++i) {
        struct empty out;
        if (client.commandProduct(&product, &command, &out) != SOAP_OK) {
            const char* fault = soap_fault_string(client.soap);
            state.SkipWithError(("Agent:commandProduct failed: " + std::string(fault ? fault : "")).c_str());
            return false;
        }
        soap_destroy(client.soap);
        soap_end(client.soap);
    }
    return true;
}

// Waits until the event manager holds `total` events; false after the
// limit.
bool WaitDelivered(size_t total, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (g_agent->evhost().Delivered() < total) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void AgentEventBurst(benchmark::State& state) {
    auto client = g_agent->Client();
    for (auto _ : state) {
        const ProcessUsage before = ReadUsage(g_agent->pid());
        const auto start = std::chrono::steady_clock::now();
        if (!RaiseEvents(state, *client, kBurstEvents)) return;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The worker threads finish the last events.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ProcessUsage after = ReadUsage(g_agent->pid());
        state.SetIterationTime(elapsed);
        state.counters["events_per_second"] = kBurstEvents / elapsed;
        state.counters["cpu_us_per_event"] = (after.cpuSeconds - before.cpuSeconds) * 1e6 / kBurstEvents;
        state.counters["rss_kib"] = static_cast<double>(after.rssKib);
    }
}

std::map<int, double> gDeliverUsPerEvent;

void AgentBacklog(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto client = g_agent->Client();
    SwitchableEvhost& evhost = g_agent->evhost();
    for (auto _ : state) {
        // What earlier runs raised is delivered first: the count stands
        // still for two commit intervals.
        size_t before = evhost.Delivered();
        for (int wait = 0; wait < 60; ++wait) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const size_t now = evhost.Delivered();
            if (now == before) break;
            before = now;
        }
        const ProcessUsage usageBefore = ReadUsage(g_agent->pid());
        evhost.Down();
        if (!RaiseEvents(state, *client, count)) return;
        // The worker thread queues the last events.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto start = std::chrono::steady_clock::now();
        evhost.Up();
        // The agent sends at its next commit interval: the sending itself
        // runs from the first report to the last.
        if (!WaitDelivered(before + 1, std::chrono::seconds(60))) {
            state.SkipWithError("no report came within 60 s");
            return;
        }
        const auto firstReport = std::chrono::steady_clock::now();
        if (!WaitDelivered(before + static_cast<size_t>(count), std::chrono::seconds(300))) {
            state.SkipWithError("the backlog was not delivered within 300 s");
            return;
        }
        const auto end = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(end - start).count();
        const double sending = std::chrono::duration<double>(end - firstReport).count();
        const ProcessUsage usageAfter = ReadUsage(g_agent->pid());
        state.SetIterationTime(elapsed);
        gDeliverUsPerEvent[count] = sending * 1e6 / count;
        state.counters["deliver_s"] = elapsed;
        state.counters["send_us_per_event"] = gDeliverUsPerEvent[count];
        state.counters["cpu_us_per_event"] = (usageAfter.cpuSeconds - usageBefore.cpuSeconds) * 1e6 / count;
        state.counters["rss_kib"] = static_cast<double>(usageAfter.rssKib);
        state.counters["peak_rss_kib"] = static_cast<double>(usageAfter.peakRssKib);
    }
}

BENCHMARK(AgentIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(AgentEventBurst)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AgentBacklog)
    ->ArgName("events")
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void PrintSummary() {
    if (!gDeliverUsPerEvent.count(10000) || !gDeliverUsPerEvent.count(100000)) return;
    std::printf("sending per event: %.1f us of 10,000, %.1f us of 100,000: ratio %.2f\n", gDeliverUsPerEvent[10000],
                gDeliverUsPerEvent[100000], gDeliverUsPerEvent[100000] / gDeliverUsPerEvent[10000]);
}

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
    PrintSummary();
    benchmark::Shutdown();
    g_agent.reset();
    return 0;
}
