// The scheduler's scan and the task file at the size of a large server.

#include "scheduler/CIntervalObjectBase.h"
#include "scheduler/CScheduler.h"
#include "scheduler/CServerTasks.h"

#include "corlibw/BasicXMLParser.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <random>
#include <string>

namespace {

constexpr int kObjects = 10000;

class FixedClock : public ISchedulerClock {
public:
    int64_t Now() override { return 1000000; }
    int32_t Timezone() override { return 0; }
};

class IdleObject : public CIntervalObjectBase {
public:
    IdleObject(uint32_t interval, ISchedulerClock* clock) : CIntervalObjectBase(interval, clock) {}
    void Execute() override {}
};

// A scheduler whose own thread sleeps an hour between scans: the benchmark
// scans itself.
class ScanningScheduler : public CScheduler {
public:
    explicit ScanningScheduler(ISchedulerClock* clock) : CScheduler(clock, 3600000) {}
    using Objects = ObjectList;
    bool ScanOnce(Objects& due) { return Scan(due); }
};

void BM_SchedulerScanNoneDue(benchmark::State& state) {
    FixedClock clock;
    ScanningScheduler scheduler(&clock);
    std::mt19937 random(7);
    for (int i = 0; i < kObjects; ++i) scheduler.AddObject(new IdleObject(60 + random() % 86400, &clock));
    ScanningScheduler::Objects due;
    for (auto _ : state) {
        due.clear();
        benchmark::DoNotOptimize(scheduler.ScanOnce(due));
    }
}
BENCHMARK(BM_SchedulerScanNoneDue)->Unit(benchmark::kMicrosecond);

void BM_StableSortOfAList(benchmark::State& state) {
    std::mt19937 random(7);
    std::list<int64_t> original;
    for (int i = 0; i < kObjects; ++i) original.push_back(static_cast<int64_t>(1000000 + random() % 86400));
    for (auto _ : state) {
        std::list<int64_t> values = original;
        values.sort();
        benchmark::DoNotOptimize(values.front());
    }
}
BENCHMARK(BM_StableSortOfAList)->Unit(benchmark::kMicrosecond);

std::wstring TaskFilePath() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "scheduler-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return Utf8ToWide((dir / "ServerTasks.xml").string());
}

// A file of 10,000 tasks on 100 nodes, written once.
const std::wstring& TaskFile() {
    static const std::wstring path = [] {
        const std::wstring file = TaskFilePath();
        CServerTaskEnvironment environment;
        CServerTasks table(environment, file);
        for (int i = 0; i < kObjects; ++i) {
            ServerTaskData task;
            task.TaskName = L"task " + std::to_wstring(i);
            task.Periodicity = 2;
            task.Command.name = L"Scan";
            task.Command.parameters = {{L"depth", L"full"}, {L"target", L"C:\\\\"}};
            table.LoadTask(static_cast<uint32_t>(i % 100), task);
        }
        table.Save();
        return file;
    }();
    return path;
}

void BM_TaskFileLoadAndSave(benchmark::State& state) {
    const std::wstring& file = TaskFile();
    FixedClock clock;
    for (auto _ : state) {
        // The tasks' schedules are computed; the scan is measured above.
        CServerTaskEnvironment environment;
        environment.clock = &clock;
        CServerTasks table(environment, file);
        table.Load();
        table.Save();
    }
}
BENCHMARK(BM_TaskFileLoadAndSave)->Unit(benchmark::kMillisecond);

class EmptyParser : public BasicXMLParser {};

void BM_XmlParserPass(benchmark::State& state) {
    const std::wstring& file = TaskFile();
    for (auto _ : state) {
        EmptyParser parser;
        parser.parse(file);
    }
}
BENCHMARK(BM_XmlParserPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
