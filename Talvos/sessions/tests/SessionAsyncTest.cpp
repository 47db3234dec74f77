// The asynchronous reply channel of a console session and its keep-alive
// watch, through the real listeners.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "nodes/AsyncReplies.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;

ServerOptions WithKeepAlive(int seconds) {
    ServerOptions options;
    options.config.push_back({L"server.communication", L"keep_alive", std::to_wstring(seconds)});
    return options;
}

// One fetch's answer, copied out of the client's context.
struct Fetch {
    int status = -1;
    unsigned int error = 0;
    bool terminate = false;
    std::string data;
    std::string type;
    std::string option;
};

Fetch FetchOnce(ConsoleClient& async) {
    Fetch fetch;
    CBinaryRet result{};
    fetch.status = soap_call_GetAsyncReplyDime(async.soap(), async.endpoint(), "", result);
    if (fetch.status == SOAP_OK) {
        fetch.error = result.mulError;
        fetch.terminate = result.mbTerminate;
        if (result.mcData.__ptr && result.mcData.__size > 0)
            fetch.data.assign(reinterpret_cast<const char*>(result.mcData.__ptr), result.mcData.__size);
        if (result.mcData.type) fetch.type = result.mcData.type;
        // A DIME option: 2 bytes type, 2 bytes length, then the text.
        if (result.mcData.options) {
            const auto* o = reinterpret_cast<const unsigned char*>(result.mcData.options);
            fetch.option.assign(result.mcData.options + 4, (o[2] << 8) | o[3]);
        }
    }
    async.Clean();
    return fetch;
}

// Fetches until an answer holds the text (at most a few times).
bool FetchUntil(ConsoleClient& async, const std::string& text, Fetch& last) {
    for (int i = 0; i < 5; ++i) {
        last = FetchOnce(async);
        if (last.status != SOAP_OK) return false;
        if (last.data.find(text) != std::string::npos) return true;
    }
    return false;
}

int InitAsync(ConsoleClient& async, uint32_t id) {
    struct empty out {};
    const int status = soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", id, &out);
    async.Clean();
    return status;
}

class SessionAsyncTest : public ::testing::Test {
protected:
    explicit SessionAsyncTest(int keepAlive = 1) : server(WithKeepAlive(keepAlive)) {}
    void SetUp() override {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_EQ(sync.Login(kAdminName, server.AdminPassword()), SOAP_OK) << sync.FaultText();
        ASSERT_EQ(InitAsync(async, sync.SessionId()), SOAP_OK);
    }

    ConsoleTestServer server;
    ConsoleClient sync{server.SyncPort()};
    ConsoleClient async{server.AsyncPort()};
};

TEST_F(SessionAsyncTest, AFetchDeliversAChangeAsTheAttachmentChildren) {
    PostNodeTextNotification(4242, L"a text for the console");
    Fetch fetch;
    ASSERT_TRUE(FetchUntil(async, "Name=\"4242\"", fetch)) << fetch.data;
    EXPECT_EQ(fetch.error, 0u);
    EXPECT_FALSE(fetch.terminate);
    EXPECT_EQ(fetch.type, "application/octet-stream");
    EXPECT_EQ(fetch.option, "Children");
    EXPECT_NE(fetch.data.find("a text for the console"), std::string::npos) << fetch.data;
}

TEST_F(SessionAsyncTest, ABurstOfChangesComesInOneAnswer) {
    ASSERT_EQ(FetchOnce(async).status, SOAP_OK);  // the start's own change
    for (uint32_t id = 5000; id < 5020; ++id) PostNodeTextNotification(id, L"burst");
    const Fetch fetch = FetchOnce(async);
    ASSERT_EQ(fetch.status, SOAP_OK);
    for (uint32_t id = 5000; id < 5020; ++id)
        EXPECT_NE(fetch.data.find("Name=\"" + std::to_string(id) + "\""), std::string::npos) << id;
}

TEST_F(SessionAsyncTest, AnIdleFetchAnswersAfterTheKeepAliveTime) {
    // The start of the session posted the agent-defaults change: take it.
    Fetch fetch = FetchOnce(async);
    ASSERT_EQ(fetch.status, SOAP_OK);
    const auto start = std::chrono::steady_clock::now();
    fetch = FetchOnce(async);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(fetch.status, SOAP_OK);
    EXPECT_EQ(fetch.error, 0u);
    EXPECT_FALSE(fetch.terminate);
    EXPECT_GE(waited, 900ms);
    EXPECT_EQ(fetch.option, "Children");
}

TEST_F(SessionAsyncTest, AConsoleThatKeepsFetchingKeepsItsConnections) {
    const auto end = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < end) ASSERT_EQ(FetchOnce(async).status, SOAP_OK);
    unsigned int account = 99;
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(sync.soap(), sync.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
    EXPECT_FALSE(server.LogHasMessage(7531));
}

TEST_F(SessionAsyncTest, AnUnknownSessionNumberAnswers5) {
    ConsoleClient stranger(server.AsyncPort());
    ASSERT_EQ(InitAsync(stranger, sync.SessionId() ^ 0x00ff00ffu), SOAP_OK);
    const Fetch fetch = FetchOnce(stranger);
    ASSERT_EQ(fetch.status, SOAP_OK);
    EXPECT_EQ(fetch.error, 5u);
    EXPECT_FALSE(fetch.terminate);
}

TEST(SessionKeepAlive, WithoutAFetchBothConnectionsAreClosedAndLogged) {
    ConsoleTestServer server(WithKeepAlive(1));
    ASSERT_TRUE(server.ok()) << server.error();
    RawConnection sync(server.SyncPort());
    ASSERT_TRUE(sync.Post(Envelope(InitServer4Body(kAdminName, server.AdminPassword()))));
    const std::string id = ElementText(sync.ReadResponse(), "ulSessionID");
    ASSERT_FALSE(id.empty());
    RawConnection async(server.AsyncPort());
    ASSERT_TRUE(async.Post(Envelope("<InitAsyncServer><ulSessionID>" + id + "</ulSessionID></InitAsyncServer>")));
    ASSERT_NE(async.ReadResponse().find("200 OK"), std::string::npos);
    ASSERT_TRUE(async.Post(Envelope("<GetAsyncReplyDime/>")));
    ASSERT_NE(async.ReadResponse().find("200 OK"), std::string::npos);
    const auto fetched = std::chrono::steady_clock::now();

    // keep_alive + 1 s without a fetch: the server shuts both down.
    EXPECT_TRUE(async.ClosedByPeer(6s));
    EXPECT_TRUE(sync.ClosedByPeer(2s));
    EXPECT_GE(std::chrono::steady_clock::now() - fetched, 1500ms);
    EXPECT_TRUE(server.LogHasMessage(7531));
    EXPECT_TRUE(server.LogContains("127.0.0.1"));
    // The closed synchronous connection ends the session.
    EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
}

class SessionAsyncLongTest : public SessionAsyncTest {
protected:
    SessionAsyncLongTest() : SessionAsyncTest(10) {}
};

TEST_F(SessionAsyncLongTest, EndingTheSessionAnswersAWaitingFetchWithTerminate) {
    ASSERT_EQ(FetchOnce(async).status, SOAP_OK);  // the start's own change
    auto waiting = std::async(std::launch::async, [this] { return FetchOnce(async); });
    std::this_thread::sleep_for(300ms);
    unsigned int error = 99;
    ASSERT_EQ(soap_call_DeInitServer(sync.soap(), sync.endpoint(), "", error), SOAP_OK);
    EXPECT_EQ(error, 0u);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    const Fetch fetch = waiting.get();
    ASSERT_EQ(fetch.status, SOAP_OK);
    EXPECT_TRUE(fetch.terminate);
    EXPECT_EQ(fetch.error, 0u);
    EXPECT_TRUE(server.LogHasMessage(5500));
}

TEST_F(SessionAsyncLongTest, AnAnswerThatCannotBeWrittenIsDeliveredByTheNextFetch) {
    ASSERT_EQ(FetchOnce(async).status, SOAP_OK);  // the start's own change
    {
        RawConnection broken(server.AsyncPort());
        ASSERT_TRUE(broken.Post(Envelope("<InitAsyncServer><ulSessionID>" + std::to_string(sync.SessionId()) +
                                         "</ulSessionID></InitAsyncServer>")));
        ASSERT_NE(broken.ReadResponse().find("200 OK"), std::string::npos);
        ASSERT_TRUE(broken.Post(Envelope("<GetAsyncReplyDime/>")));
        std::this_thread::sleep_for(300ms);
        // The console goes away while its fetch waits.
        broken.Abort();
    }
    std::this_thread::sleep_for(200ms);
    PostNodeTextNotification(4343, L"kept for the next fetch");
    std::this_thread::sleep_for(500ms);
    Fetch fetch;
    ASSERT_TRUE(FetchUntil(async, "Name=\"4343\"", fetch)) << fetch.data;
    EXPECT_NE(fetch.data.find("kept for the next fetch"), std::string::npos);
}

}  // namespace
