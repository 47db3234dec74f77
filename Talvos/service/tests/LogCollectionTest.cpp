#include "ShellTestSupport.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/CLogFileCollector.h"
#include "service/ComponentTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace shelltest;

namespace {

class FakeSources : public ILogFileCollectorSources {
public:
    std::wstring GetSessionLogFileName() override { return L"/data/admin/logs/session.log"; }
    bool FindComputer(uint32_t nodeId, Computer& out) override {
        auto it = computers.find(nodeId);
        if (it == computers.end()) return false;
        out = it->second;
        return true;
    }
    bool AllAgentsAvailable(uint32_t nodeId) override { return reachable.count(nodeId) > 0; }
    std::vector<Package> ListSoftwarePackages() override { return packages; }

    std::map<uint32_t, Computer> computers;
    std::set<uint32_t> reachable;
    std::vector<Package> packages;
};

class FakeAgents : public IAgentLogFileClient {
public:
    bool GetAllLogFilesList(const std::wstring& netName, int32_t agentPort, const std::wstring& uuid,
                            std::vector<CLogFileRecord>& out) override {
        calls.push_back(netName + L":" + std::to_wstring(agentPort) + L":" + uuid);
        if (fail) {
            CKvLocalizedException e(GetComponentDisplayName(3), 28, nullptr, -1);
            e.OnMessage(L"agent unreachable");
            throw e;
        }
        out.insert(out.end(), records.begin(), records.end());
        return answer;
    }
    std::vector<std::wstring> calls;
    std::vector<CLogFileRecord> records;
    bool answer = true;
    bool fail = false;
};

CKvLocalizer& Titles() {
    static CKvLocalizer table;
    if (table.GetTable().empty()) {
        table.AddMessage(7587, L"Event manager");
        table.AddMessage(7203, L"Server update");
        table.AddMessage(7206, L"Update kit");
        table.AddMessage(7207, L"Update files");
    }
    return table;
}

TEST(CLogFileCollectorTest, TheServersListHoldsTheFilesThatExistInOrder) {
    ExpectInFreshProcess([] {
        TempDir dir;
        UseRegistry(dir / "registry.ini", "ServerPath=" + dir.path().string() + "\n");
        WriteFile(dir / "logs/Update_Server.log", "12345");
        WriteFile(dir / "logs/update_files7.log", "1");
        WriteFile(dir / "logs/update_kit9.log", "12");
        WriteFile(dir / "logs/update_files9.log", "123");
        WriteFile(dir / "logs/update_kit3.log", "static packages are not listed");
        fs::create_directories(dir / "logs/update_files3.log");  // a directory is no log file

        FakeSources sources;
        sources.packages = {{9, L"Scanner", false}, {3, L"Static", true}, {7, L"Guard", false}};
        FakeAgents agents;
        CLogFileCollector collector(sources, agents, 7030, &Titles());

        std::vector<CLogFileRecord> out;
        ASSERT_TRUE(collector.CollectLogFiles(0, out));
        const struct {
            std::wstring owner;
            std::string file;
            uint32_t size;
        } expected[] = {
            {L"Server update", "logs/Update_Server.log", 5},
            {L"Update kit Scanner", "logs/update_kit9.log", 2},
            {L"Update files Scanner", "logs/update_files9.log", 3},
            {L"Update files Guard", "logs/update_files7.log", 1},
        };
        ASSERT_EQ(out.size(), std::size(expected));
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].owner, expected[i].owner);
            EXPECT_EQ(out[i].name, dir.wfile(expected[i].file));
            EXPECT_EQ(out[i].size, expected[i].size);
            EXPECT_EQ(out[i].productid, 0u);
            EXPECT_GT(out[i].date, 0);
        }
        EXPECT_TRUE(agents.calls.empty());

        // The pairs themselves name every file, present or not.
        EXPECT_EQ(collector.GetServerLogFiles().size(), 6u);
        EXPECT_EQ(collector.GetServerLogFiles()[0],
                  std::make_pair(dir.wfile("logs/evhost.log"), std::wstring(L"Event manager")));
        // A second listing gives the same list, not a longer one.
        out.clear();
        ASSERT_TRUE(collector.CollectLogFiles(0, out));
        EXPECT_EQ(out.size(), std::size(expected));
    });
}

TEST(CLogFileCollectorTest, AComputersListComesFromItsAgent) {
    TempDir dir;
    FakeSources sources;
    sources.computers[42] = {L"KV0000002a.log", L"pc42", L"guid-42", nullptr};
    // pc43's agent registered with a port of its own.
    sources.computers[43] = {L"KV0000002b.log", L"pc43", L"", nullptr, 7777};
    sources.reachable = {42, 43, 44};
    FakeAgents agents;
    CLogFileRecord record;
    record.owner = L"agent";
    record.name = L"C:\\agent\\agent.log";
    record.productid = 3;
    agents.records = {record};
    CLogFileCollector collector(sources, agents, 7031, nullptr);

    std::vector<CLogFileRecord> out;
    EXPECT_TRUE(collector.CollectLogFiles(42, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, L"C:\\agent\\agent.log");
    EXPECT_EQ(agents.calls, (std::vector<std::wstring>{L"pc42:7031:guid-42"}));

    // The agent's own answer is the result.
    agents.answer = false;
    out.clear();
    EXPECT_FALSE(collector.CollectLogFiles(43, out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(agents.calls.back(), L"pc43:7777:");

    // Reachable but no computer (a group, or gone).
    EXPECT_FALSE(collector.CollectLogFiles(44, out));
    // Not reachable: an empty list, and the agent is not asked.
    out.clear();
    agents.calls.clear();
    EXPECT_TRUE(collector.CollectLogFiles(45, out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(agents.calls.empty());
}

TEST(CLogFileCollectorTest, AFailedAgentCallIsAWarningInTheNodesLog) {
    TempDir dir;
    CKvLogger nodeLog;
    nodeLog.initlog(dir.wfile("node.log"), CKvLoggerConfiguration(KvLogDebug, L"%loglevel% %logstring%\n"));
    FakeSources sources;
    sources.computers[42] = {L"KV0000002a.log", L"pc42", L"guid-42", &nodeLog};
    sources.reachable = {42};
    FakeAgents agents;
    agents.fail = true;
    CLogFileCollector collector(sources, agents, 7030, nullptr);
    std::vector<CLogFileRecord> out;
    EXPECT_FALSE(collector.CollectLogFiles(42, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ReadFile(dir / "node.log"), "warning Orlani Dxr Agent: agent unreachable\n");
}

TEST(CLogFileCollectorTest, NodeLogFileNames) {
    FakeSources sources;
    sources.computers[42] = {L"/data/logs/KV0000002a.log", L"pc42", L"g", nullptr};
    FakeAgents agents;
    CLogFileCollector collector(sources, agents, 7030, nullptr);
    EXPECT_EQ(collector.GetNodeLogFileName(0), L"/data/admin/logs/session.log");
    EXPECT_EQ(collector.GetNodeLogFileName(42), L"/data/logs/KV0000002a.log");
    EXPECT_EQ(collector.GetNodeLogFileName(7), L"");
}

}  // namespace
