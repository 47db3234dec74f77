#include "core/AgentReregistrationHandler.h"
#include "core/CNetlinkChangeSource.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"
#include "core/AgentMessages.h"
#include "core/AgentRegistration.h"
#include "core/ServerProxy.h"
#include "core/tests/ListeningAgent.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Process.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifndef NETWORK_CHANGE_NAMESPACE_HELPER
#error "NETWORK_CHANGE_NAMESPACE_HELPER must name the network namespace test program"
#endif

using namespace std::chrono_literals;

namespace {

// Waits on a condition give up after this long, so that a fault fails the
// test instead of hanging it.
constexpr auto GIVE_UP = 60s;

// A change source that the test drives: Notify queues notices, and the test
// can wait until the handler has come back to its wait a given number of
// times (which is how it knows a check is over).
class ScriptedChangeSource : public INetworkChangeSource {
public:
    bool WaitForChange() override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waits;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_stopped || m_broken || m_pending > 0; });
        if (m_stopped || m_broken) return false;
        --m_pending;
        ++m_taken;
        m_changed.notify_all();
        return true;
    }
    size_t Drain() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t drained = m_pending;
        m_pending = 0;
        m_drained += drained;
        ++m_drains;
        return drained;
    }
    void Stop() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

    void Notify(size_t count = 1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending += count;
        m_changed.notify_all();
    }
    // The source cannot watch: every wait fails.
    void Break() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_broken = true;
        m_changed.notify_all();
    }
    bool WaitForWaits(int count) {
        return WaitFor([&] { return m_waits >= count; });
    }
    bool WaitForTaken(int count) {
        return WaitFor([&] { return m_taken >= count; });
    }

    int Drains() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_drains;
    }
    size_t Drained() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_drained;
    }

private:
    template <class Predicate>
    bool WaitFor(Predicate done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, GIVE_UP, done);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_pending = 0;
    bool m_stopped = false;
    bool m_broken = false;
    int m_waits = 0;
    int m_taken = 0;
    int m_drains = 0;
    size_t m_drained = 0;
};

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string AddressChangedLine(const std::wstring& listening, const std::wstring& towardsServer) {
    return WideToUtf8(AgentMessage(1117, {listening, towardsServer}));
}

// Waits until a file has the given content (written by a process of its own).
bool WaitForFileText(const std::wstring& path, const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + GIVE_UP;
    while (std::chrono::steady_clock::now() < end) {
        if (FileExists(path) && ReadFileBytes(path) == text) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class NetworkChangeHandlerTest : public ::testing::Test {
protected:
    NetworkChangeHandlerTest() : peer(server), config(env.data + L"/agent.ini", false) {}

    // A handler on a scripted source, its server client towards serverUri,
    // restarting through the test's counter (or, with useAgentProgram, the
    // real restart of the agent program). Not started.
    void MakeHandler(const std::wstring& serverUri, AgentReregistrationTiming timing = {20ms, 5ms},
                     bool useAgentProgram = false) {
        handler.reset();
        ConfigureClients(config, serverUri, L"http://127.0.0.1:1");
        proxy = std::make_unique<ServerProxy>(config);
        auto scripted = std::make_unique<ScriptedChangeSource>();
        source = scripted.get();
        std::function<void()> restart;
        if (!useAgentProgram) {
            restart = [this] {
                ++restarts;
                if (restartFailure) throw Exception(L"the restart couldn't be started", -1);
            };
        }
        handler = std::make_unique<AgentReregistrationHandler>(agent, *proxy, std::move(scripted), restart, timing);
    }

    AgentTestEnvironment env;
    FakeServer server;
    LoopbackPeer peer;
    AgentConfig config;
    ListeningAgent agent;
    std::unique_ptr<ServerProxy> proxy;
    std::atomic<int> restarts{0};
    std::atomic<bool> restartFailure{false};
    ScriptedChangeSource* source = nullptr;
    // Last, so that it stops before what it uses goes.
    std::unique_ptr<AgentReregistrationHandler> handler;
};

TEST_F(NetworkChangeHandlerTest, ComparesTheListeningAddressWithTheAddressTowardsTheServer) {
    struct Case {
        const char* name;
        std::string listening;
        bool serverReachable;
        int expectedRestarts;
        std::wstring expectedTowardsServer;  // in message 1117
    };
    const Case cases[] = {
        {"unchanged address", "127.0.0.1", true, 0, L""},
        {"changed address", "10.200.0.7", true, 1, L"127.0.0.1"},
        // An unreachable server gives an empty answer, which counts as a change.
        {"server unreachable", "127.0.0.1", false, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        agent.address = c.listening;
        restarts = 0;
        const std::wstring uri =
            c.serverReachable ? peer.endpoint() : L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort());
        MakeHandler(uri);
        const std::string before = env.LogText();
        ASSERT_TRUE(handler->Start());
        ASSERT_TRUE(source->WaitForWaits(1));
        source->Notify();
        ASSERT_TRUE(source->WaitForWaits(2)) << "the check did not end";
        EXPECT_EQ(c.expectedRestarts, restarts.load());

        const std::string added = env.LogText().substr(before.size());
        const std::string line = AddressChangedLine(Utf8ToWide(c.listening), c.expectedTowardsServer);
        EXPECT_EQ(static_cast<size_t>(c.expectedRestarts), CountOf(added, line)) << added;
        EXPECT_EQ(0u, CountOf(added, "The address towards the server changed") - CountOf(added, line)) << added;
        ASSERT_TRUE(handler->Stop(-1));
    }
    // Finding the address towards the server sends nothing to it.
    EXPECT_TRUE(server.Calls().empty());
}

TEST_F(NetworkChangeHandlerTest, NoticesOfOneChangeGiveOneCheckAndALaterChangeItsOwn) {
    agent.address = "10.200.0.7";
    MakeHandler(peer.endpoint());
    ASSERT_TRUE(handler->Start());
    ASSERT_TRUE(source->WaitForWaits(1));

    // One change: link, address and route notices at once.
    source->Notify(3);
    ASSERT_TRUE(source->WaitForWaits(2));
    EXPECT_EQ(1, restarts.load());
    EXPECT_EQ(2u, source->Drained());

    source->Notify();
    ASSERT_TRUE(source->WaitForWaits(3));
    EXPECT_EQ(2, restarts.load());
    EXPECT_EQ(2u, source->Drained());
    EXPECT_TRUE(handler->IsRunning());
}

TEST_F(NetworkChangeHandlerTest, StopDuringTheSettleTimeEndsWithoutACheck) {
    agent.address = "10.200.0.7";
    MakeHandler(peer.endpoint(), {std::chrono::hours(1), 1000ms});
    ASSERT_TRUE(handler->Start());
    source->Notify();
    ASSERT_TRUE(source->WaitForTaken(1));

    // Stop waits without a limit: it returns only because the settle wait
    // ends at the stop.
    EXPECT_TRUE(handler->Stop(-1));
    EXPECT_FALSE(handler->IsRunning());
    EXPECT_EQ(0, restarts.load());
    EXPECT_EQ(0, source->Drains());
}

TEST_F(NetworkChangeHandlerTest, EndsByItselfWhenTheSourceCannotWatch) {
    MakeHandler(peer.endpoint());
    source->Break();
    ASSERT_TRUE(handler->Start());
    EXPECT_TRUE(handler->Wait(static_cast<int>(std::chrono::milliseconds(GIVE_UP).count())));
    EXPECT_EQ(nullptr, handler->GetException());
    EXPECT_EQ(0, restarts.load());
}

TEST_F(NetworkChangeHandlerTest, AFailedRestartIsLoggedAndTheHandlerGoesOn) {
    agent.address = "10.200.0.7";
    restartFailure = true;
    MakeHandler(peer.endpoint());
    ASSERT_TRUE(handler->Start());
    source->Notify();
    ASSERT_TRUE(source->WaitForWaits(2));
    EXPECT_NE(std::string::npos, env.LogText().find("the restart couldn't be started"));
    EXPECT_TRUE(handler->IsRunning());

    source->Notify();
    ASSERT_TRUE(source->WaitForWaits(3));
    EXPECT_EQ(2, restarts.load());
}

TEST_F(NetworkChangeHandlerTest, AChangedAddressRunsTheAgentProgramWithRestart) {
    // The agent program of the install directory is a double that writes
    // down its arguments.
    const std::wstring record = env.root + L"/restart-arguments";
    env.WriteScript(env.install + L"/" + AGENT_PROGRAM_NAME, "echo \"$@\" > \"" + WideToUtf8(record) +
                                                                 ".tmp\" && mv \"" + WideToUtf8(record) + ".tmp\" \"" +
                                                                 WideToUtf8(record) + "\"\n");
    agent.address = "10.200.0.7";
    MakeHandler(peer.endpoint(), {20ms, 5ms}, true);
    ASSERT_TRUE(handler->Start());
    source->Notify();
    EXPECT_TRUE(WaitForFileText(record, "--restart\n"));
}

// ---- the kernel's notices ----

TEST(NetworkChangeNetlinkTest, StopWakesTheWaitAndEveryLaterOne) {
    CNetlinkChangeSource source;
    if (!source.IsWatching())
        GTEST_SKIP() << "routing netlink is refused here: " << WideToUtf8(source.GetOpenFailure());

    // Changes of the host's own network may wake the wait too; only the stop
    // ends it for good.
    auto waiting = std::async(std::launch::async, [&] {
        while (source.WaitForChange()) {
        }
        return true;
    });
    source.Stop();
    ASSERT_EQ(std::future_status::ready, waiting.wait_for(GIVE_UP));
    EXPECT_TRUE(waiting.get());
    EXPECT_FALSE(source.WaitForChange());
}

TEST(NetworkChangeNetlinkTest, StopBeforeTheFirstWait) {
    CNetlinkChangeSource source;
    if (!source.IsWatching())
        GTEST_SKIP() << "routing netlink is refused here: " << WideToUtf8(source.GetOpenFailure());
    source.Stop();
    EXPECT_FALSE(source.WaitForChange());
}

// ---- in a private network namespace (root) ----

class NetworkChangeNamespaceTest : public ::testing::Test {
protected:
    // Runs the namespace test program; false (with the test skipped) when
    // it could not make a namespace.
    bool RunHelper(const std::wstring& arguments, std::string& output) {
        uint32_t exitCode = 0;
        std::wstring out;
        std::wstring errors;
        const bool ended = RunProcessWithPipes(Utf8ToWide(NETWORK_CHANGE_NAMESPACE_HELPER), arguments, L"",
                                               static_cast<int>(std::chrono::milliseconds(GIVE_UP * 2).count()),
                                               exitCode, out, errors);
        output = WideToUtf8(out) + WideToUtf8(errors);
        if (!ended) {
            ADD_FAILURE() << "the namespace test program did not end: " << output;
            return false;
        }
        if (exitCode == 77) {
            skipped = output;
            return false;
        }
        EXPECT_EQ(0u, exitCode) << output;
        return exitCode == 0;
    }

    AgentTestEnvironment env;
    std::string skipped;
};

TEST_F(NetworkChangeNamespaceTest, AddingAnAddressWakesTheSource) {
    std::string output;
    const bool passed = RunHelper(L"source \"" + env.root + L"\"", output);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(passed) << output;
}

TEST_F(NetworkChangeNamespaceTest, AddingAnAddressTowardsTheServerRestartsTheAgent) {
    const std::wstring record = env.root + L"/restart-arguments";
    env.WriteScript(env.install + L"/" + AGENT_PROGRAM_NAME, "echo \"$@\" > \"" + WideToUtf8(record) +
                                                                 ".tmp\" && mv \"" + WideToUtf8(record) + ".tmp\" \"" +
                                                                 WideToUtf8(record) + "\"\n");
    std::string output;
    const bool passed = RunHelper(L"handler \"" + env.root + L"\" \"" + record + L"\"", output);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    ASSERT_TRUE(passed) << output;
    EXPECT_EQ("--restart\n", ReadFileBytes(record));
    // The agent listened on loopback; the server is now reached from the
    // new address.
    const std::string log = ReadFileBytes(env.root + L"/namespace.log");
    EXPECT_NE(std::string::npos, log.find(AddressChangedLine(L"127.0.0.1", L"10.200.0.1"))) << log;
}

}  // namespace
