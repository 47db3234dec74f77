// The update-mirror client against the test mirror over https on loopback.

#include "guxinterface/GuxInterface.h"

#include "GuxTestMirror.h"

#include "corlibw/Exception.h"

#include "CTestTempDir.h"
#include "KvLoopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Runs a GuxInterface client against an in-process SOAP mirror and checks both ends: what the
// client returns or reports, and which requests the mirror recorded. A typical test scripts the
// mirror, builds a client from Channel settings, opens a session and, where notifications matter,
// starts the handler. RecordingClient turns the callbacks from the handler's thread into a list of
// strings that the test thread waits on. The mirror is shared by the tests of the process, so the
// fixture resets it around each one.
GuxTestMirror& Mirror() { return SharedGuxTestMirror(); }

// The channel settings of the test mirror, its certificate checked.
GuxCommunicationConfig Channel(const std::string& url, int timeout = 10) {
    GuxCommunicationConfig config;
    config.url = url;
    config.timeout = timeout;
    // Short pauses keep the reconnect tests quick: retries wait from 20 ms up to 100 ms, where the
    // defaults are 1 s and 60 s.
    config.pollIntervalMs = 20;
    config.maxBackoffMs = 100;
    config.serverAuthentication = true;
    config.hostNameCheck = true;
    config.caFile = Mirror().CertificateFile();
    return config;
}

// Records the callbacks in order.
class RecordingClient : public GuxInterface {
public:
    using GuxInterface::GuxInterface;
    // The handler's thread calls Add, which uses this class's mutex, condition and list. Those are
    // gone by the time the base destructor runs, so the thread has to end here.
    ~RecordingClient() override { stopNotificationHandler(); }

    void notifyConnectionState(bool connected) override { Add(connected ? "connected" : "lost"); }
    void notifyAsyncData(const GuxAsyncData& data) override {
        // Empty parameters keep their separating spaces: type 21 with "" and "5,,12" becomes "data
        // 21  5,,12" with two spaces, and type 5 with two empty parameters ends in two spaces.
        Add("data " + std::to_string(data.type) + " " + WideToUtf8(data.param1) + " " + WideToUtf8(data.param2));
    }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Waits until an event equal to text is recorded (after the first skip of them).
    bool WaitFor(const std::string& text, int count = 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts over the whole list since construction, not from the call, so an event recorded
        // earlier satisfies the wait at once and a second "connected" needs count 2. Gives false
        // after 30 seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            int seen = 0;
            for (const std::string& event : m_events) seen += event == text;
            return seen >= count;
        });
    }

private:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

class GuxInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override { Mirror().Reset(); }
    // Resetting afterwards as well lifts a hold that a test left behind when an assertion ended it
    // early.
    void TearDown() override { Mirror().Reset(); }

    std::unique_ptr<RecordingClient> Client(int asyncTimeout = 10) {
        return std::make_unique<RecordingClient>(Channel(Mirror().SyncUrl()),
                                                 Channel(Mirror().AsyncUrl(), asyncTimeout));
    }
};

TEST_F(GuxInterfaceTest, TheSessionOpensWithTheUserDataStringAndEveryLaterCallCarriesItsNumber) {
    struct Case {
        uint32_t number;
        const char* text;
    };
    // 0 shows that an open session is not told by a nonzero number. 0x80000005 has the top bit
    // set: 2147483653 - 4294967296 = -2147483643 on the wire.
    for (const Case& c : {Case{1000, "1000"}, Case{0, "0"}, Case{0x80000005u, "-2147483643"}}) {
        SCOPED_TRACE(c.text);
        Mirror().Reset();
        Mirror().SetNextSessionNumber(c.number);
        auto client = Client();
        client->setServerUserDataString(L"ClientType=Vek(guid-1)");
        client->initializeSession(L"mirror-secret");
        EXPECT_TRUE(client->HasSession());
        EXPECT_EQ(client->GetSessionId(), c.number);
        GuxConfiguration config;
        client->getConfig(config);

        const auto requests = Mirror().Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].operation, "initialize2");
        EXPECT_EQ(requests[0].userData, "ClientType=Vek(guid-1)");
        EXPECT_EQ(requests[0].detail, "mirror-secret");
        EXPECT_EQ(requests[1].operation, "getConfig");
        EXPECT_EQ(requests[1].userData, c.text);
    }
}

TEST_F(GuxInterfaceTest, QueriesAndChangesReachTheMirrorAndItsAnswersComeBackInOrder) {
    Mirror().SetConfiguration({{"gux.communication", {{"http_server_port", "8080"}, {"http_server_ip", "10.0.0.1"}}},
                               {"gux.general", {{"testmode", "true"}}}});
    Mirror().SetProducts(0, {{"Scanner", 7, {"1.0", "1.1"}}, {"Wächter", 9, {}}});
    Mirror().SetProducts(1, {{"Scanner beta", 8, {"2.0"}}});
    auto client = Client();
    client->initializeSession(L"mirror-secret");

    GuxConfiguration config;
    client->getConfig(config);
    ASSERT_EQ(config.size(), 2u);
    EXPECT_EQ(config[0].name, L"gux.communication");
    ASSERT_EQ(config[0].values.size(), 2u);
    EXPECT_EQ(config[0].values[1].first, L"http_server_ip");
    EXPECT_EQ(config[0].values[1].second, L"10.0.0.1");
    EXPECT_EQ(config[1].values[0].second, L"true");

    std::vector<GuxMirroredProduct> products{{L"kept", 1}};
    client->getAllMirroredProducts(GuxMirroredProduct::MirrorTypeDefault, products);
    ASSERT_EQ(products.size(), 3u);  // appended behind what the list held
    EXPECT_EQ(products[1].name, L"Scanner");
    EXPECT_EQ(products[2].name, L"Wächter");
    EXPECT_EQ(products[2].id, 9u);
    products.clear();
    client->getAllMirroredProducts(GuxMirroredProduct::MirrorTypeTestMode, products);
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].id, 8u);

    std::vector<GuxMirroredProductVersion> versions;
    client->getMirroredProductVersions(L"Scanner", GuxMirroredProduct::MirrorTypeDefault, versions);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1].version, L"1.1");

    // The largest 32-bit id; treated as a signed number on the way, it would arrive as "-1".
    client->addProduct(4294967295u);
    client->removeProduct(12);
    client->removeProduct(L"Wächter");
    EXPECT_EQ(Mirror().RequestsOf("addProduct").at(0).detail, "4294967295");
    EXPECT_EQ(Mirror().RequestsOf("removeProduct").at(0).detail, "12");
    EXPECT_EQ(Mirror().RequestsOf("removeProductByName").at(0).detail, "Wächter");
    EXPECT_EQ(Mirror().RequestsOf("getMirroredProducts").at(1).detail, "1");
}

TEST_F(GuxInterfaceTest, FailuresArriveAsExceptionsWithTheMirrorsTextAndCode) {
    auto client = Client();
    try {
        client->initializeSession(L"wrong");
        FAIL() << "a wrong password opened a session";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), L"wrong password");
        EXPECT_EQ(e.code(), 2);
    }
    EXPECT_FALSE(client->HasSession());

    client->initializeSession(L"mirror-secret");
    // The trailing 1 limits the fault to one call, so the same addProduct further down succeeds.
    Mirror().FailOperation("addProduct", "product unknown to the mirror", 7735, 1);
    try {
        client->addProduct(5);
        FAIL() << "the mirror's fault was not passed on";
    } catch (const Exception& e) {
        EXPECT_EQ(e.text(), L"product unknown to the mirror");
        EXPECT_EQ(e.code(), 7735);
    }
    client->addProduct(5);  // the channel goes on after a fault

    // Nothing listens: a transport failure with the runtime's error.
    GuxInterface closed(Channel("https://127.0.0.1:" + std::to_string(kvtest::FreeLoopbackPort())),
                        Channel("https://127.0.0.1:" + std::to_string(kvtest::FreeLoopbackPort())));
    try {
        closed.initializeSession(L"mirror-secret");
        FAIL() << "a closed port opened a session";
    } catch (const Exception& e) {
        EXPECT_NE(e.code(), 0);
        EXPECT_FALSE(e.text().empty());
    }
}

TEST_F(GuxInterfaceTest, TheMirrorsCertificateIsCheckedWhenServerAuthenticationIsOn) {
    struct Case {
        const char* name;
        bool serverAuthentication;
        bool hostNameCheck;
        bool useMirrorCa;
        bool byName;  // "localhost": the certificate names 127.0.0.1 only
        bool opens;
    };
    // The mirror's certificate is self-signed and so verifies only against itself. In the last row
    // the name check is on and the name does not match, yet the session opens, because the name
    // counts only together with server authentication.
    const Case cases[] = {
        {"verified against the mirror's certificate", true, true, true, false, true},
        {"the system's authorities do not know it", true, true, false, false, false},
        {"the certificate does not name the host", true, true, true, true, false},
        {"host name check off", true, false, true, true, true},
        {"no server authentication", false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuxCommunicationConfig sync =
            Channel((c.byName ? "https://localhost:" : "https://127.0.0.1:") + std::to_string(Mirror().SyncPort()));
        sync.serverAuthentication = c.serverAuthentication;
        sync.hostNameCheck = c.hostNameCheck;
        if (!c.useMirrorCa) sync.caFile.clear();
        GuxInterface client(sync, Channel(Mirror().AsyncUrl()));
        bool opened = true;
        try {
            client.initializeSession(L"mirror-secret");
        } catch (const Exception&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.opens);
    }
}

TEST_F(GuxInterfaceTest, TheNotificationHandlerReportsTheConnectionAndHandsOnNotificationsInOrder) {
    // Queued before the handler starts, so both come with the first poll's reply, and "connected"
    // must still precede them.
    Mirror().QueueNotification({5, "", ""});
    Mirror().QueueNotification({21, "", "5,,12"});
    auto client = Client();
    client->setServerUserDataString(L"ClientType=Vek(guid-2)");
    client->initializeSession(L"mirror-secret");
    client->startNotificationHandler();
    ASSERT_TRUE(client->WaitFor("data 21  5,,12"));
    auto events = client->Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0], "connected");
    EXPECT_EQ(events[1], "data 5  ");
    EXPECT_EQ(events[2], "data 21  5,,12");
    const auto polls = Mirror().RequestsOf("getAsyncData");
    ASSERT_FALSE(polls.empty());
    EXPECT_EQ(polls[0].userData, std::to_string(client->GetSessionId()));

    // The mirror forgets the session: the handler reports the loss, opens a
    // new session with the same password and reports the connection again.
    Mirror().DropSessions();
    // The next poll still carries the old number, and the mirror's fault "no open session" counts
    // as the loss. The wait below needs count 2 because the first "connected" is already in the
    // list.
    ASSERT_TRUE(client->WaitFor("lost"));
    ASSERT_TRUE(client->WaitFor("connected", 2));
    EXPECT_GE(Mirror().RequestsOf("initialize2").size(), 2u);
    EXPECT_EQ(Mirror().RequestsOf("initialize2").back().userData, "ClientType=Vek(guid-2)");
    Mirror().QueueNotification({6, "a", "b"});
    EXPECT_TRUE(client->WaitFor("data 6 a b"));
}

TEST_F(GuxInterfaceTest, TheHandlerOpensTheSessionItselfAndKeepsTryingWhileTheMirrorRefuses) {
    auto client = Client();
    // Three refusals: the call below uses up one and the handler two, then the fourth request
    // succeeds, which gives the 4 checked at the end.
    Mirror().FailOperation("initialize2", "mirror busy", 99, 3);
    try {
        // This call fails as scripted, but the test needs it: the password passed here is the one
        // the handler later opens the session with.
        client->initializeSession(L"mirror-secret");
    } catch (const Exception&) {
    }
    client->startNotificationHandler();
    ASSERT_TRUE(client->WaitFor("connected"));
    EXPECT_EQ(client->Events().front(), "connected");  // never connected before: no loss reported
    EXPECT_EQ(Mirror().RequestsOf("initialize2").size(), 4u);
}

TEST_F(GuxInterfaceTest, StoppingEndsAPollThatWaitsWithoutTimeLimitAndNoCallbackFollows) {
    // Without a receive limit on the asynchronous channel a held poll cannot end by timeout, so
    // its end must come from the stop.
    auto client = Client(0);
    client->initializeSession(L"mirror-secret");
    Mirror().HoldAsyncData(true);
    client->startNotificationHandler();
    // Waits up to 30 seconds (3000 times 10 ms) until the poll is held inside the mirror. Stopping
    // earlier could catch the handler before its request and would not exercise the cut-off.
    for (int i = 0; i < 3000 && Mirror().WaitingAsyncCalls() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Mirror().WaitingAsyncCalls(), 1);
    client->stopNotificationHandler();
    const size_t after = client->Events().size();
    // The cut-off call ends at the mirror, its answer goes nowhere.
    Mirror().QueueNotification({6, "", ""});
    // The notification is queued before the release, so the abandoned call finds it and takes it
    // out of the queue; if its answer still reached the client, a "data 6" event would show.
    Mirror().HoldAsyncData(false);
    // The abandoned call has to be gone before the next notification is queued, or it could take
    // that one too and the new handler would wait for it in vain.
    for (int i = 0; i < 3000 && Mirror().WaitingAsyncCalls() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A stray callback would come from another thread, so it gets a little time to appear before
    // the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client->Events().size(), after);

    // A new handler gets a channel of its own and polls again.
    Mirror().QueueNotification({5, "", ""});
    client->startNotificationHandler();
    EXPECT_TRUE(client->WaitFor("data 5  "));
}

}  // namespace
