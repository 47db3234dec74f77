// The four listeners of an instance of scripts/run.sh (the server's
// synchronous and asynchronous ports, the event manager, the agent) under
// hostile peers: slow, oversized and attribute-heavy requests and a flood of
// half-open connections are closed, and each listener serves the next
// request; a console logs in once the flood is gone.

#include "ServerTestSupport.h"

#include "KvRawConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace sessiontest;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kScriptLimit{120};
// The default request time-out is 10 s; a closing takes at most that and
// the listener's next pass.
constexpr std::chrono::seconds kClosingLimit{30};

struct Listener {
    const char* name;
    int offset;  // from the instance's base port
    std::string request;
    std::string served;  // in the answer of the valid request
};

class ListenerAdmission : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        s_base = FreeLoopbackPortPair();
        s_started = s_base != 0 && RunScript({"--background", "--no-build"}) == std::optional<int>(0);
    }
    static void TearDownTestSuite() {
        RunScript({"--stop"});
        s_dir.reset();
    }
    void SetUp() override { ASSERT_TRUE(s_started) << "the instance did not start"; }

    static std::optional<int> RunScript(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"/bin/bash", KV_RUN_SCRIPT};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return RunToEnd(argv,
                        {"INSTANCE_DIR=" + Instance().string(), "PORT_BASE=" + std::to_string(s_base),
                         "BUILD_DIR=" KV_BUILD_DIR},
                        kScriptLimit);
    }
    static fs::path Instance() { return s_dir->path() / "instance"; }
    static std::string AdminPassword() {
        std::string password = shelltest::ReadFile(Instance() / "admin-password");
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
        return password;
    }

    static std::vector<Listener> Listeners() {
        return {
            {"the server's synchronous port", 0,
             "<InitServer4><szFrontendVersion>t</szFrontendVersion><szUserName>Administrator</szUserName>"
             "<szUserPassword>" +
                 AdminPassword() + "</szUserPassword></InitServer4>",
             "<ulSessionID>"},
            {"the server's asynchronous port", 1, "<InitAsyncServer><ulSessionID>1</ulSessionID></InitAsyncServer>",
             "HTTP/1.1 200 OK"},
            {"the event manager", 5, "<Evhost:getVersionInfo xmlns:Evhost=\"urn:EnterpriseEvhost\"/>",
             "<componentName>evhost</componentName>"},
            {"the agent", 30, "<Agent:getInterfaceVersion/>", "2100"},
        };
    }

    // The listener's valid request on a new connection; true when it was
    // served. A login is ended on the same connection again, and logins go
    // one at a time (a second one of the user would be refused).
    static bool Serves(const Listener& listener) {
        static std::mutex loginMutex;
        std::unique_lock<std::mutex> login(loginMutex, std::defer_lock);
        if (listener.offset == 0) login.lock();
        kvtest::RawConnection connection(s_base + listener.offset);
        if (!connection.Post(Envelope(listener.request))) return false;
        const std::string answer = connection.ReadResponse();
        if (answer.find(listener.served) == std::string::npos) return false;
        if (listener.offset == 0) {
            connection.Post(Envelope("<DeInitServer/>"));
            connection.ReadResponse();
        }
        return true;
    }

    static std::unique_ptr<TempDir> s_dir;
    static int s_base;
    static bool s_started;
};

std::unique_ptr<TempDir> ListenerAdmission::s_dir;
int ListenerAdmission::s_base = 0;
bool ListenerAdmission::s_started = false;

std::string WithAttributes(size_t n) { return Envelope(kvtest::WithAttributesOnFirstElement("<Agent:ping/>", n)); }

// The same on the envelope, the first element of the request.
std::string EnvelopeWithAttributes(size_t n) {
    return kvtest::WithAttributesOnFirstElement(Envelope("<Agent:ping/>"), n);
}

std::string Oversized() { return Envelope("<Agent:ping><pad>" + std::string(2 << 20, 'p') + "</pad></Agent:ping>"); }

// Runs the function for every pair of listener and case at once; the cases
// wait for time-outs, so one after the other would take minutes.
template <class Case, class Body>
void ForEveryListener(const std::vector<Listener>& listeners, const std::vector<Case>& cases, Body body) {
    std::vector<std::thread> threads;
    for (const Listener& listener : listeners)
        for (const Case& c : cases) threads.emplace_back([&, listener, c] { body(listener, c); });
    for (std::thread& thread : threads) thread.join();
}

TEST_F(ListenerAdmission, SlowOversizedAndAttributeHeavyRequestsAreClosedAndTheNextIsServed) {
    struct Case {
        const char* what;
        std::function<bool(kvtest::RawConnection&)> act;  // true when closed as it should be
        // Only where peers log in (the server's ports): the peers of the
        // event manager and the agent never do, and send large requests.
        bool loginListenersOnly = false;
    };
    const std::vector<Case> cases = {
        {"headers and then nothing",
         [](kvtest::RawConnection& c) {
             return c.SendBytes("POST / HTTP/1.1\r\nHost: x\r\n") && c.ClosedByPeer(kClosingLimit);
         }},
        {"a request that trickles in for longer than the time-out",
         [](kvtest::RawConnection& c) {
             const std::string body = Envelope("<Agent:ping/>");
             const std::string request =
                 "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
             // One piece every 500 ms: the whole request would take a minute.
             const size_t piece = request.size() / 120 + 1;
             for (size_t at = 0; at < request.size(); at += piece) {
                 c.SendBytes(request.substr(at, piece));
                 if (c.ClosedByPeer(500ms)) return true;
             }
             return false;
         }},
        {"a request above 1 MB before a login",
         [](kvtest::RawConnection& c) {
             c.Post(Oversized());
             return c.ReadResponse(kClosingLimit).find("Request too large") != std::string::npos &&
                    c.ClosedByPeer(kClosingLimit);
         },
         true},
        {"an element with 100,000 attributes",
         [](kvtest::RawConnection& c) {
             c.Post(WithAttributes(100000));
             return c.ReadResponse(kClosingLimit).find("SOAP-ENV:Fault") != std::string::npos &&
                    c.ClosedByPeer(kClosingLimit);
         }},
        {"an envelope with 100,000 attributes",
         [](kvtest::RawConnection& c) {
             c.Post(EnvelopeWithAttributes(100000));
             return c.ReadResponse(kClosingLimit).find("SOAP-ENV:Fault") != std::string::npos &&
                    c.ClosedByPeer(kClosingLimit);
         }},
        {"an element with 1,001 attributes",
         [](kvtest::RawConnection& c) {
             c.Post(WithAttributes(1001));
             return c.ReadResponse(kClosingLimit).find("Too many attributes") != std::string::npos &&
                    c.ClosedByPeer(kClosingLimit);
         }},
    };
    std::atomic<int> failures{0};
    ForEveryListener(Listeners(), cases, [&](const Listener& listener, const Case& c) {
        if (c.loginListenersOnly && listener.offset > 1) return;
        kvtest::RawConnection connection(s_base + listener.offset);
        if (!c.act(connection)) {
            ++failures;
            ADD_FAILURE() << listener.name << ", " << c.what << ": not closed as it should be";
        }
        if (!Serves(listener)) {
            ++failures;
            ADD_FAILURE() << listener.name << ", after " << c.what << ": the next request was not served";
        }
    });
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(ListenerAdmission, AFloodOfHalfOpenConnectionsIsClosedAndAConsoleLogsInAfterIt) {
    constexpr size_t kWanted = 1100;
    const std::vector<Listener> listeners = Listeners();
    // The test holds every connection of the flood at once.
    size_t perListener = kWanted;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlim_t needed = kWanted * listeners.size() + 256;
    if (files.rlim_cur < needed) {
        files.rlim_cur = std::min<rlim_t>(needed, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < needed) {
        perListener = (files.rlim_cur - 256) / listeners.size();
        std::printf("only %zu open files allowed: a flood of %zu connections per listener instead of %zu\n",
                    static_cast<size_t>(files.rlim_cur), perListener, kWanted);
    }

    std::vector<std::vector<std::unique_ptr<kvtest::RawConnection>>> floods(listeners.size());
    for (size_t l = 0; l < listeners.size(); ++l) {
        for (size_t i = 0; i < perListener; ++i) {
            auto connection = std::make_unique<kvtest::RawConnection>(s_base + listeners[l].offset);
            if (connection->connected()) connection->SendBytes("POST / HTTP/1.1\r\nHost: x\r\n");
            floods[l].push_back(std::move(connection));
        }
    }
    // The listeners close every one of them (those beyond their session
    // count at once, the others when their time is up).
    std::atomic<int> open{0};
    const auto deadline = std::chrono::steady_clock::now() + kClosingLimit;
    std::vector<std::thread> waiters;
    for (size_t l = 0; l < listeners.size(); ++l) {
        waiters.emplace_back([&, l] {
            for (auto& connection : floods[l]) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (!connection->ClosedByPeer(std::max(left, std::chrono::milliseconds(1)))) ++open;
            }
        });
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(open.load(), 0) << "connections of the flood the listeners left open";
    floods.clear();

    for (const Listener& listener : listeners) EXPECT_TRUE(Serves(listener)) << listener.name;
}

}  // namespace
