// Empty jobs per second: the server's static job executor of 20 workers
// beside a plain pool of 20 threads (one mutex, one condition variable, a
// queue), both handed the same heap-allocated empty jobs in batches. At the
// end the ratio of the executor's median rate to the pool's is printed.

#include "jobs/CJobExecutor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkers = 20;
constexpr int kBatch = 20000;

// Counts finished jobs and wakes the waiter when a batch is through.
class Completion {
public:
    void Reset(int expected) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_expected = expected;
        m_done = 0;
    }
    void One() {
        if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 == m_expected) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cv.notify_all();
        }
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done.load() >= m_expected; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_expected = 0;
    std::atomic<int> m_done{0};
};

class EmptyJob : public CJobBase {
public:
    explicit EmptyJob(Completion& completion) : m_completion(completion) {}
    void Run() override { m_completion.One(); }

private:
    Completion& m_completion;
};

// The plain pool: the textbook form.
class PlainPool {
public:
    explicit PlainPool(int threads) {
        for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Work(); });
    }
    ~PlainPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto& thread : m_threads) thread.join();
        for (CJobBase* job : m_queue) delete job;
    }
    void Add(CJobBase* job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(job);
        }
        m_cv.notify_one();
    }

private:
    void Work() {
        for (;;) {
            CJobBase* job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop) return;
                job = m_queue.front();
                m_queue.pop_front();
            }
            std::unique_ptr<CJobBase> owned(job);
            owned->Run();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CJobBase*> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

void BM_StaticExecutor(benchmark::State& state) {
    Completion completion;
    CJobExecutor executor(kWorkers, false);
    for (auto _ : state) {
        completion.Reset(kBatch);
        for (int i = 0; i < kBatch; ++i) executor.AddJob(new EmptyJob(completion));
        completion.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StaticExecutor)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PlainPool(benchmark::State& state) {
    Completion completion;
    PlainPool pool(kWorkers);
    for (auto _ : state) {
        completion.Reset(kBatch);
        for (int i = 0; i < kBatch; ++i) pool.Add(new EmptyJob(completion));
        completion.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainPool)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the rates of the runs to print their ratio.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The medians of the repetitions: a shared machine's noise moves
            // single runs a lot.
            if (run.aggregate_name != "median") continue;
            auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) rates[run.run_name.function_name] = found->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto executor = reporter.rates.find("BM_StaticExecutor");
    const auto pool = reporter.rates.find("BM_PlainPool");
    if (executor != reporter.rates.end() && pool != reporter.rates.end() && pool->second > 0) {
        std::printf("executor / plain pool: %.2f (%.0f vs %.0f empty jobs per second)\n",
                    executor->second / pool->second, executor->second, pool->second);
    } else {
        for (const auto& [name, rate] : reporter.rates) std::printf("%s: %.0f jobs/s\n", name.c_str(), rate);
    }
    benchmark::Shutdown();
    return 0;
}
