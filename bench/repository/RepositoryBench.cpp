// The software index at 1,000 entries with six files each. SaveIni and
// LoadIni run beside the floor of the same work: writing the bytes of the
// index atomically, and reading them back with their UTF-16 decoding.

#include "repository/CSoftwareRepository.h"

#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "service/CKvServerConfiguration.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kEntries = 1000;

struct Fixture {
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "repository-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        std::filesystem::create_directories(dir + "/Software");
        configuration = std::make_unique<CKvServerConfiguration>(Utf8ToWide(dir));
        repository = std::make_unique<CSoftwareRepository>(*configuration);
        for (uint32_t n = 0; n < kEntries; ++n) {
            CSoftwarePackageInfo entry;
            entry.SetId(1000 + n);
            entry.SetName(L"Product " + std::to_wstring(n));
            entry.SetInstaller(L"setup.zip");
            entry.SetTemplateFile(L"template.xml");
            entry.SetPlugin(L"libplug.so");
            entry.SetGuiPlugin(L"");
            entry.SetVersion(L"6.0." + std::to_wstring(n));
            entry.SetOsVersion(L"ALLUNIX,WINXPPROF");
            entry.GetFiles() = {L"setup.zip", L"template.xml", L"libplug.so", L"report.so", L"icon.ico", L"readme.txt"};
            records.push_back(entry);
        }
        for (CSoftwarePackageInfo& entry : records) {
            uint32_t id = 0;
            repository->AddSoftware(entry, id);
        }
        repository->SaveIni();
        index = repository->GetIndexPath();
        bytes = ReadFileBytes(index);
    }
    ~Fixture() {
        repository.reset();
        std::filesystem::remove_all(dir);
    }

    std::string dir;
    std::unique_ptr<CKvServerConfiguration> configuration;
    std::unique_ptr<CSoftwareRepository> repository;
    std::vector<CSoftwarePackageInfo> records;
    std::wstring index;
    std::string bytes;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_SaveIni(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(f.repository->SaveIni());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_WriteIndexBytes(benchmark::State& state) {
    Fixture& f = Shared();
    const std::wstring path = Utf8ToWide(f.dir + "/floor.ini");
    for (auto _ : state) WriteFileAtomic(path, f.bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_LoadIni(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        CSoftwareRepository repository(*f.configuration);
        benchmark::DoNotOptimize(repository.LoadIni());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

void BM_ReadAndDecodeIndexBytes(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        const std::string bytes = ReadFileBytes(f.index);
        benchmark::DoNotOptimize(DecodeText(bytes));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes.size()));
}

}  // namespace

BENCHMARK(BM_SaveIni)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteIndexBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIni)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndDecodeIndexBytes)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
