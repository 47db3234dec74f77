#include "core/ServerProxy.h"

#include "AgentSoapFakes.h"
#include "AgentTestEnvironment.h"

#include "core/AgentConfig.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <sys/stat.h>

namespace {

class ServerProxyTest : public ::testing::Test {
protected:
    ServerProxyTest() : peer(server), config(env.data + L"/agent.ini", false) {
        ConfigureClients(config, peer.endpoint(), L"http://127.0.0.1:1");
    }

    // Whether another thread can take the server-call lock right now.
    static bool ServerCallLockIsFree() {
        bool free = false;
        std::thread other([&] {
            free = ServerProxy::GetServerCallLock().Lock(0);
            if (free) ServerProxy::GetServerCallLock().Unlock();
        });
        other.join();
        return free;
    }

    static void ExpectStandardTimeouts(const ServerProxy& proxy) {
        EXPECT_EQ(15, proxy.soap->recv_timeout);
        EXPECT_EQ(15, proxy.soap->send_timeout);
        EXPECT_EQ(0, proxy.soap->connect_timeout);
    }

    EntityInfo Info() {
        EntityInfo info;
        info.id = 0;
        info.type = 3;
        info.guid = "G1";
        info.name = "Orlani Dxr Agent";
        info.product_ids = {3, 101};
        info.port = 7030;
        return info;
    }

    AgentTestEnvironment env;
    FakeServer server;
    LoopbackPeer peer;
    AgentConfig config;
};

TEST_F(ServerProxyTest, ConstructionAndTimeouts) {
    ServerProxy proxy(config);
    EXPECT_EQ(peer.endpoint(), proxy.GetEndpointText());
    EXPECT_STREQ(WideToUtf8(peer.endpoint()).c_str(), proxy.endpoint);
    EXPECT_TRUE(proxy.GetCaFile().empty());
    ExpectStandardTimeouts(proxy);

    struct Case {
        int io;
        int connect;
        int expectedIo;
    };
    const Case cases[] = {{-1, 0, 15}, {5, 5, 5}, {600, 0, 600}, {-1, -100000, 15}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.io) + "/" + std::to_string(c.connect));
        proxy.SetTimeouts(c.io, c.connect);
        EXPECT_EQ(c.expectedIo, proxy.soap->recv_timeout);
        EXPECT_EQ(c.expectedIo, proxy.soap->send_timeout);
        EXPECT_EQ(c.connect, proxy.soap->connect_timeout);
    }
}

// A server client that notes the time-outs in force when a call goes out.
class TimeoutRecordingProxy : public ServerProxy {
public:
    using ServerProxy::ServerProxy;
    struct Seen {
        int recv = -2;
        int send = -2;
        int connect = -2;
    };
    Seen seen;
    int unregisterAgent(xsd__uint* id, struct empty* out) override {
        Note();
        return ServerProxy::unregisterAgent(id, out);
    }
    int getSetupFile2(xsd__uint agentid, xsd__uint productid, struct Server__getSetupFile2Response& r) override {
        Note();
        return ServerProxy::getSetupFile2(agentid, productid, r);
    }
    int notifyError(xsd__uint agentid, xsd__uint productid, Agent_ErrorLevel level, char* text,
                    struct empty* out) override {
        Note();
        return ServerProxy::notifyError(agentid, productid, level, text, out);
    }

private:
    void Note() { seen = {soap->recv_timeout, soap->send_timeout, soap->connect_timeout}; }
};

TEST_F(ServerProxyTest, CallsWithTimeoutsOfTheirOwn) {
    server.attachmentSource = WideToUtf8(env.root) + "/setup.src";
    WriteFileAtomic(Utf8ToWide(server.attachmentSource), "setup");
    struct Case {
        const char* name;
        std::function<void(TimeoutRecordingProxy&)> call;
        int io;
        int connect;
    };
    const Case cases[] = {
        {"UnregisterAgent", [](TimeoutRecordingProxy& p) { p.UnregisterAgent(17); }, 15, -100000},
        {"GetSetupFile", [&](TimeoutRecordingProxy& p) { p.GetSetupFile(17, 101, env.root + L"/setup.bin"); }, 600, 0},
        {"NotifyError", [](TimeoutRecordingProxy& p) { p.NotifyError(17, 3, 1, L"x"); }, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeAnswer answer : {FakeAnswer::Ok, FakeAnswer::ServerFault}) {
            server.Script("unregisterAgent", answer);
            server.Script("getSetupFile2", answer);
            TimeoutRecordingProxy proxy(config);
            try {
                c.call(proxy);
            } catch (const Exception&) {
                EXPECT_EQ(FakeAnswer::ServerFault, answer);
            }
            EXPECT_EQ(c.io, proxy.seen.recv);
            EXPECT_EQ(c.io, proxy.seen.send);
            EXPECT_EQ(c.connect, proxy.seen.connect);
            ExpectStandardTimeouts(proxy);  // back on both ways out
        }
    }
}

TEST_F(ServerProxyTest, RegistrationOperationFollowsTheOldestPluginVersion) {
    struct Case {
        int32_t oldest;
        const char* operation;
    };
    const Case cases[] = {{1600, "registerAgent4"},
                          {2599, "registerAgent4"},
                          {2600, "registerAgent4-newplugins"},
                          {2610, "registerAgent4-newplugins"},
                          {65535, "registerAgent4-newplugins"}};
    ServerProxy proxy(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldest);
        server.ClearCalls();
        EntityInfo info = Info();
        NodeInfo reply;
        EXPECT_EQ(0, proxy.RegisterAgent(info, reply, c.oldest));
        EXPECT_EQ(std::vector<std::string>{c.operation}, server.Calls());
        EXPECT_EQ(4711u, reply.id);
        EXPECT_EQ("G1", reply.guid);
        EXPECT_EQ("Agent One", reply.display_name);
    }
    const EntityInfo received = server.Registrations().back();
    EXPECT_EQ(3u, received.type);
    EXPECT_EQ("G1", received.guid);
    EXPECT_EQ((std::vector<xsd__uint>{3, 101}), received.product_ids);
    EXPECT_EQ(7030u, received.port);
    ExpectStandardTimeouts(proxy);
}

TEST_F(ServerProxyTest, ClientFaultFallsBackToOlderRegistrations) {
    struct Case {
        const char* name;
        int32_t oldest;
        std::vector<std::string> clientFaults;
        std::vector<std::string> serverFaults;
        std::set<std::string> unknown;
        std::vector<std::string> calls;
        bool succeeds;
    };
    const Case cases[] = {
        {"newest two unknown",
         2610,
         {"registerAgent4-newplugins", "registerAgent3"},
         {},
         {},
         {"registerAgent4-newplugins", "registerAgent3", "registerAgent2"},
         true},
        {"newest unknown",
         2610,
         {"registerAgent4-newplugins"},
         {},
         {},
         {"registerAgent4-newplugins", "registerAgent3"},
         true},
        {"old plug-ins, registerAgent4 unknown",
         2599,
         {"registerAgent4"},
         {},
         {},
         {"registerAgent4", "registerAgent3"},
         true},
        {"all unknown",
         2610,
         {"registerAgent4-newplugins", "registerAgent3", "registerAgent2"},
         {},
         {},
         {"registerAgent4-newplugins", "registerAgent3", "registerAgent2"},
         false},
        {"server fault ends the chain",
         2610,
         {},
         {"registerAgent4-newplugins"},
         {},
         {"registerAgent4-newplugins"},
         false},
        // A server whose dispatcher does not serve the newer operations at all.
        {"server without the newer operations",
         2610,
         {},
         {},
         {"registerAgent4-newplugins", "registerAgent3"},
         {"registerAgent2"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fake;
        for (const auto& op : c.clientFaults) fake.Script(op, FakeAnswer::ClientFault);
        for (const auto& op : c.serverFaults) fake.Script(op, FakeAnswer::ServerFault);
        fake.unknown = c.unknown;
        LoopbackPeer fakePeer(fake);
        ConfigureClients(config, fakePeer.endpoint(), L"http://127.0.0.1:1");
        ServerProxy proxy(config);
        EntityInfo info = Info();
        NodeInfo reply;
        const int status = proxy.RegisterAgent(info, reply, c.oldest);
        EXPECT_EQ(c.calls, fake.Calls());
        if (c.succeeds) {
            EXPECT_EQ(0, status);
            EXPECT_EQ(4711u, reply.id);
            ASSERT_EQ(1u, fake.Registrations().size());
            EXPECT_EQ("G1", fake.Registrations()[0].guid);
        } else {
            EXPECT_NE(0, status);
            EXPECT_EQ(0u, reply.id);
        }
        EXPECT_TRUE(ServerCallLockIsFree());
    }
}

TEST_F(ServerProxyTest, RegisterAgentNatUsesItsOwnOperation) {
    ServerProxy proxy(config);
    EntityInfo info = Info();
    NodeInfo reply;
    EXPECT_EQ(0, proxy.RegisterAgentNat(info, reply));
    EXPECT_EQ(std::vector<std::string>{"registerAgentNat"}, server.Calls());
    EXPECT_EQ(4711u, reply.id);
}

// Every method against a server that fails every call: the throwing ones
// throw Exception with code -1, the others return the status; the lock is
// free and the time-outs are the standard ones afterwards.
TEST_F(ServerProxyTest, FailureFormsOfEveryMethod) {
    const char* operations[] = {"registerAgent4-newplugins",
                                "registerAgentNat",
                                "unregisterAgent",
                                "getNextPendingOp",
                                "removePendingOp",
                                "getServerTaskVersion",
                                "getAllServerTasks",
                                "notifyAgentTasks",
                                "downloadFile",
                                "notifyStatusChange",
                                "notifyError",
                                "notifyProductsChange",
                                "notifyConfigurationChange",
                                "notifyGroupChange",
                                "getProductInfo2",
                                "getSetupFile2"};
    for (const char* op : operations) server.Script(op, FakeAnswer::ServerFault);

    ServerProxy proxy(config);
    const std::wstring file = env.root + L"/received.bin";
    struct Case {
        const char* name;
        bool throws;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"RegisterAgent", false,
         [&] {
             EntityInfo i = Info();
             NodeInfo r;
             return proxy.RegisterAgent(i, r, 2610);
         }},
        {"RegisterAgentNat", false,
         [&] {
             EntityInfo i = Info();
             NodeInfo r;
             return proxy.RegisterAgentNat(i, r);
         }},
        {"UnregisterAgent", true,
         [&] {
             proxy.UnregisterAgent(17);
             return 0;
         }},
        {"GetNextPendingOp", true,
         [&] {
             PendingOpRecord op;
             proxy.GetNextPendingOp(17, op);
             return 0;
         }},
        {"RemovePendingOp", true,
         [&] {
             proxy.RemovePendingOp(17, 5);
             return 0;
         }},
        {"GetServerTaskVersion", true, [&] { return static_cast<int>(proxy.GetServerTaskVersion(17)); }},
        {"GetAllServerTasks", true,
         [&] {
             std::vector<Task> t;
             proxy.GetAllServerTasks(17, t);
             return 0;
         }},
        {"NotifyAgentTasks", true,
         [&] {
             proxy.NotifyAgentTasks(17, {});
             return 0;
         }},
        {"DownloadFile", true,
         [&] {
             proxy.DownloadFile(L"C:\\x", file);
             return 0;
         }},
        {"NotifyStatusChange", false, [&] { return proxy.NotifyStatusChange(17, 101, 2); }},
        {"NotifyError", false, [&] { return proxy.NotifyError(17, 3, 2, L"text"); }},
        {"NotifyProductsChange", false, [&] { return proxy.NotifyProductsChange(17, {3}); }},
        {"NotifyConfigurationChange", false, [&] { return proxy.NotifyConfigurationChange(17, 101, true); }},
        {"NotifyGroupChange", true,
         [&] {
             proxy.NotifyGroupChange(17, L"g");
             return 0;
         }},
        {"GetProductInfo", true,
         [&] {
             BasicProduct p;
             proxy.GetProductInfo(17, 101, p);
             return 0;
         }},
        {"GetSetupFile", true,
         [&] {
             proxy.GetSetupFile(17, 101, file);
             return 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            try {
                c.call();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(-1, e.code());
                EXPECT_NE(std::wstring::npos, e.text().find(L"scripted failure")) << e.what();
            }
        } else {
            int status = 0;
            EXPECT_NO_THROW(status = c.call());
            EXPECT_NE(0, status);
        }
        EXPECT_TRUE(ServerCallLockIsFree());
        ExpectStandardTimeouts(proxy);
        EXPECT_FALSE(FileExists(file));  // a failed transfer leaves no file behind
    }
    // The returning forms log the fault text at error level.
    EXPECT_NE(std::string::npos, env.LogText().find("scripted failure of notifyError"));
}

TEST_F(ServerProxyTest, UnreachableServer) {
    ConfigureClients(config, L"http://127.0.0.1:" + std::to_wstring(ClosedLoopbackPort()), L"http://127.0.0.1:1");
    ServerProxy proxy(config);
    EXPECT_THROW(proxy.UnregisterAgent(17), Exception);
    ExpectStandardTimeouts(proxy);  // the 0.1 s connect limit was for that call only
    EntityInfo info = Info();
    NodeInfo reply;
    EXPECT_NE(0, proxy.RegisterAgent(info, reply, 2610));
    EXPECT_NE(0, proxy.NotifyError(17, 3, 2, L"x"));
    std::wstring address = L"unset";
    EXPECT_NO_THROW(address = proxy.GetLocalAddress(true));
    EXPECT_TRUE(address.empty());
    EXPECT_TRUE(ServerCallLockIsFree());
}

TEST_F(ServerProxyTest, GetLocalAddressConnectsAndSendsNothing) {
    ServerProxy proxy(config);
    EXPECT_EQ(L"127.0.0.1", proxy.GetLocalAddress(true));
    EXPECT_TRUE(server.Calls().empty());
    EXPECT_NE(std::string::npos,
              env.LogText().find(WideToUtf8(AgentMessage(1043)) + " (127.0.0.1)" + WideToUtf8(AgentMessage(1002))));
}

TEST_F(ServerProxyTest, CallsCarryTheirArgumentsAndAnswers) {
    server.taskVersion = 9;
    server.pendingOp.pendingOpID = 12;
    server.pendingOp.type = 2;
    server.pendingOp.productid = 101;
    server.pendingOp.commandData.name = "raise-status";
    server.pendingOp.fileList = {"a", "b"};
    Task task;
    task.name = "Prüfung";
    task.id = 4294967295u;
    task.start = 2147436847;
    task.command.name = "scan";
    server.serverTasks = {task};
    server.product.product_id = 101;
    server.product.product_name = "Fixture";
    server.product.setup_name = "setup.so";
    const std::string content(200000, 'x');
    server.attachmentSource = WideToUtf8(env.root) + "/source.bin";
    WriteFileAtomic(Utf8ToWide(server.attachmentSource), content);

    ServerProxy proxy(config);
    proxy.UnregisterAgent(17);
    EXPECT_EQ(0, proxy.NotifyStatusChange(17, 101, 2));
    EXPECT_EQ(0, proxy.NotifyError(17, 3, 2, L"Fehler: Überlauf"));
    EXPECT_EQ(0, proxy.NotifyProductsChange(17, {3, 101, 4294967295u}));
    EXPECT_EQ(0, proxy.NotifyConfigurationChange(17, 101, true));
    proxy.NotifyGroupChange(17, L"Gruppe Ä");
    proxy.RemovePendingOp(17, 12);
    EXPECT_EQ(9u, proxy.GetServerTaskVersion(17));

    PendingOpRecord op;
    proxy.GetNextPendingOp(17, op);
    EXPECT_EQ(12u, op.pendingOpID);
    EXPECT_EQ(2, op.type);
    EXPECT_EQ(L"raise-status", op.commandData.name);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), op.fileList);

    std::vector<Task> tasks;
    proxy.GetAllServerTasks(17, tasks);
    ASSERT_EQ(1u, tasks.size());
    EXPECT_EQ("Prüfung", tasks[0].name);
    EXPECT_EQ(4294967295u, tasks[0].id);
    EXPECT_EQ(2147436847, tasks[0].start);
    proxy.NotifyAgentTasks(17, tasks);
    ASSERT_EQ(1u, server.receivedTasks.size());
    EXPECT_EQ("scan", server.receivedTasks[0].command.name);

    BasicProduct product;
    proxy.GetProductInfo(17, 101, product);
    EXPECT_EQ("Fixture", product.product_name);
    EXPECT_EQ("setup.so", product.setup_name);

    const std::wstring downloaded = env.root + L"/downloaded.bin";
    proxy.DownloadFile(L"C:\\Repository\\101\\file.txt", downloaded);
    EXPECT_EQ(content, ReadFileBytes(downloaded));
    const std::wstring setup = env.root + L"/setup.bin";
    proxy.GetSetupFile(17, 101, setup);
    EXPECT_EQ(content, ReadFileBytes(setup));
    struct stat st {};
    ASSERT_EQ(0, ::stat(WideToUtf8(setup).c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    ExpectStandardTimeouts(proxy);

    const std::vector<std::string> expected = {
        "unregisterAgent 17",
        "notifyStatusChange 17 101 2",
        "notifyError 17 3 2 Fehler: Überlauf",
        "notifyProductsChange 17 3,101,4294967295",
        "notifyConfigurationChange 17 101 true",
        "notifyGroupChange 17 Gruppe Ä",
        "removePendingOp 17 12",
        "getServerTaskVersion 17",
        "getNextPendingOp 17",
        "getAllServerTasks 17",
        "notifyAgentTasks 17",
        "getProductInfo2 17 101",
        "downloadFile C:\\Repository\\101\\file.txt",
        "getSetupFile2 17 101",
    };
    EXPECT_EQ(expected, server.Calls());
    EXPECT_NE(std::string::npos,
              env.LogText().find(WideToUtf8(AgentMessage(1129, {L"Gruppe Ä"}) + AgentMessage(1002))));
}

TEST_F(ServerProxyTest, CallsCarryTheAgentsGuidOnceItHasOne) {
    ServerProxy proxy(config);
    config.SetGuid(L"");
    proxy.UnregisterAgent(17);
    config.SetGuid(L"{0A1B-guid}");
    proxy.UnregisterAgent(17);
    EXPECT_EQ(0, proxy.NotifyStatusChange(17, 101, 2));
    config.SetGuid(L"");
    proxy.UnregisterAgent(17);
    EXPECT_EQ((std::vector<std::string>{"(none)", "{0A1B-guid}", "{0A1B-guid}", "(none)"}), server.UserDataOfCalls());
}

TEST_F(ServerProxyTest, ServerCallLockSerializesCallsOfDifferentThreads) {
    server.delayMs = 300;
    ServerProxy first(config);
    ServerProxy second(config);
    std::thread a([&] { first.NotifyError(17, 3, 1, L"from a"); });
    std::thread b([&] {
        PendingOpRecord op;
        second.GetNextPendingOp(17, op);
    });
    a.join();
    b.join();
    EXPECT_EQ(2u, server.Calls().size());
    EXPECT_EQ(1, server.MaxInFlight());
}

}  // namespace
