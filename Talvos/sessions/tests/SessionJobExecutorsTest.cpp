// The job executors a console login makes from "KvConfig.ini", and the
// server's global executor, on the real session manager.

#include "ConsoleTestSupport.h"

#include "jobs/CJobExecutor.h"
#include "service/ServerGlobals.h"
#include "sessions/CAccountRepository.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"

#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace consoletest;

struct Group {
    int32_t threads;
    bool dynamic;
};

struct LoginCase {
    const char* name;
    std::string ini;  // empty: no file
    std::vector<Group> groups;
    // The group of browse, info, setup, config jobs.
    int browse, info, setup, config;
    // Texts the log must hold (each warning names the file and the key).
    std::vector<std::string> warnings;
};

void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

class LoginExecutorsTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginExecutorsTest, GivesTheExecutorsOfTheUsedGroups) {
    const LoginCase& c = GetParam();
    ServerOptions options;
    options.startInterface = false;
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    CKvSessionManager& manager = server.Manager();
    if (!c.ini.empty()) {
        std::wstring directory;
        manager.GetAccountRepository()->GetAdministratorDirectory(directory);
        shelltest::WriteFile(fs::path(WideToUtf8(directory)) / "KvConfig.ini", c.ini);
    }
    std::shared_ptr<CKvSession> session =
        manager.GetOrCreateSession(manager.NewSessionId(), L"Administrator", Utf8ToWide(server.AdminPassword()), false);
    ASSERT_TRUE(session);
    session->Start();  // the login works whatever the file holds
    CSessionData& data = session->GetSessionData();

    CJobExecutor* kinds[4] = {data.GetNetworkBrowseJobExecutor(), data.GetComputerInfoJobExecutor(),
                              data.GetComputerSetupJobExecutor(), data.GetComputerConfigJobExecutor()};
    const int expectedGroups[4] = {c.browse, c.info, c.setup, c.config};
    // The distinct executors, in group order, as the kinds name them.
    std::vector<CJobExecutor*> seen(c.groups.size(), nullptr);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(kinds[k], nullptr) << k;
        const int group = expectedGroups[k];
        ASSERT_LT(group, static_cast<int>(c.groups.size()));
        if (seen[group]) {
            EXPECT_EQ(kinds[k], seen[group]) << "kind " << k;
        }
        for (size_t other = 0; other < seen.size(); ++other) {
            if (static_cast<int>(other) != group && seen[other]) {
                EXPECT_NE(kinds[k], seen[other]) << "kind " << k;
            }
        }
        seen[group] = kinds[k];
        EXPECT_EQ(kinds[k]->GetConfiguredThreadCount(), c.groups[group].threads) << "kind " << k;
        EXPECT_EQ(kinds[k]->IsDynamic(), c.groups[group].dynamic) << "kind " << k;
        EXPECT_EQ(kinds[k]->GetThreadCount(), c.groups[group].dynamic ? 0 : c.groups[group].threads) << "kind " << k;
    }
    for (const std::string& warning : c.warnings) EXPECT_TRUE(server.LogContains(warning)) << warning;
    if (c.warnings.empty()) {
        EXPECT_FALSE(server.LogContains("KvConfig.ini:"));
    }

    // The kinds' executors run jobs; after the stop they are gone.
    struct Flag : CJobBase {
        explicit Flag(std::atomic<int>& n) : count(n) {}
        void Run() override { count.fetch_add(1); }
        std::atomic<int>& count;
    };
    std::atomic<int> ran{0};
    for (CJobExecutor* executor : kinds) ASSERT_TRUE(executor->AddJob(new Flag(ran)));
    EXPECT_TRUE(session->Stop());
    EXPECT_EQ(ran.load(), 4);  // drained before they stopped
    EXPECT_EQ(data.GetComputerInfoJobExecutor(), nullptr);
    EXPECT_EQ(data.GetNetworkBrowseJobExecutor(), nullptr);
    // A pointer taken before the stop refuses instead of running.
    EXPECT_FALSE(kinds[1]->AddJob(new Flag(ran)));
    EXPECT_EQ(ran.load(), 4);
}

const LoginCase kLoginCases[] = {
    {"Defaults", "", {{10, true}, {20, false}}, 0, 1, 1, 1, {}},
    {"Group1Unused",
     "[JobGroup1]\nThreadCount=-1\n[JobGroup2]\nThreadCount=5\n",
     {{10, true}},
     0,
     0,
     0,
     0,
     {"KvConfig.ini: [Jobs] ComputerConfigJob=1", "KvConfig.ini: [Jobs] ComputerInfoJob=1",
      "KvConfig.ini: [Jobs] ComputerSetupJob=1"}},
    {"ThreeGroups",
     "[JobGroup1]\nThreadCount=2\nDynamicThreadCount=True\n[JobGroup2]\nThreadCount=3\n"
     "[Jobs]\nComputerInfoJob=2\nNetworkBrowseJob=1\n",
     {{10, true}, {2, true}, {3, false}},
     1,
     2,
     1,
     1,
     {}},
    {"ZeroWorkers",
     "[JobGroup0]\nThreadCount=0\n",
     {{1, true}, {20, false}},
     0,
     1,
     1,
     1,
     {"KvConfig.ini: [JobGroup0] ThreadCount=0"}},
    {"BelowMinusOne",
     "[JobGroup1]\nThreadCount=-7\n",
     {{10, true}, {1, false}},
     0,
     1,
     1,
     1,
     {"KvConfig.ini: [JobGroup1] ThreadCount=-7"}},
    {"NotANumber",
     "[JobGroup1]\nThreadCount=text\n",
     {{10, true}, {20, false}},
     0,
     1,
     1,
     1,
     {"KvConfig.ini: [JobGroup1] ThreadCount=text"}},
    {"Exponent",
     "[JobGroup1]\nThreadCount=1e12\n",
     {{10, true}, {20, false}},
     0,
     1,
     1,
     1,
     {"KvConfig.ini: [JobGroup1] ThreadCount=1e12"}},
    {"TooMany",
     "[JobGroup1]\nThreadCount=2000000000\n",
     {{10, true}, {1000, false}},
     0,
     1,
     1,
     1,
     {"KvConfig.ini: [JobGroup1] ThreadCount=2000000000"}},
    {"GroupNine",
     "[Jobs]\nComputerSetupJob=9\nNetworkBrowseJob=x\n",
     {{10, true}, {20, false}},
     0,
     1,
     0,
     1,
     {"KvConfig.ini: [Jobs] ComputerSetupJob=9", "KvConfig.ini: [Jobs] NetworkBrowseJob=x"}},
    {"NoGroupUsed",
     "[JobGroup0]\nThreadCount=-1\n",
     {{1, true}},
     0,
     0,
     0,
     0,
     {"KvConfig.ini: [JobGroup0] ThreadCount=-1"}},
};

INSTANTIATE_TEST_SUITE_P(KvConfig, LoginExecutorsTest, ::testing::ValuesIn(kLoginCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct GlobalCase {
    const char* name;
    std::vector<ConfigValue> config;
    int32_t threads;
    bool dynamic;
};

void PrintTo(const GlobalCase& c, std::ostream* os) { *os << c.name; }

class GlobalExecutorTest : public ::testing::TestWithParam<GlobalCase> {};

TEST_P(GlobalExecutorTest, StartMakesItAndShutdownDrainsIt) {
    const GlobalCase& c = GetParam();
    ServerOptions options;
    options.startInterface = false;
    options.config = c.config;
    std::atomic<int> ran{0};
    {
        ConsoleTestServer server(options);
        ASSERT_TRUE(server.ok()) << server.error();
        CJobExecutor* executor = GetJobExecutor();
        ASSERT_NE(executor, nullptr);
        EXPECT_EQ(executor, server.Manager().GetJobExecutor());
        EXPECT_EQ(executor->GetConfiguredThreadCount(), c.threads);
        EXPECT_EQ(executor->IsDynamic(), c.dynamic);

        // Jobs queued at the end still run: the stop drains the queue.
        struct Slow : CJobBase {
            explicit Slow(std::atomic<int>& n) : count(n) {}
            void Run() override {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                count.fetch_add(1);
            }
            std::atomic<int>& count;
        };
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(executor->AddJob(new Slow(ran)));
    }
    EXPECT_EQ(ran.load(), 5);
    EXPECT_EQ(GetJobExecutor(), nullptr);
}

const GlobalCase kGlobalCases[] = {
    {"Defaults", {}, 10, true},
    {"StaticTrue",
     {{L"server.general", L"global_threads_static", L"TRUE"}, {L"server.general", L"global_threads_count", L"3"}},
     3,
     false},
    {"StaticOne", {{L"server.general", L"global_threads_static", L"1"}}, 10, false},
    {"StaticYesIsDynamic", {{L"server.general", L"global_threads_static", L"yes"}}, 10, true},
    {"ZeroGetsOne", {{L"server.general", L"global_threads_count", L"0"}}, 1, true},
};

INSTANTIATE_TEST_SUITE_P(ServerConfig, GlobalExecutorTest, ::testing::ValuesIn(kGlobalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
