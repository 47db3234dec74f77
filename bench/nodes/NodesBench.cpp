// The node tree at the size of the console's test tree: the group
// "TestWurzel" below the root, ten groups "MittelKnoten 0" .. "MittelKnoten 9"
// in it and 1,000 computers "Blatt <group>.<computer>" in each (display name
// and network name alike), built through CNodeManager::CreateTestTree.
//
// Measured: building the tree (every node with its own log file), saving the
// whole tree to "Nodes.xml" (trailer with the digest, backup ring), loading it
// back into the container, and finding computers by display name and by
// network name (walks over all nodes), near the start, in the middle, at the
// end of the tree and for a name that is not there (and, for comparison, the
// same names through the network-name index).
//
// Everything lives in a temporary data directory that the program makes at
// start and removes at the end. No jobs subsystem, console or virtual-groups
// handler is registered, so inserting a computer queues no information job
// and posts to nobody; the tree, its indexes and the node logs are real.

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kJobContext = 1;
constexpr int kGroups = 10;
constexpr int kComputersPerGroup = 1000;
// The root, "TestWurzel", the ten groups and their computers.
constexpr int64_t kNodeCount = 1 + 1 + kGroups + kGroups * kComputersPerGroup;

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

bool BuildTestTree() {
    CNodeManager manager(*gContainer, nullptr, CNodeContainer::kRootId);
    return manager.CreateTestTree(CNodeContainer::kRootId);
}

bool HoldsTestTree() {
    return gContainer && gContainer->CountComputers() == static_cast<uint32_t>(kGroups * kComputersPerGroup);
}

// A container holding the test tree (built once, then kept).
bool EnsureTestTree() {
    if (HoldsTestTree()) return true;
    gData->ClearLogs();
    NewContainer();
    return BuildTestTree();
}

// "Nodes.xml" of the test tree.
bool EnsureSavedFile() {
    if (fs::exists(gData->path() / "Nodes.xml")) return true;
    if (!EnsureTestTree()) return false;
    gContainer->SetModified(true);
    return gContainer->Save(gData->NodesFile());
}

std::wstring ComputerName(int group, int computer) {
    return L"Blatt " + std::to_wstring(group) + L"." + std::to_wstring(computer);
}

void BM_BuildTestTree(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        gData->ClearLogs();
        NewContainer();
        state.ResumeTiming();
        if (!BuildTestTree()) {
            state.SkipWithError("CreateTestTree failed");
            break;
        }
    }
    if (gContainer && !HoldsTestTree()) state.SkipWithError("the test tree does not hold 10,000 computers");
    state.SetItemsProcessed(state.iterations() * kNodeCount);
    state.counters["nodes"] = static_cast<double>(kNodeCount);
}
BENCHMARK(BM_BuildTestTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveTestTree(benchmark::State& state) {
    if (!EnsureTestTree()) {
        state.SkipWithError("the test tree could not be built");
        return;
    }
    const std::wstring file = gData->NodesFile();
    for (auto _ : state) {
        // Save writes only a tree marked modified.
        gContainer->SetModified(true);
        gContainer->Save(file);
        if (gContainer->IsModified()) {
            state.SkipWithError("the tree is still marked modified after saving");
            break;
        }
    }
    const auto bytes = static_cast<int64_t>(fs::file_size(gData->path() / "Nodes.xml"));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveTestTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTestTree(benchmark::State& state) {
    if (!EnsureSavedFile()) {
        state.SkipWithError("Nodes.xml could not be written");
        return;
    }
    const std::wstring file = gData->NodesFile();
    const std::wstring logs = gData->LogDirectory();
    const auto bytes = static_cast<int64_t>(fs::file_size(gData->path() / "Nodes.xml"));
    for (auto _ : state) {
        if (!gContainer->Load(file, logs)) {
            state.SkipWithError("Nodes.xml was loaded with a repair");
            break;
        }
    }
    if (!HoldsTestTree()) state.SkipWithError("the loaded tree does not hold 10,000 computers");
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_LoadTestTree)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: the group and computer number of the name looked up; a group
// number of kGroups asks for a name that is not in the tree.
void LookupArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"group", "computer"});
    b->Args({0, 0});
    b->Args({5, 500});
    b->Args({kGroups - 1, kComputersPerGroup - 1});
    b->Args({kGroups, 0});
}

// Looks up the name that the arguments give with `find`, which answers
// whether the name is in the tree. Case is ignored: the name is asked for in
// another case than the tree holds.
template <typename Find>
void RunLookup(benchmark::State& state, const char* wrongAnswer, Find&& find) {
    if (!EnsureTestTree()) {
        state.SkipWithError("the test tree could not be built");
        return;
    }
    const bool present = state.range(0) < kGroups;
    std::wstring name = ComputerName(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_FindNodeByName)->Apply(LookupArguments);

void BM_FindComputerByNetName(benchmark::State& state) {
    RunLookup(state, "FindComputerByNetName gave the wrong answer", [](const std::wstring& name) {
        uint32_t id = CNodeContainer::kNoNode;
        const bool found = gContainer->FindComputerByNetName(name, id);
        benchmark::DoNotOptimize(id);
        return found;
    });
}
BENCHMARK(BM_FindComputerByNetName)->Apply(LookupArguments);

// The same names through the network-name index, for comparison with the
// walks above.
void BM_NetNameExists(benchmark::State& state) {
    RunLookup(state, "NetNameExists gave the wrong answer", [](const std::wstring& name) {
        const bool found = gContainer->NetNameExists(name);
        benchmark::DoNotOptimize(found);
        return found;
    });
}
BENCHMARK(BM_NetNameExists)->Apply(LookupArguments);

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

        benchmark::RunSpecifiedBenchmarks();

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
