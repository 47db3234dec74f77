#include "core/EvhostProxy.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

namespace {

class EvhostProxyTest : public ::testing::Test {
protected:
    EvhostProxyTest() : peer(evhost), config(env.data + L"/agent.ini", false) {
        ConfigureClients(config, L"http://127.0.0.1:1", peer.endpoint());
    }

    static bool LockIsFree() {
        bool free = false;
        std::thread other([&] {
            free = EvhostProxy::GetEvhostProxyLock().Lock(0);
            if (free) EvhostProxy::GetEvhostProxyLock().Unlock();
        });
        other.join();
        return free;
    }

    AgentTestEnvironment env;
    FakeEvhost evhost;
    LoopbackPeer peer;
    AgentConfig config;
};

TEST_F(EvhostProxyTest, ClockOffsetTable) {
    struct Case {
        int64_t t0;
        int64_t t1;
        int64_t serverTime;
        int32_t offset;
    };
    const Case cases[] = {
        {1000, 1004, 1004, 2},   // T = t1, call took 4 s
        {1000, 1001, 1000, -0},  // (-1) + 0.5 truncates toward zero
        {1000, 1000, 1000, 0},
        {1000, 1000, 1010, 10},
        {1000, 1003, 995, -6},  // -8 + 1.5 = -6.5
        {1000, 1001, 998, -2},  // -3 + 0.5 = -2.5
        {1000, 1003, 1005, 3},  // 2 + 1.5 = 3.5
        {1700000000, 1700000000, 0, -1700000000},
        {0, 0, int64_t(1) << 40, 2147483647},  // clamped into 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.t0) + " " + std::to_string(c.t1) + " " + std::to_string(c.serverTime));
        EXPECT_EQ(c.offset, EvhostProxy::ComputeClockOffset(c.t0, c.t1, c.serverTime));
    }
}

// The same measurement through the wire: the fake event manager answers its
// time, the proxy reads its clock before and after the call.
TEST_F(EvhostProxyTest, RegisterSourceMeasuresTheClockOffset) {
    struct Case {
        int64_t t0;
        int64_t t1;
        int32_t serverTime;
        int32_t offset;
    };
    const Case cases[] = {{1000, 1004, 1004, 2}, {1000, 1001, 1000, 0}, {5000, 5002, 4000, -1001}};
    EvhostProxy proxy(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverTime);
        std::deque<int64_t> clock{c.t0, c.t1};
        proxy.SetClock([&] {
            const int64_t now = clock.front();
            clock.pop_front();
            return now;
        });
        evhost.serverTime = c.serverTime;
        EntityInfo info;
        info.id = 4711;
        info.type = 3;
        info.guid = "G1";
        int32_t offset = 12345;
        std::wstring fault;
        EXPECT_EQ(0, proxy.RegisterSource(info, offset, fault));
        EXPECT_EQ(c.offset, offset);
        EXPECT_TRUE(fault.empty());
        EXPECT_TRUE(clock.empty());
    }
    ASSERT_EQ(3u, evhost.Sources().size());
    EXPECT_EQ("G1", evhost.Sources()[0].guid);
    EXPECT_EQ(3u, evhost.Sources()[0].type);
    EXPECT_EQ(std::vector<std::string>(3, "registerSource 4711"), evhost.Calls());
    EXPECT_NE(std::string::npos,
              env.LogText().find(WideToUtf8(AgentMessage(1039, {peer.endpoint()}) + AgentMessage(1002))));
}

TEST_F(EvhostProxyTest, FailedRegistrationLeavesTheOffsetAndReportsTheFault) {
    evhost.Script("registerSource", FakeAnswer::ServerFault);
    EvhostProxy proxy(config);
    EntityInfo info;
    int32_t offset = 42;
    std::wstring fault;
    EXPECT_NE(0, proxy.RegisterSource(info, offset, fault));
    EXPECT_EQ(42, offset);
    EXPECT_NE(std::wstring::npos, fault.find(L"scripted failure of registerSource"));
    EXPECT_TRUE(LockIsFree());

    ConfigureClients(config, L"http://127.0.0.1:1", L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()));
    EvhostProxy unreachable(config);
    fault.clear();
    EXPECT_NE(0, unreachable.RegisterSource(info, offset, fault));
    EXPECT_EQ(42, offset);
    EXPECT_FALSE(fault.empty());
}

TEST_F(EvhostProxyTest, SendReportAndDeleteProductEvents) {
    EvhostProxy proxy(config);
    std::vector<RepEntEvent> events(3);
    events[0].msg = "Ereignis ü";
    RepEntEventArray array;
    array.array = &events;
    proxy.SendReport(4711, array);
    proxy.DeleteProductEvents(4711, 101);
    EXPECT_EQ((std::vector<std::string>{"sendReport 4711 3", "deleteProductEvents 4711 101"}), evhost.Calls());
    EXPECT_NE(std::string::npos, env.LogText().find(WideToUtf8(AgentMessage(1042, {L"3"}) + AgentMessage(1002))));

    evhost.Script("sendReport", FakeAnswer::ServerFault);
    evhost.Script("deleteProductEvents", FakeAnswer::ServerFault);
    for (const auto& call : {std::function<void()>([&] { proxy.SendReport(4711, array); }),
                             std::function<void()>([&] { proxy.DeleteProductEvents(4711, 101); })}) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(-1, e.code());
            EXPECT_NE(std::wstring::npos, e.text().find(L"scripted failure"));
        }
        EXPECT_TRUE(LockIsFree());
    }
}

TEST_F(EvhostProxyTest, EndpointAndTimeouts) {
    config.SetEvhostUri(L"HTTPS://127.0.0.1:7005");  // ssl off: used as http
    EvhostProxy proxy(config);
    EXPECT_EQ(L"http://127.0.0.1:7005", proxy.GetEndpointText());
    EXPECT_EQ(120, proxy.soap->recv_timeout);
    EXPECT_EQ(120, proxy.soap->send_timeout);
    EXPECT_EQ(0, proxy.soap->connect_timeout);
    EXPECT_TRUE(proxy.GetCaFile().empty());
}

}  // namespace
