// The server's mirror channels against the test mirror over https on loopback.

#include "mirror/AutomaticUpdateModeHandler.h"

#include "GuxTestMirror.h"

#include "service/CKvLocalizedException.h"

#include "CTestTempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// State set on this shared mirror outlives the test that set it, so the fixture calls Reset both
// before and after a test.
GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// The default password is the one the mirror accepts after Reset. Another value gives an entry
// that differs in its login alone, which is enough for InitGuxInterface to replace the channel.
GuxServerEntry MirrorEntry(const std::wstring& password = L"mirror-secret") {
    GuxServerEntry entry;
    entry.serverName = L"127.0.0.1";
    entry.port = Mirror().SyncPort();
    entry.asyncPort = Mirror().AsyncPort();
    entry.serverAuthentication = true;
    entry.commonNameCheck = true;
    entry.loginPassword = password;
    return entry;
}

// A handler that records what the mirror objects hand on, and whose product
// work can be held to show what arrives meanwhile.
class RecordingHandler : public AutomaticUpdateModeHandler {
public:
    RecordingHandler(const std::vector<GuxServerEntry>& entries, Settings settings)
        : AutomaticUpdateModeHandler(entries, std::move(settings)) {}

    // Stands in for the spreading of a notification, so these tests need no node tree. The batch
    // is recorded and announced before the call blocks on hold, so a test that sees BatchCount
    // rise knows that the worker is still inside this call.
    void ProcessUpdatedProducts(bool live, const std::wstring& serverName, const std::vector<uint32_t>& ids) override {
        std::unique_lock<std::mutex> lock(mutex);
        batches.push_back({live, serverName, ids});
        changed.notify_all();
        // The wait gives up the mutex, so BatchCount and Release can take it while the worker is
        // parked here. With hold false the predicate is true at once and nothing blocks.
        changed.wait(lock, [this] { return !hold; });
    }

    struct Batch {
        bool live;
        std::wstring serverName;
        std::vector<uint32_t> ids;
    };
    // Guards batches and hold, which the worker and the test thread both touch.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Batch> batches;
    bool hold = false;

    size_t BatchCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return batches.size();
    }
    // Clears hold under the mutex, so the change cannot fall between the worker's look at the
    // predicate and its going to sleep, which would lose the wake-up.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        changed.notify_all();
    }
};

class AutomaticUpdateModeHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Mirror().Reset();
        Mirror().SetConfiguration({{"gux.communication", {{"http_server_port", "8090"}, {"http_server_ip", "0.0.0.0"}}},
                                   {"gux.general", {{"testmode", "true"}}},
                                   {"gux.update", {{"automatic_mode", "1"}}}});
    }
    void TearDown() override {
        // The handler goes first: its threads talk to the shared mirror and call back into this
        // fixture, so they must have ended before either is reset or destroyed.
        handler.reset();
        Mirror().Reset();
    }

    AutomaticUpdateModeHandler::Settings MakeSettings() {
        AutomaticUpdateModeHandler::Settings settings;
        settings.clientType = L"ClientType=Vek(server-guid)";
        settings.caFile = Mirror().CertificateFile();
        // The callbacks can run on a thread other than the test's, so they and the accessors
        // ListChanges and Dropped take m_mutex.
        settings.dropConsoleSessions = [this](const std::wstring& name) {
            std::lock_guard<std::mutex> lock(m_mutex);
            dropped.push_back(name);
        };
        settings.postMirrorListChanged = [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++listChanges;
        };
        settings.pollIntervalMs = 20;
        settings.maxBackoffMs = 100;
        return settings;
    }
    // The mirrors exist as soon as the handler is built, but their connection may come later.
    // Tests therefore wait for IsConnected before they rely on a session.
    void Start(const std::vector<GuxServerEntry>& entries) {
        handler = std::make_unique<RecordingHandler>(entries, MakeSettings());
    }
    int ListChanges() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return listChanges;
    }
    // Returns a copy, so the caller can compare it while callbacks go on adding names.
    std::vector<std::wstring> Dropped() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return dropped;
    }

    std::unique_ptr<RecordingHandler> handler;
    std::mutex m_mutex;
    int listChanges = 0;
    std::vector<std::wstring> dropped;
};

TEST_F(AutomaticUpdateModeHandlerTest, AnEmptyListMakesNoMirrorAndPostsNoChange) {
    Start({});
    std::vector<std::wstring> names;
    handler->ListMirrors(names);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(ListChanges(), 0);
    EXPECT_FALSE(handler->HasMirror(L"127.0.0.1"));
    // An unknown name makes HasMirror answer false but makes IsConnected throw.
    EXPECT_THROW(handler->IsConnected(L"127.0.0.1"), CKvLocalizedException);
}

TEST_F(AutomaticUpdateModeHandlerTest, AMirrorComesUpWithTheServersIdentityAndItsSettingsAreRead) {
    Start({MirrorEntry()});
    EXPECT_EQ(ListChanges(), 1);
    ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
    const auto opens = Mirror().RequestsOf("initialize2");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].userData, "ClientType=Vek(server-guid)");
    EXPECT_EQ(opens[0].detail, "mirror-secret");
    // The connection is up before the settings are read, so the port is waited for. The checks
    // after it count on the settings arriving together.
    ASSERT_TRUE(WaitUntil([&] { return handler->GetHttpServerPort(L"127.0.0.1") == 8090; }));
    EXPECT_TRUE(handler->IsTestMode(L"127.0.0.1"));
    EXPECT_EQ(handler->GetHttpServerIp(L"127.0.0.1"), L"127.0.0.1");  // "0.0.0.0": the server name
    EXPECT_TRUE(handler->FindMirror(L"127.0.0.1")->GetAutomaticMode());

    // The same list again changes nothing.
    handler->InitGuxInterface({MirrorEntry()});
    EXPECT_EQ(ListChanges(), 1);
    // Still one initialize2: the session was kept, not reopened.
    EXPECT_EQ(Mirror().RequestsOf("initialize2").size(), 1u);
    EXPECT_TRUE(Dropped().empty());
}

TEST_F(AutomaticUpdateModeHandlerTest, ANewPasswordMakesANewChannelAndDropsTheConsolesSessions) {
    Start({MirrorEntry()});
    ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
    auto before = handler->FindMirror(L"127.0.0.1");
    // The mirror's password changes first, so the new channel's first login already carries the
    // expected one.
    Mirror().SetPassword("new-secret");
    handler->InitGuxInterface({MirrorEntry(L"new-secret")});
    // The replacement happens within InitGuxInterface, so its effects are checked without waiting;
    // the state of the new connection is waited for.
    EXPECT_EQ(ListChanges(), 2);
    ASSERT_EQ(Dropped().size(), 1u);
    EXPECT_EQ(Dropped()[0], L"127.0.0.1");
    auto after = handler->FindMirror(L"127.0.0.1");
    EXPECT_NE(before, after);
    EXPECT_EQ(Mirror().RequestsOf("initialize2").back().detail, "new-secret");
    EXPECT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
}

TEST_F(AutomaticUpdateModeHandlerTest, TwoEntriesOfOneNameKeepTheFirstAndMakeOneChannel) {
    // The duplicate carries another password, so the detail of the single initialize2 shows which
    // entry won.
    GuxServerEntry second = MirrorEntry(L"other");
    Start({MirrorEntry(), second});
    std::vector<std::wstring> names;
    handler->ListMirrors(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Mirror().RequestsOf("initialize2").size(), 1u);
    EXPECT_EQ(Mirror().RequestsOf("initialize2")[0].detail, "mirror-secret");
}

TEST_F(AutomaticUpdateModeHandlerTest, AFailedSessionKeepsTheMirrorAndItComesUpLater) {
    Mirror().FailOperation("initialize2", "mirror starting", 5, 2);
    Start({MirrorEntry()});
    EXPECT_TRUE(handler->HasMirror(L"127.0.0.1"));
    EXPECT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
}

TEST_F(AutomaticUpdateModeHandlerTest, UpdateNotificationsSetTheFlagAndALostMirrorIsNotAutomatic) {
    Start({MirrorEntry()});
    ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
    // Type 5 raises the update-running flag and type 27 clears it.
    Mirror().QueueNotification({5, "", ""});
    EXPECT_TRUE(WaitUntil([&] { return handler->IsUpdating(L"127.0.0.1"); }));
    Mirror().QueueNotification({27, "", ""});
    EXPECT_TRUE(WaitUntil([&] { return !handler->IsUpdating(L"127.0.0.1"); }));

    // The mirror forgets the session: the loss drops the consoles' sessions
    // and the mode reads false until the mirror is back.
    Mirror().QueueNotification({5, "", ""});
    ASSERT_TRUE(WaitUntil([&] { return handler->IsUpdating(L"127.0.0.1"); }));
    // Reopening is made to fail before the sessions are dropped. In the other order the handler
    // could reconnect at once, and the wait below might miss the loss.
    Mirror().FailOperation("initialize2", "mirror down", 5, 50);
    Mirror().DropSessions();
    ASSERT_TRUE(WaitUntil([&] { return !handler->IsConnected(L"127.0.0.1"); }));
    EXPECT_FALSE(handler->IsUpdating(L"127.0.0.1"));
    EXPECT_FALSE(handler->FindMirror(L"127.0.0.1")->GetAutomaticMode());
    EXPECT_EQ(Dropped(), std::vector<std::wstring>{L"127.0.0.1"});
}

TEST_F(AutomaticUpdateModeHandlerTest, ProductNotificationsReachTheWorkerAndNoneIsLostWhileItRuns) {
    Start({MirrorEntry()});
    ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
    {
        std::lock_guard<std::mutex> lock(handler->mutex);
        handler->hold = true;
    }
    // Of this text only 5 and 12 become ids: x is no number, the gap is empty, and 99999999999 is
    // above 4294967295, the largest 32-bit value.
    Mirror().QueueNotification({21, "", "5,x,,99999999999,12"});
    ASSERT_TRUE(WaitUntil([&] { return handler->BatchCount() == 1; }));
    EXPECT_TRUE(handler->IsUpdating(L"127.0.0.1"));  // the worker runs
    // Arrive while the worker is held: kept, and merged per kind.
    Mirror().QueueNotification({21, "", "12,14"});
    Mirror().QueueNotification({20, "", "7"});
    ASSERT_TRUE(WaitUntil([&] { return Mirror().RequestsOf("getAsyncData").size() > 3; }));
    handler->Release();
    ASSERT_TRUE(WaitUntil([&] { return handler->BatchCount() == 3; }));
    // The worker counts as busy until it finds nothing pending, which is a moment after the last
    // batch, so the state is waited for.
    EXPECT_TRUE(WaitUntil([&] { return !handler->IsUpdating(L"127.0.0.1"); }));
    // Taken after the waits, because BatchCount locks the same mutex and it is not recursive.
    std::lock_guard<std::mutex> lock(handler->mutex);
    EXPECT_TRUE(handler->batches[0].live);
    EXPECT_EQ(handler->batches[0].ids, (std::vector<uint32_t>{5, 12}));
    EXPECT_EQ(handler->batches[0].serverName, L"127.0.0.1");
    EXPECT_FALSE(handler->batches[1].live);  // test files first
    EXPECT_EQ(handler->batches[1].ids, (std::vector<uint32_t>{7}));
    EXPECT_TRUE(handler->batches[2].live);
    // Id 12 appears again because the first batch had already left the pending set when the second
    // 12 arrived.
    EXPECT_EQ(handler->batches[2].ids, (std::vector<uint32_t>{12, 14}));
}

TEST_F(AutomaticUpdateModeHandlerTest, RemovingAMirrorWhoseWorkerWaitsForTheHandlerEndsCleanly) {
    Start({MirrorEntry()});
    ASSERT_TRUE(WaitUntil([&] { return handler->IsConnected(L"127.0.0.1"); }));
    {
        std::lock_guard<std::mutex> lock(handler->mutex);
        handler->hold = true;
    }
    Mirror().QueueNotification({21, "", "3"});
    ASSERT_TRUE(WaitUntil([&] { return handler->BatchCount() == 1; }));
    // InitGuxInterface below blocks until the worker ends, and the worker is parked in
    // ProcessUpdatedProducts, so another thread has to release it.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The worker asks the handler while the removal is under way.
        EXPECT_FALSE(handler->HasMirror(L"127.0.0.1"));
        handler->Release();
    });
    // The mirror leaves the handler's list before its worker is waited for, and HasMirror stays
    // callable meanwhile. If that call blocked during the wait, Release would not be reached and
    // both threads would hang.
    handler->InitGuxInterface({});
    release.join();
    EXPECT_FALSE(handler->HasMirror(L"127.0.0.1"));
    EXPECT_EQ(ListChanges(), 2);
}

}  // namespace
