// The resident set of the real server program around a burst of consoles:
// before any login, with kConsoles consoles logged in at once (each its own
// account and connection), and 30 s after they all closed. The counters
// (MiB) are the figures; the target is "after" within twice "before". Two
// bursts run one after the other.
//
// Set-up makes kConsoles accounts (each a password digest of its own), so it
// takes a minute or so.

#include "ConsoleTestSupport.h"
#include "ServerTestSupport.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CUserAccount.h"

#include "corlibw/StringConv.h"

#include <benchmark/benchmark.h>

#include <stdsoap2.h>

#include <chrono>
#include <mutex>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kConsoles = 200;
constexpr auto kSettle = std::chrono::seconds(30);

// A field of /proc/<pid>/status in KiB ("VmRSS", "Threads" as a count).
long StatusField(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

double ResidentMiB(pid_t pid) { return static_cast<double>(StatusField(pid, "VmRSS")) / 1024.0; }

std::string User(int n) { return "console" + std::to_string(n); }
std::string Password(int n) { return "password-" + std::to_string(n); }

void ServerMemoryAroundAConsoleBurst(benchmark::State& state) {
    sessiontest::ServerInstance instance;
    {
        // The accounts, written before the server reads talvos.ini.
        const int base = sessiontest::FreeLoopbackPortPair();
        if (base == 0 || !instance.Configure(base, base + 1)) {
            state.SkipWithError("the instance could not be configured");
            return;
        }
        CAccountRepository accounts(Utf8ToWide(instance.DataDir().string()), nullptr, nullptr);
        for (int n = 0; n < kConsoles; ++n) {
            CUserAccount account;
            account.m_userName = Utf8ToWide(User(n));
            account.m_permissions.FromString(L"All");
            accounts.AddAccount(account, Utf8ToWide(Password(n)), false);
        }
    }
    sessiontest::RunningServer server(instance);
    if (!server.started()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const pid_t pid = server.process().pid();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double before = ResidentMiB(pid);
    double during = 0;
    double after = 0;
    long threadsDuring = 0;
    long threadsAfter = 0;
    double afterFirst = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<consoletest::ConsoleClient>> consoles(kConsoles);
        std::vector<std::thread> logins;
        int failed = 0;
        std::mutex failures;
        for (int t = 0; t < 8; ++t)
            logins.emplace_back([&, t] {
                for (int n = t; n < kConsoles; n += 8) {
                    consoles[n] = std::make_unique<consoletest::ConsoleClient>(server.syncPort());
                    if (consoles[n]->Login(User(n), Password(n)) != SOAP_OK) {
                        std::lock_guard<std::mutex> hold(failures);
                        ++failed;
                    }
                }
            });
        for (std::thread& t : logins) t.join();
        if (failed) {
            state.SkipWithError("not every console could log in");
            return;
        }
        during = ResidentMiB(pid);
        threadsDuring = StatusField(pid, "Threads");
        consoles.clear();  // every console closes its connection: the sessions end
        std::this_thread::sleep_for(kSettle);
        after = ResidentMiB(pid);
        if (afterFirst == 0) afterFirst = after;
        threadsAfter = StatusField(pid, "Threads");
    }
    state.counters["rss_before_MiB"] = before;
    state.counters["rss_during_MiB"] = during;
    state.counters["rss_after_MiB"] = after;
    state.counters["after_per_before"] = before > 0 ? after / before : 0;
    // A second burst that ends higher than the first points at state kept
    // per session rather than memory the allocator holds for reuse.
    state.counters["rss_after_first_burst_MiB"] = afterFirst;
    state.counters["threads_during"] = static_cast<double>(threadsDuring);
    state.counters["threads_after"] = static_cast<double>(threadsAfter);
}

BENCHMARK(ServerMemoryAroundAConsoleBurst)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
