// Sorting the console's report list: 10,000 rows by a date column and by a
// hexadecimal column (every cell classified once per sort, the rows moved
// with their records), each beside std::sort over the same keys parsed
// before the run. The rows come in the same shuffled order for every run.
// The list's sort is to take at most five times its baseline's time (a
// Release or RelWithDebInfo build).

#include "CReportCtrl.h"
#include "SnapInUtilities.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;

struct Rows {
    std::vector<int64_t> times;
    std::vector<uint32_t> numbers;
    std::vector<std::vector<std::wstring>> texts;
};

const Rows& SampleRows() {
    static const Rows rows = [] {
        Rows made;
        std::mt19937 random(17);
        std::uniform_int_distribution<int64_t> time(0, 2000000000);
        std::uniform_int_distribution<uint32_t> number(0, 0xFFFFFFF);
        for (int i = 0; i < kRows; ++i) {
            made.times.push_back(time(random));
            made.numbers.push_back(number(random));
            wchar_t hex[16];
            std::swprintf(hex, 16, L"%X", made.numbers.back());
            made.texts.push_back({SnapIn::FormatDateTime(made.times.back()), hex, L"row " + std::to_wstring(i)});
        }
        return made;
    }();
    return rows;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "reportctrl_bench";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
    return app;
}

void Fill(CReportCtrl& list) {
    list.DeleteRows(RowAll);
    const Rows& rows = SampleRows();
    for (int i = 0; i < kRows; ++i) list.InsertRow(i, rows.texts[static_cast<size_t>(i)]);
}

void SortList(benchmark::State& state, int column) {
    App();
    CReportCtrl list;
    list.SetColumnsFromSpec(L"When,150;Number,100;Name,100");
    list.SetSortable(true);
    for (auto _ : state) {
        state.PauseTiming();
        Fill(list);
        state.ResumeTiming();
        list.SortByColumn(column, true);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

template <class Key>
void SortKeys(benchmark::State& state, const std::vector<Key>& keys) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Key> copy = keys;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReportCtrlSortByDate(benchmark::State& state) { SortList(state, 0); }
void BM_StdSortParsedDates(benchmark::State& state) { SortKeys(state, SampleRows().times); }
void BM_ReportCtrlSortByHex(benchmark::State& state) { SortList(state, 1); }
void BM_StdSortParsedNumbers(benchmark::State& state) { SortKeys(state, SampleRows().numbers); }

BENCHMARK(BM_ReportCtrlSortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortParsedDates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportCtrlSortByHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortParsedNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
