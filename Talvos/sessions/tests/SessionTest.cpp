// The console session and the session table, on the real session manager
// over a temporary data directory.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"
#include "sessions/CSoapInterface.h"

#include "nodes/CNodeContainer.h"
#include "nodes/PermissionNames.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include "KvLoopback.h"

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;

ServerOptions WithoutInterface() {
    ServerOptions options;
    options.startInterface = false;
    return options;
}

// The message id of a localized exception's text, or -1.
long MessageOf(const CKvLocalizedException& e) {
    const std::wstring text = e.twhat();
    const size_t open = text.find(L";[");
    return open == std::wstring::npos ? -1 : std::wcstol(text.c_str() + open + 2, nullptr, 10);
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest() : server(WithoutInterface()) {}
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

    std::shared_ptr<CKvSession> LogIn(const std::wstring& user, const std::wstring& password) {
        CKvSessionManager& manager = server.Manager();
        std::shared_ptr<CKvSession> session = manager.GetOrCreateSession(manager.NewSessionId(), user, password, false);
        if (session) session->Start();
        return session;
    }
    std::shared_ptr<CKvSession> LogInAdmin() { return LogIn(L"Administrator", Utf8ToWide(server.AdminPassword())); }

    ConsoleTestServer server;
};

TEST_F(SessionTest, AdministrationNeedsAllOnTheRoot) {
    const uint32_t aliceId = server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES");
    server.SetNodeRights(0, aliceId, L"BROWSE_NODES,CREATE_GROUPS");
    std::shared_ptr<CKvSession> admin = LogInAdmin();
    std::shared_ptr<CKvSession> alice = LogIn(L"alice", L"alice-pw");
    ASSERT_TRUE(admin && alice);
    EXPECT_NO_THROW(admin->CheckAdministrator());
    try {
        alice->CheckAdministrator();
        ADD_FAILURE() << "alice passed the administrator check";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_EQ(MessageOf(e), 7371);
    }
    // The id that stands for no node is never checked.
    EXPECT_NO_THROW(alice->CheckNodePermission(0xFFFFFFFF, gAll));
}

TEST_F(SessionTest, StartingTwiceIsRefusedWithCode1) {
    std::shared_ptr<CKvSession> session = LogInAdmin();
    ASSERT_TRUE(session);
    try {
        session->Start();
        ADD_FAILURE() << "a second start was accepted";
    } catch (const CKvLocalizedException& e) {
        EXPECT_EQ(e.code(), 1);
        EXPECT_EQ(MessageOf(e), 2);
    }
}

TEST_F(SessionTest, StartEmptiesTheTempFolderAndStopSavesTheJobConfiguration) {
    const fs::path admin = ConsoleTestServer::DataDir() / "Administrator";
    shelltest::WriteFile(admin / "Temp" / "left-over.txt", "from an earlier session");
    std::shared_ptr<CKvSession> session = LogInAdmin();
    ASSERT_TRUE(session);
    EXPECT_FALSE(fs::exists(admin / "Temp" / "left-over.txt"));
    EXPECT_TRUE(fs::is_directory(admin / "logs"));
    EXPECT_NE(session->GetNodeManager(), nullptr);
    EXPECT_TRUE(session->Stop());
    EXPECT_TRUE(fs::exists(admin / "KvConfig.ini"));
}

TEST_F(SessionTest, UploadNamesAreConfinedToTheTempFolder) {
    std::shared_ptr<CKvSession> session = LogInAdmin();
    ASSERT_TRUE(session);
    const std::wstring path = session->GetUploadFilePath(L"package.zip");
    EXPECT_EQ(fs::path(WideToUtf8(path)), ConsoleTestServer::DataDir() / "Administrator" / "Temp" / "package.zip");
    for (const std::wstring name : {L"../talvos.ini", L"/etc/passwd", L"a/b", L"a\\b", L".", L"..", L""}) {
        SCOPED_TRACE(WideToUtf8(name));
        try {
            session->GetUploadFilePath(name);
            ADD_FAILURE() << "accepted";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(MessageOf(e), 7115);
        }
    }
}

TEST_F(SessionTest, SessionNumbersAreRandomNonZeroAndNeverHandedOutTwice) {
    CKvSessionManager& manager = server.Manager();
    std::shared_ptr<CKvSession> session = LogInAdmin();
    ASSERT_TRUE(session);
    std::set<uint32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t number = manager.NewSessionId();
        EXPECT_NE(number, 0u);
        EXPECT_NE(number, session->GetSessionNumber());
        EXPECT_TRUE(seen.insert(number).second) << "drawn twice while reserved: " << number;
    }
    // Not a counter: the numbers spread over the whole range.
    EXPECT_GT(*seen.rbegin() - *seen.begin(), 0x80000000u);
}

TEST_F(SessionTest, LookupsWithoutAUserNameNeverLogIn) {
    CKvSessionManager& manager = server.Manager();
    for (const uint32_t number : {0u, 12345u}) {
        try {
            manager.GetOrCreateSession(number, L"", L"", true);
            ADD_FAILURE() << "a session without user name";
        } catch (const CKvLocalizedException& e) {
            EXPECT_EQ(e.code(), 5);
            EXPECT_EQ(MessageOf(e), 1008);
        }
    }
    // Quiet: no warning for those.
    EXPECT_FALSE(server.LogHasMessage(1007));
    EXPECT_EQ(manager.GetSessionCount(), 0u);
}

TEST_F(SessionTest, EndingASessionTakesItOutOfTheTableAtOnce) {
    CKvSessionManager& manager = server.Manager();
    std::shared_ptr<CKvSession> session = LogInAdmin();
    ASSERT_TRUE(session);
    const uint32_t number = session->GetSessionNumber();
    EXPECT_FALSE(manager.EndSession(CIpAddress(), number ^ 1u));
    EXPECT_TRUE(manager.EndSession(CIpAddress(), number));
    EXPECT_EQ(manager.FindSession(number), nullptr);
    EXPECT_FALSE(manager.EndSession(CIpAddress(), number));
    // Held here, the object lives on until this last holder lets go; its
    // queue is closed by the ending thread.
    EXPECT_TRUE(WaitFor([&] { return server.LogHasMessage(1010); }, 10s));
    std::wstring address;
    EXPECT_FALSE(manager.IsUserLoggedIn(session->GetSessionId(), address));
}

TEST_F(SessionTest, FrontendWarningsAreHandedOutOnce) {
    CKvSessionManager& manager = server.Manager();
    manager.AddFrontendWarning(L"first");
    manager.AddFrontendWarnings({L"second", L"first"});
    EXPECT_EQ(manager.TakeFrontendWarnings(), (std::vector<std::wstring>{L"first", L"second"}));
    EXPECT_TRUE(manager.TakeFrontendWarnings().empty());
}

// ---- through the listeners ----------------------------------------------------

TEST(SessionOperations, GetFrontendWarningsAnswersEachWarningOnce) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    server.Manager().AddFrontendWarning(L"Der Knotenbaum wurde repariert.");
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK);
    std::vector<std::string> warnings;
    ASSERT_EQ(soap_call_GetFrontendWarnings(client.soap(), client.endpoint(), "", warnings), SOAP_OK);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Der Knotenbaum wurde repariert."}));
    warnings.clear();
    ASSERT_EQ(soap_call_GetFrontendWarnings(client.soap(), client.endpoint(), "", warnings), SOAP_OK);
    EXPECT_TRUE(warnings.empty());
}

TEST(SessionOperations, WhatTheNodeTreesLoadReportedIsAWarningOfTheFirstLogin) {
    ServerOptions options;
    options.dataFiles = {{"Nodes.xml", "<Nodes><Node ID=\"1\""}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    const std::vector<std::wstring> reported = server.Manager().GetNodeContainer()->GetStartupMessages();
    ASSERT_FALSE(reported.empty()) << "a broken node file gives a repaired load";
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK);
    std::vector<std::string> warnings;
    ASSERT_EQ(soap_call_GetFrontendWarnings(client.soap(), client.endpoint(), "", warnings), SOAP_OK);
    std::vector<std::string> expected;
    for (const std::wstring& text : reported) expected.push_back(WideToUtf8(text));
    EXPECT_EQ(warnings, expected);
    // Handed out once: the tree's list is empty now, and so is the next answer.
    EXPECT_TRUE(server.Manager().GetNodeContainer()->GetStartupMessages().empty());
    warnings.clear();
    ASSERT_EQ(soap_call_GetFrontendWarnings(client.soap(), client.endpoint(), "", warnings), SOAP_OK);
    EXPECT_TRUE(warnings.empty());
}

TEST(SessionOperations, OwnPasswordChangeNeedsTheOldPassword) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    server.AddAccount(L"carol", L"old-pw", L"BROWSE_NODES");
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login("carol", "old-pw"), SOAP_OK);
    unsigned int error = 99;
    std::string wrong = "not-old", next = "new-pw";
    EXPECT_NE(soap_call_SetCurrentUserPassword(client.soap(), client.endpoint(), "", wrong.data(), next.data(), error),
              SOAP_OK);
    EXPECT_TRUE(client.FaultHasMessage(38)) << client.FaultText();
    // The fault ended that session: log in again, then change it.
    ASSERT_EQ(client.Relogin(), SOAP_OK) << client.FaultText();
    std::string old = "old-pw";
    ASSERT_EQ(soap_call_SetCurrentUserPassword(client.soap(), client.endpoint(), "", old.data(), next.data(), error),
              SOAP_OK);
    EXPECT_EQ(error, 0u);
    unsigned int none = 0;
    ASSERT_EQ(soap_call_DeInitServer(client.soap(), client.endpoint(), "", none), SOAP_OK);
    ConsoleClient later(server.SyncPort());
    EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
    EXPECT_NE(later.Login("carol", "old-pw"), SOAP_OK);
    EXPECT_EQ(later.Login("carol", "new-pw"), SOAP_OK) << later.FaultText();
}

TEST(SessionOperations, ServerWideOperationsNeedTheRightAll) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    const uint32_t dave = server.AddAccount(L"dave", L"dave-pw", L"BROWSE_NODES,CREATE_GROUPS,INSERT_COMPUTERS");
    server.SetNodeRights(0, dave, L"BROWSE_NODES,CREATE_GROUPS,INSERT_COMPUTERS");
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login("dave", "dave-pw"), SOAP_OK);
    struct Case {
        const char* what;
        std::function<int(ConsoleClient&)> call;
    };
    const Case cases[] = {
        {"Test",
         [](ConsoleClient& c) {
             unsigned int e = 0;
             return soap_call_Test(c.soap(), c.endpoint(), "", 0, e);
         }},
        {"RestartServer",
         [](ConsoleClient& c) {
             struct empty out {};
             return soap_call_RestartServer(c.soap(), c.endpoint(), "", 7, &out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(client.Relogin(), SOAP_OK) << client.FaultText();
        EXPECT_NE(c.call(client), SOAP_OK);
        EXPECT_EQ(client.FaultCode(), -1);
        EXPECT_TRUE(client.FaultHasMessage(7371)) << client.FaultText();
    }
}

TEST(SessionOperations, SaveNodeDBWritesAChangedTree) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    ConsoleClient client(server.SyncPort());
    ASSERT_EQ(client.Login(kAdminName, server.AdminPassword()), SOAP_OK);
    const fs::path nodes = ConsoleTestServer::DataDir() / "Nodes.xml";
    struct empty out {};
    // A new tree holds its default rights unsaved: the first call writes it.
    ASSERT_EQ(soap_call_SaveNodeDB(client.soap(), client.endpoint(), "", &out), SOAP_OK) << client.FaultText();
    EXPECT_TRUE(fs::exists(nodes));
    std::error_code ec;
    fs::remove(nodes, ec);
    // Nothing changed since: nothing written.
    ASSERT_EQ(soap_call_SaveNodeDB(client.soap(), client.endpoint(), "", &out), SOAP_OK) << client.FaultText();
    EXPECT_FALSE(fs::exists(nodes));
    server.Manager().GetNodeContainer()->SetModified(true);
    ASSERT_EQ(soap_call_SaveNodeDB(client.soap(), client.endpoint(), "", &out), SOAP_OK) << client.FaultText();
    EXPECT_TRUE(fs::exists(nodes));
}

// A stop while consoles are busy: the listeners stop accepting, every
// connection is shut down and its dispatcher ended before the managers go.
TEST(SessionShutdown, StopEndsEveryConnectionBeforeTheManagersGo) {
    ConsoleTestServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    server.AddAccount(L"erin", L"erin-pw", L"BROWSE_NODES");
    ConsoleClient asyncOwner(server.SyncPort());
    ASSERT_EQ(asyncOwner.Login(kAdminName, server.AdminPassword()), SOAP_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    std::vector<std::thread> consoles;
    consoles.emplace_back([&] {
        ConsoleClient async(server.AsyncPort());
        struct empty out {};
        soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", asyncOwner.SessionId(), &out);
        while (!stop) {
            CBinaryRet result{};
            if (soap_call_GetAsyncReplyDime(async.soap(), async.endpoint(), "", result) != SOAP_OK) break;
            async.Clean();
        }
    });
    for (int i = 0; i < 4; ++i) {
        consoles.emplace_back([&, i] {
            ConsoleClient client(server.SyncPort());
            if (i == 0 && client.Login("erin", "erin-pw") != SOAP_OK) return;
            while (!stop) {
                std::string rights;
                // Unbound connections are refused (and reconnect); the bound
                // one is served: either way the server is busy.
                soap_call_GetUserPermissions(client.soap(), client.endpoint(), "", rights);
                ++served;
                client.Clean();
            }
        });
    }
    ASSERT_TRUE(WaitFor([&] { return served.load() > 50; }, 20s));
    CSoapInterface* soapInterface = server.Interface();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.Manager().Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    // No request is served any more, so nothing can reach what Shutdown
    // deletes.
    EXPECT_EQ(soapInterface->GetSyncListener()->GetSessionCount(), 0u);
    EXPECT_EQ(soapInterface->GetAsyncListener()->GetSessionCount(), 0u);
    EXPECT_FALSE(kvtest::LoopbackAccepts(server.SyncPort()));
    EXPECT_TRUE(server.LogHasMessage(1002));
    stop = true;
    for (std::thread& t : consoles) t.join();
    server.Stop();
}

}  // namespace

namespace {

TEST_F(SessionTest, TheInstallerListIsReadUpToTheFirstMissingKey) {
    shelltest::WriteFile(ConsoleTestServer::DataDir() / "talvosfiles.ini",
                         "[Agent]\nFile 0=agent.tar.gz\nFile 1=agent.sig\nFile 3=never read\n"
                         "[MacAgent]\nFile 1=no first key\n");
    EXPECT_EQ(ReadInstallerFileList(L"Agent"), (std::vector<std::wstring>{L"agent.tar.gz", L"agent.sig"}));
    EXPECT_TRUE(ReadInstallerFileList(L"MacAgent").empty());
    EXPECT_TRUE(ReadInstallerFileList(L"UnixAgent").empty());
}

}  // namespace
