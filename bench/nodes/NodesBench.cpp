// The node tree at two sizes, 10,000 and 100,000 computers: the group
// "TestWurzel" below the root, groups "MittelKnoten 0", "MittelKnoten 1", ...
// in it and 1,000 computers "Blatt <group>.<computer>" in each (display name
// and network name alike), built through the node manager as its test tree
// is (at 10,000 computers it is that tree).
//
// Measured at each size: building the tree (every node with its own log
// file), saving the whole tree to "Nodes.xml" (trailer with the digest, backup
// ring), loading it into a fresh container, and finding computers by display
// name and by network name near the start, in the middle, at the end of the
// tree and for a name that is not there (through the container's name
// indexes). At the end the program prints the time per node of saving and of
// loading at the large size against the small one: a tree that grows tenfold
// should cost ten times as much, no more; and the load's speed against the
// same file run through the XML parser alone (BM_ParseTreeFile), the
// baseline of the same run.
//
// Everything lives in a temporary data directory that the program makes at
// start and removes at the end. No jobs subsystem, console or virtual-groups
// handler is registered, so inserting a computer queues no information job
// and posts to nobody; the tree, its indexes and the node logs are real.

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CStorage.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include <benchmark/benchmark.h>

#include <expat.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kJobContext = 1;
constexpr int kComputersPerGroup = 1000;
constexpr int kSizes[] = {10000, 100000};

int GroupsOf(int computers) { return computers / kComputersPerGroup; }
// The root, "TestWurzel", the groups and their computers.
int64_t NodeCountOf(int computers) { return 1 + 1 + GroupsOf(computers) + computers; }

// The data directory of the run: "Nodes.xml", its backups, the node logs
// ("logs") and the registry file.
class DataDirectory {
public:
    DataDirectory() {
        std::string pattern = (fs::temp_directory_path() / "talvos-nodes-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("the temporary data directory cannot be made");
        m_path = pattern;
        fs::create_directories(m_path / "logs");
    }
    ~DataDirectory() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    DataDirectory(const DataDirectory&) = delete;
    DataDirectory& operator=(const DataDirectory&) = delete;

    const fs::path& path() const { return m_path; }
    std::wstring NodesFile() const { return Utf8ToWide((m_path / "Nodes.xml").string()); }
    std::wstring LogDirectory() const { return Utf8ToWide((m_path / "logs").string()); }

    // Empties the log directory, so that runs that build many trees do not
    // pile up node logs.
    void ClearLogs() const {
        std::error_code ignored;
        fs::remove_all(m_path / "logs", ignored);
        fs::create_directories(m_path / "logs");
    }

private:
    fs::path m_path;
};

DataDirectory* gData = nullptr;
// The one container of the process (a container registers itself as the
// server's while it lives, so there is never more than one).
std::unique_ptr<CNodeContainer> gContainer;

void NewContainer() {
    gContainer.reset();
    gContainer = std::make_unique<CNodeContainer>(kJobContext);
    gContainer->SetLogDirectory(gData->LogDirectory());
}

std::wstring ComputerName(int group, int computer) {
    return L"Blatt " + std::to_wstring(group) + L"." + std::to_wstring(computer);
}

// The tree of the given size below the root, built as the node manager
// builds its test tree.
bool BuildTree(int computers) {
    CNodeManager manager(*gContainer, nullptr, CNodeContainer::kRootId);
    const uint32_t top = manager.InsertGroupNode(CNodeContainer::kRootId, L"TestWurzel");
    if (top == CNodeContainer::kNoNode) return false;
    for (int group = 0; group < GroupsOf(computers); ++group) {
        const uint32_t middle = manager.InsertGroupNode(top, L"MittelKnoten " + std::to_wstring(group));
        if (middle == CNodeContainer::kNoNode) return false;
        for (int computer = 0; computer < kComputersPerGroup; ++computer) {
            const std::wstring name = ComputerName(group, computer);
            if (manager.InsertComputerNode(middle, name, name) == CNodeContainer::kNoNode) return false;
        }
    }
    return true;
}

bool HoldsTree(int computers) { return gContainer && gContainer->CountComputers() == static_cast<uint32_t>(computers); }

// A container holding the tree of that size (built once, then kept).
int gBuiltSize = 0;
bool EnsureTree(int computers) {
    if (gBuiltSize == computers && HoldsTree(computers)) return true;
    gBuiltSize = 0;
    gData->ClearLogs();
    NewContainer();
    if (!BuildTree(computers)) return false;
    gBuiltSize = computers;
    return true;
}

// "Nodes.xml" of the tree of that size.
int gSavedSize = 0;
bool EnsureSavedFile(int computers) {
    if (gSavedSize == computers && fs::exists(gData->path() / "Nodes.xml")) return true;
    if (!EnsureTree(computers)) return false;
    gContainer->SetModified(true);
    if (!gContainer->Save(gData->NodesFile())) return false;
    gSavedSize = computers;
    return true;
}

// Nanoseconds per node of saving and of loading, by size, for the summary.
std::map<int, double> gSaveNsPerNode;
std::map<int, double> gLoadNsPerNode;
std::map<int, double> gLoadBytesPerSecond;
std::map<int, double> gParseBytesPerSecond;

double BytesPerSecond(int64_t bytes, int64_t iterations, std::chrono::steady_clock::duration total) {
    const double seconds = std::chrono::duration<double>(total).count();
    return seconds > 0 ? static_cast<double>(bytes * iterations) / seconds : 0.0;
}

double NsPerNode(std::chrono::steady_clock::duration total, int64_t iterations, int computers) {
    const double ns = std::chrono::duration<double, std::nano>(total).count();
    return iterations > 0 ? ns / static_cast<double>(iterations * NodeCountOf(computers)) : 0.0;
}

void BM_BuildTree(benchmark::State& state) {
    const int computers = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        gBuiltSize = 0;
        gData->ClearLogs();
        NewContainer();
        state.ResumeTiming();
        if (!BuildTree(computers)) {
            state.SkipWithError("building the tree failed");
            break;
        }
    }
    if (!HoldsTree(computers)) {
        state.SkipWithError("the tree does not hold its computers");
        return;
    }
    gBuiltSize = computers;
    state.SetItemsProcessed(state.iterations() * NodeCountOf(computers));
    state.counters["nodes"] = static_cast<double>(NodeCountOf(computers));
}

void BM_SaveTree(benchmark::State& state) {
    const int computers = static_cast<int>(state.range(0));
    if (!EnsureTree(computers)) {
        state.SkipWithError("the tree could not be built");
        return;
    }
    const std::wstring file = gData->NodesFile();
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        // Save writes only a tree marked modified.
        gContainer->SetModified(true);
        const auto start = std::chrono::steady_clock::now();
        gContainer->Save(file);
        total += std::chrono::steady_clock::now() - start;
        if (gContainer->IsModified()) {
            state.SkipWithError("the tree is still marked modified after saving");
            break;
        }
    }
    gSavedSize = computers;
    const auto bytes = static_cast<int64_t>(fs::file_size(gData->path() / "Nodes.xml"));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * NodeCountOf(computers));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    gSaveNsPerNode[computers] = NsPerNode(total, state.iterations(), computers);
    state.counters["ns_per_node"] = gSaveNsPerNode[computers];
}

void BM_LoadTree(benchmark::State& state) {
    const int computers = static_cast<int>(state.range(0));
    if (!EnsureSavedFile(computers)) {
        state.SkipWithError("Nodes.xml could not be written");
        return;
    }
    const std::wstring file = gData->NodesFile();
    const std::wstring logs = gData->LogDirectory();
    const auto bytes = static_cast<int64_t>(fs::file_size(gData->path() / "Nodes.xml"));
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        // Each load goes into a fresh container, as at the server's start;
        // taking the former tree down is not part of it.
        state.PauseTiming();
        NewContainer();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool intact = gContainer->Load(file, logs);
        total += std::chrono::steady_clock::now() - start;
        if (!intact) {
            state.SkipWithError("Nodes.xml was loaded with a repair");
            break;
        }
    }
    if (!HoldsTree(computers)) {
        state.SkipWithError("the loaded tree does not hold its computers");
        return;
    }
    gBuiltSize = computers;
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * NodeCountOf(computers));
    gLoadNsPerNode[computers] = NsPerNode(total, state.iterations(), computers);
    gLoadBytesPerSecond[computers] = BytesPerSecond(bytes, state.iterations(), total);
    state.counters["ns_per_node"] = gLoadNsPerNode[computers];
}


// The baseline of a load: the same file read and run through the XML parser
// that the load uses (expat), with handlers that only count elements, so
// that the load's speed reads as a share of what the parser alone gives on
// this machine in this run.
void BM_ParseTreeFile(benchmark::State& state) {
    const int computers = static_cast<int>(state.range(0));
    if (!EnsureSavedFile(computers)) {
        state.SkipWithError("Nodes.xml could not be written");
        return;
    }
    const std::wstring file = gData->NodesFile();
    const auto bytes = static_cast<int64_t>(fs::file_size(gData->path() / "Nodes.xml"));
    int64_t elements = 0;
    std::chrono::steady_clock::duration total{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // As the load reads it: the whole file, parsed up to the digest trailer.
        const std::string text = ReadFileBytes(file);
        const size_t windowStart = text.size() > CStorage::kTrailerWindow ? text.size() - CStorage::kTrailerWindow : 0;
        const size_t trailer = text.find(CStorage::kTrailerStart, windowStart);
        XML_Parser parser = XML_ParserCreate("UTF-8");
        XML_SetUserData(parser, &elements);
        XML_SetElementHandler(
            parser, [](void* count, const XML_Char*, const XML_Char**) { ++*static_cast<int64_t*>(count); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        const bool ok =
            XML_Parse(parser, text.data(), static_cast<int>(trailer == std::string::npos ? text.size() : trailer), 1) ==
            XML_STATUS_OK;
        XML_ParserFree(parser);
        total += std::chrono::steady_clock::now() - start;
        if (!ok) {
            state.SkipWithError("Nodes.xml does not parse");
            return;
        }
    }
    benchmark::DoNotOptimize(elements);
    state.SetBytesProcessed(state.iterations() * bytes);
    gParseBytesPerSecond[computers] = BytesPerSecond(bytes, state.iterations(), total);
}

// Arguments: the size, and the group and computer number of the name looked
// up; a group number past the last asks for a name that is not in the tree.
void LookupArguments(benchmark::internal::Benchmark* b, int computers) {
    const int groups = GroupsOf(computers);
    b->ArgNames({"computers", "group", "computer"});
    b->Args({computers, 0, 0});
    b->Args({computers, groups / 2, kComputersPerGroup / 2});
    b->Args({computers, groups - 1, kComputersPerGroup - 1});
    b->Args({computers, groups, 0});
}

// Looks up the name that the arguments give with `find`, which answers
// whether the name is in the tree. Case is ignored: the name is asked for in
// another case than the tree holds.
template <typename Find>
void RunLookup(benchmark::State& state, const char* wrongAnswer, Find&& find) {
    const int computers = static_cast<int>(state.range(0));
    if (!EnsureTree(computers)) {
        state.SkipWithError("the tree could not be built");
        return;
    }
    const bool present = state.range(1) < GroupsOf(computers);
    std::wstring name = ComputerName(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    name[0] = L'b';
    for (auto _ : state) {
        if (find(name) != present) {
            state.SkipWithError(wrongAnswer);
            break;
        }
    }
}

void BM_FindNodeByName(benchmark::State& state) {
    RunLookup(state, "FindNodeByName gave the wrong answer", [](const std::wstring& name) {
        uint32_t id = CNodeContainer::kNoNode;
        const bool found = gContainer->FindNodeByName(name, id);
        benchmark::DoNotOptimize(id);
        return found;
    });
}

void BM_FindComputerByNetName(benchmark::State& state) {
    RunLookup(state, "FindComputerByNetName gave the wrong answer", [](const std::wstring& name) {
        uint32_t id = CNodeContainer::kNoNode;
        const bool found = gContainer->FindComputerByNetName(name, id);
        benchmark::DoNotOptimize(id);
        return found;
    });
}

void BM_NetNameExists(benchmark::State& state) {
    RunLookup(state, "NetNameExists gave the wrong answer", [](const std::wstring& name) {
        const bool found = gContainer->NetNameExists(name);
        benchmark::DoNotOptimize(found);
        return found;
    });
}

// Size by size, so that each tree is built once for all that use it.
void RegisterBenchmarks() {
    for (int computers : kSizes) {
        benchmark::RegisterBenchmark("BM_BuildTree", BM_BuildTree)
            ->ArgName("computers")
            ->Arg(computers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_SaveTree", BM_SaveTree)
            ->ArgName("computers")
            ->Arg(computers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_LoadTree", BM_LoadTree)
            ->ArgName("computers")
            ->Arg(computers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ParseTreeFile", BM_ParseTreeFile)
            ->ArgName("computers")
            ->Arg(computers)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        LookupArguments(benchmark::RegisterBenchmark("BM_FindNodeByName", BM_FindNodeByName), computers);
        LookupArguments(benchmark::RegisterBenchmark("BM_FindComputerByNetName", BM_FindComputerByNetName), computers);
        LookupArguments(benchmark::RegisterBenchmark("BM_NetNameExists", BM_NetNameExists), computers);
    }
}

// Time per node of the large size against the small one.
void PrintSummary() {
    const int small = kSizes[0];
    const int large = kSizes[std::size(kSizes) - 1];
    auto line = [&](const char* what, std::map<int, double>& perNode) {
        if (!perNode.count(small) || !perNode.count(large) || perNode[small] <= 0) return;
        std::printf("%s per node: %.0f ns at %d computers, %.0f ns at %d computers: ratio %.2f\n", what, perNode[small],
                    small, perNode[large], large, perNode[large] / perNode[small]);
    };
    line("save", gSaveNsPerNode);
    line("load", gLoadNsPerNode);
    for (int computers : kSizes) {
        if (!gLoadBytesPerSecond.count(computers) || !gParseBytesPerSecond.count(computers)) continue;
        std::printf("load at %d computers: %.1f MiB/s, the parser alone %.1f MiB/s: ratio %.2f\n", computers,
                    gLoadBytesPerSecond[computers] / (1 << 20), gParseBytesPerSecond[computers] / (1 << 20),
                    gLoadBytesPerSecond[computers] / gParseBytesPerSecond[computers]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int result = 0;
    try {
        DataDirectory data;
        gData = &data;
        const std::string registry = (data.path() / "registry.ini").string();
        setenv("ORLANI_REGISTRY", registry.c_str(), 1);
        if (!GetLocalizer().Load(Utf8ToWide(NODES_BENCH_MESSAGE_FILE)))
            throw std::runtime_error("the message file " NODES_BENCH_MESSAGE_FILE " cannot be loaded");
        SetMessageLocalizer(&GetLocalizer());
        SetExceptionLocalizer(&GetLocalizer());

        RegisterBenchmarks();
        benchmark::RunSpecifiedBenchmarks();
        PrintSummary();

        gContainer.reset();
        gData = nullptr;
    } catch (const Exception& e) {
        std::fprintf(stderr, "nodes_bench: %s\n", WideToUtf8(e.twhat()).c_str());
        result = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nodes_bench: %s\n", e.what());
        result = 1;
    }
    gContainer.reset();
    benchmark::Shutdown();
    return result;
}
