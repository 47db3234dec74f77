// Logging in, re-attaching and logging off through the real listeners.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace consoletest;
using namespace std::chrono_literals;

// Runs a real server inside the test process and talks to it over loopback, checking how a session
// begins, changes connection and ends. Typed calls go through ConsoleClient; RawConnection sends
// hand-written envelopes where a test must see the fault text or the server closing the
// connection. A login or a re-attach binds a connection to a session, and later requests carry no
// session number, so the order of calls on one connection matters. Answers are checked against the
// server's own side as well, by its session count and its log. The tests after the fixture start
// servers with options of their own, for idle time-outs and TLS.
class LoginTest : public ::testing::Test {
protected:
    // The server member has already tried to start when it was constructed, so this only looks at
    // the outcome. A fatal failure in SetUp makes GoogleTest skip the test body, which spares
    // every test its own check.
    void SetUp() override { ASSERT_TRUE(server.ok()) << server.error(); }

    // Logs in on the raw connection; the session number, 0 on failure.
    uint32_t RawLogin(RawConnection& raw, const std::string& user, const std::string& password) {
        // The connection belongs to the caller and stays bound to the new session after the
        // return, so a test goes on posting on it.
        if (!raw.Post(Envelope(InitServer4Body(user, password)))) return 0;
        const std::string answer = raw.ReadResponse();
        // strtoul gives 0 for text that does not begin with a number, so an answer without a
        // usable session number also ends up as 0. Callers assert on a non-zero number before they
        // go on.
        return static_cast<uint32_t>(std::strtoul(ElementText(answer, "ulSessionID").c_str(), nullptr, 10));
    }
    std::string Admin() const { return kAdminName; }

    // GoogleTest builds a new fixture object for each test, so each starts with its own server and
    // no sessions. That is why the tests can compare session counts with fixed numbers. Clients
    // are locals of the test bodies and are gone before this member is destroyed.
    ConsoleTestServer server;
};

// Two users are logged in side by side, and their calls alternate, so an answer taken from the
// wrong session would show up as the other user's account or rights.
TEST_F(LoginTest, RightPasswordGivesASessionAndTheConnectionActsForIt) {
    server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES,PERMISSIONS");
    ConsoleClient admin(server.SyncPort());
    ConsoleClient alice(server.SyncPort());
    ASSERT_EQ(admin.Login(Admin(), server.AdminPassword()), SOAP_OK) << admin.FaultText();
    ASSERT_EQ(alice.Login("alice", "alice-pw"), SOAP_OK) << alice.FaultText();
    EXPECT_NE(admin.SessionId(), 0u);
    EXPECT_NE(alice.SessionId(), 0u);
    EXPECT_NE(admin.SessionId(), alice.SessionId());

    // Each connection acts for its own session: the answers are its user's.
    unsigned int account = 99;
    // The variable starts at 99, so the 0 expected next must have been written by the call and is
    // not a leftover.
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(admin.soap(), admin.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(account, 0u);
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(alice.soap(), alice.endpoint(), "", account), SOAP_OK);
    // Before this call the variable held the administrator's 0, so a non-zero value shows both
    // that the call wrote it and that the account is another one.
    EXPECT_NE(account, 0u);
    std::string rights;
    EXPECT_EQ(soap_call_GetUserPermissions(alice.soap(), alice.endpoint(), "", rights), SOAP_OK);
    // The rights come back as the same comma-separated text, in the same order, that AddAccount
    // was given.
    EXPECT_EQ(rights, "BROWSE_NODES,PERMISSIONS");
    EXPECT_EQ(soap_call_GetUserPermissions(admin.soap(), admin.endpoint(), "", rights), SOAP_OK);
    // The administrator's rights are reported as one word instead of a list.
    EXPECT_EQ(rights, "All");
    EXPECT_EQ(server.Manager().GetSessionCount(), 2u);
    EXPECT_TRUE(server.LogHasMessage(1005));
}

// The older login call must give a usable session number and bind its connection exactly as the
// newer one does, so the test repeats the account check after it.
TEST_F(LoginTest, InitServer3LogsInAsInitServer4) {
    ConsoleClient client(server.SyncPort());
    unsigned int id = 0;
    // Named copies keep both texts alive through the call, and data() on a non-const string gives
    // a writable character pointer.
    std::string user = Admin(), password = server.AdminPassword();
    ASSERT_EQ(soap_call_InitServer3(client.soap(), client.endpoint(), "", user.data(), password.data(), id), SOAP_OK)
        << client.FaultText();
    EXPECT_NE(id, 0u);
    unsigned int account = 99;
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(client.soap(), client.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(account, 0u);
}

// One user has at most one session. The refusal differs from a wrong password: the fault code is
// -1 with message 7097, where bad credentials give code 5 with 1008.
TEST_F(LoginTest, SecondLoginOfTheSameUserIsRefusedWith7097AndTheFirstKeepsRunning) {
    ConsoleClient first(server.SyncPort());
    ConsoleClient second(server.SyncPort());
    ASSERT_EQ(first.Login(Admin(), server.AdminPassword()), SOAP_OK);
    EXPECT_NE(second.Login(Admin(), server.AdminPassword()), SOAP_OK);
    EXPECT_EQ(second.FaultCode(), -1);
    EXPECT_TRUE(second.FaultHasMessage(7097)) << second.FaultText();
    // The message names the user and the address of the first session.
    EXPECT_NE(second.FaultText().find(Admin()), std::string::npos) << second.FaultText();
    EXPECT_NE(second.FaultText().find("127.0.0.1"), std::string::npos) << second.FaultText();

    unsigned int account = 99;
    // The refused attempt must not disturb the session it collided with, so the first connection
    // is used again and the count must still be 1.
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(first.soap(), first.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
}

// The check for an existing session and the creation of a new one must act as one step. If two
// logins could both pass the check before either was registered, the counter would exceed 1.
TEST_F(LoginTest, LoginsAtTheSameMomentGiveOneSession) {
    constexpr int kLogins = 6;
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogins; ++i) {
        // Each thread owns its client, and the client's connection closes when the lambda ends. A
        // session ends with its connection, so a winner that left early would make room for a
        // slower login and the count could reach 2 without any race in the server.
        threads.emplace_back([&] {
            ConsoleClient client(server.SyncPort());
            if (client.Login(kAdminName, server.AdminPassword()) == SOAP_OK) ++accepted;
            // Keep the connection until every login is through.
            std::this_thread::sleep_for(3s);
        });
    }
    // The lambdas use the counter and the server by reference, and destroying a thread that was
    // not joined ends the process, so all of them are joined before the result is read.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(accepted.load(), 1);
}

// One row of the table of bad credentials; the first field is used only to label a failure.
struct RefusedLogin {
    const char* what;
    std::string user;
    std::string password;
};

// Every kind of bad credential gets the same code and message, so the answer does not tell an
// unknown user from a wrong password.
TEST_F(LoginTest, RefusedLoginsFaultWithCode5AndTheConnectionCloses) {
    server.AddAccount(L"bob", L"bob-pw", L"BROWSE_NODES");
    // The password "bob-pw" is a real one, so two rows show that it opens nothing without its own
    // user name. The last row pairs a name in other case with a wrong password, so it must be
    // refused whichever way names are compared.
    const RefusedLogin cases[] = {
        {"wrong password", "bob", "not-bobs"},
        {"administrator, wrong password", kAdminName, "x"},
        {"unknown user", "nobody", "bob-pw"},
        {"empty user name and password", "", ""},
        {"empty user name with a valid password", "", "bob-pw"},
        {"user name in other case, wrong password", "BOB", "bob"},
    };
    for (const RefusedLogin& c : cases) {
        SCOPED_TRACE(c.what);
        // The server closes the connection after a refusal, so each row needs a new one.
        RawConnection raw(server.SyncPort());
        ASSERT_TRUE(raw.Post(Envelope(InitServer4Body(c.user, c.password))));
        const std::string answer = raw.ReadResponse();
        EXPECT_EQ(FaultCodeOf(answer), 5) << answer;
        EXPECT_NE(answer.find(";[1008]"), std::string::npos) << answer;
        EXPECT_TRUE(raw.ClosedByPeer()) << "the connection stays open after a refused login";
    }
    // None of the refusals may leave a session behind, not even the rows that name an existing
    // account.
    EXPECT_EQ(server.Manager().GetSessionCount(), 0u);
    EXPECT_TRUE(server.LogHasMessage(1007));
}

TEST_F(LoginTest, TheOldLoginsAreRefusedWith7745) {
    // Both requests carry the right administrator password, so the refusal can only come from the
    // operation itself. This is also why code -1 is expected here and not the 5 of bad
    // credentials.
    const std::string bodies[] = {
        "<InitServer><szUserName>Administrator</szUserName><szUserPassword>" + server.AdminPassword() +
            "</szUserPassword></InitServer>",
        "<InitServer2><szUserName>Administrator</szUserName><szUserPassword>" + server.AdminPassword() +
            "</szUserPassword></InitServer2>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        RawConnection raw(server.SyncPort());
        ASSERT_TRUE(raw.Post(Envelope(body)));
        const std::string answer = raw.ReadResponse();
        EXPECT_EQ(FaultCodeOf(answer), -1) << answer;
        EXPECT_NE(answer.find(";[7745]"), std::string::npos) << answer;
    }
    EXPECT_EQ(server.Manager().GetSessionCount(), 0u);
}

TEST_F(LoginTest, ConsoleOperationsOnAConnectionWithoutLoginFaultWithCode5) {
    // A session exists, but these connections never logged in or re-attached.
    ConsoleClient admin(server.SyncPort());
    ASSERT_EQ(admin.Login(Admin(), server.AdminPassword()), SOAP_OK);
    // The last body names a session number one above the only session there is, so a re-attach to
    // a number that does not exist is refused like any other call without a login.
    const std::string bodies[] = {
        "<GetCurrentUserAccountID/>",
        "<GetUserPermissions/>",
        "<Test><ulValue>0</ulValue></Test>",
        "<SaveNodeDB/>",
        "<RestartServer><iEntityID>0</iEntityID></RestartServer>",
        "<GetServerVersionInfo/>",
        "<ReInitServer/>",
        "<ReInitServer2><ulSessionID>" + std::to_string(admin.SessionId() + 1) + "</ulSessionID></ReInitServer2>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        // A new connection for each body keeps one request's outcome from influencing the next.
        RawConnection raw(server.SyncPort());
        ASSERT_TRUE(raw.Post(Envelope(body)));
        const std::string answer = raw.ReadResponse();
        EXPECT_EQ(FaultCodeOf(answer), 5) << answer;
        EXPECT_NE(answer.find(";[1008]"), std::string::npos) << answer;
    }
    EXPECT_TRUE(server.LogHasMessage(1007));
    // The operations with an error field say 5 in it instead.
    RawConnection raw(server.SyncPort());
    // This answer has a field for the error code, so the refusal arrives as an ordinary response
    // and is read from that field, not from a fault.
    ASSERT_TRUE(raw.Post(Envelope("<DeInitServer/>")));
    EXPECT_EQ(ElementText(raw.ReadResponse(), "ulErrorCode"), "5");
    // The administrator's session must outlive all these refusals; in particular the unbound
    // log-off just above must not have ended it.
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
}

TEST_F(LoginTest, ReattachOnANewConnectionActsForTheSameSession) {
    ConsoleClient first(server.SyncPort());
    ASSERT_EQ(first.Login(Admin(), server.AdminPassword()), SOAP_OK);
    // The first connection stays open meanwhile, so two connections are bound to one session at
    // the same time.
    ConsoleClient second(server.SyncPort());
    ASSERT_EQ(second.Reattach(first.SessionId()), SOAP_OK) << second.FaultText();
    unsigned int account = 99;
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(second.soap(), second.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(account, 0u);
    // Re-attaching adds a connection to the session and creates no second one, so the count stays
    // at 1.
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);

    ConsoleClient stranger(server.SyncPort());
    // An exclusive-or with a non-zero constant always changes the value, so this number can never
    // be the existing session's.
    EXPECT_NE(stranger.Reattach(first.SessionId() ^ 0x5a5a5a5au), SOAP_OK);
    EXPECT_EQ(stranger.FaultCode(), 5);
}

// Knowing the session number is not enough: the re-attach must also come from the address the
// session was opened from. The rule is checked on both ports.
TEST_F(LoginTest, ReattachFromAnotherAddressIsRefused) {
    ConsoleClient owner(server.SyncPort());
    ASSERT_EQ(owner.Login(Admin(), server.AdminPassword()), SOAP_OK);
    const std::string id = std::to_string(owner.SessionId());
    RawConnection other(server.SyncPort(), "127.0.0.2");
    if (!other.connected()) GTEST_SKIP() << "127.0.0.2 cannot be used as a source address here";
    ASSERT_TRUE(other.Post(Envelope("<ReInitServer2><ulSessionID>" + id + "</ulSessionID></ReInitServer2>")));
    const std::string answer = other.ReadResponse();
    EXPECT_EQ(FaultCodeOf(answer), 5) << answer;

    // The asynchronous channel from there gets nothing either.
    RawConnection async(server.AsyncPort(), "127.0.0.2");
    ASSERT_TRUE(async.Post(Envelope("<InitAsyncServer><ulSessionID>" + id + "</ulSessionID></InitAsyncServer>")));
    // The opening call on the asynchronous port answers 200 OK even for a session it will not
    // serve. The refusal only becomes visible in the reply to the next fetch, as error 5.
    EXPECT_NE(async.ReadResponse().find("200 OK"), std::string::npos);
    ASSERT_TRUE(async.Post(Envelope("<GetAsyncReplyDime/>")));
    EXPECT_NE(async.ReadResponse().find("<mulError>5</mulError>"), std::string::npos);

    // The owner's session is untouched.
    unsigned int account = 99;
    // The owner is still on its first connection, so this also shows that the refused attempts did
    // not unbind it.
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(owner.soap(), owner.endpoint(), "", account), SOAP_OK);
}

// Logging off must do three things: answer with code 0, close the connection and remove the
// session, so that its number is worthless afterwards and the user is free again.
TEST_F(LoginTest, DeInitServerEndsTheSessionAndClosesTheConnection) {
    RawConnection raw(server.SyncPort());
    const uint32_t id = RawLogin(raw, Admin(), server.AdminPassword());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(raw.Post(Envelope("<DeInitServer/>")));
    EXPECT_EQ(ElementText(raw.ReadResponse(), "ulErrorCode"), "0");
    EXPECT_TRUE(raw.ClosedByPeer());
    // The client can see the close before the server has removed the session, so the count is
    // polled for up to 10 s and not read once.
    EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));

    ConsoleClient later(server.SyncPort());
    EXPECT_NE(later.Reattach(id), SOAP_OK);
    EXPECT_EQ(later.FaultCode(), 5);
    EXPECT_TRUE(server.LogHasMessage(1011));
    // The same user may log in again.
    EXPECT_EQ(later.Login(Admin(), server.AdminPassword()), SOAP_OK) << later.FaultText();
}

// This is the one way shown here to close a connection without ending its session; a plain close
// ends it. A console can therefore drop its connection and come back later with the number.
TEST_F(LoginTest, TerminateSyncConnectionClosesOnlyTheConnection) {
    RawConnection raw(server.SyncPort());
    const uint32_t id = RawLogin(raw, Admin(), server.AdminPassword());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(raw.Post(Envelope("<TerminateSyncConnection/>")));
    EXPECT_NE(raw.ReadResponse().find("200 OK"), std::string::npos);
    EXPECT_TRUE(raw.ClosedByPeer());
    ConsoleClient again(server.SyncPort());
    // The number from the login still works although no connection was bound to the session in
    // between.
    EXPECT_EQ(again.Reattach(id), SOAP_OK) << again.FaultText();
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
}

TEST_F(LoginTest, AnUnknownElementFaultsWith13AndTheSessionSurvives) {
    RawConnection raw(server.SyncPort());
    const uint32_t id = RawLogin(raw, Admin(), server.AdminPassword());
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(raw.Post(Envelope("<NoSuchOperation><x>1</x></NoSuchOperation>")));
    const std::string answer = raw.ReadResponse();
    EXPECT_NE(answer.find("SOAP-ENV:Fault"), std::string::npos) << answer;
    EXPECT_NE(answer.find("NoSuchOperation"), std::string::npos) << answer;
    // That something does not happen cannot be waited for, so the server gets 300 ms in which a
    // wrongly ended session would disappear from the count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
    ConsoleClient again(server.SyncPort());
    EXPECT_EQ(again.Reattach(id), SOAP_OK) << again.FaultText();
    EXPECT_FALSE(server.LogHasMessage(7641));
}

// Separates two events that are easily confused: a fault answer leaves connection and session in
// service, while the close of the connection afterwards ends the session.
TEST_F(LoginTest, AFaultAnswerKeepsTheSessionWhichEndsWhenItsConnectionCloses) {
    struct Case {
        const char* what;
        std::string request;
        const char* answer;
    };
    // The rows stand for three sources of a fault: a name the server does not know, a known
    // operation it does not offer, and an operation that ran and failed. The last field is text
    // the fault must contain.
    const Case cases[] = {
        {"an unknown operation", "<NoSuchOperation><x>1</x></NoSuchOperation>", "NoSuchOperation"},
        {"an operation the server does not serve", "<Agent:ping/>", "<errorcode>12</errorcode>"},
        {"an operation that answers with a fault of its own",
         "<GetCheckSoftwareFile><ulSoftwareID>99</ulSoftwareID><iWhichFile>1</iWhichFile><cExistingHash></cExistingHash>"
         "</GetCheckSoftwareFile>",
         "[7564]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The connection lives only in this inner block. Leaving the block closes it, and that
            // close is the event the checks after the block wait for.
            RawConnection raw(server.SyncPort());
            const uint32_t id = RawLogin(raw, Admin(), server.AdminPassword());
            ASSERT_NE(id, 0u);
            ASSERT_TRUE(raw.Post(Envelope(c.request)));
            const std::string answer = raw.ReadResponse();
            EXPECT_NE(answer.find("SOAP-ENV:Fault"), std::string::npos) << answer;
            EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
            // The next request on the same connection is served in the session.
            ASSERT_TRUE(raw.Post(Envelope("<GetCurrentUserAccountID/>")));
            // Account 0 is the administrator's, so the request after the fault was answered for
            // the session of this login.
            EXPECT_EQ(ElementText(raw.ReadResponse(), "iAccountID"), "0");
            EXPECT_EQ(server.Manager().GetSessionCount(), 1u);
        }
        // The connection closed: its session ends, and the user logs in again.
        EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
        EXPECT_TRUE(server.LogHasMessage(5015));
        // The login would be refused with 7097 if the closed connection's session were still
        // registered.
        ConsoleClient again(server.SyncPort());
        EXPECT_EQ(again.Login(Admin(), server.AdminPassword()), SOAP_OK) << again.FaultText();
    }
}

// A request the server cannot read as the operation it names never reached
// the operation: it is answered with its fault, and the connection closes and
// ends its session, as a broken connection does.
TEST_F(LoginTest, AnUnreadableRequestOnABoundConnectionEndsTheSession) {
    struct Case {
        const char* what;
        std::string request;
    };
    // The first value is no number at all. The second consists of digits only but is far above
    // 4294967295, the largest unsigned 32-bit value, so a reader that silently cut it down would
    // let it pass.
    const Case cases[] = {
        {"a value that does not parse", "<GetNodeInfo><ulID>root</ulID></GetNodeInfo>"},
        {"a value out of its type's range", "<GetNodeInfo><ulID>99999999999999</ulID></GetNodeInfo>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection raw(server.SyncPort());
        const uint32_t id = RawLogin(raw, Admin(), server.AdminPassword());
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(raw.Post(Envelope(c.request)));
        const std::string answer = raw.ReadResponse();
        EXPECT_NE(answer.find("SOAP-ENV:Fault"), std::string::npos) << answer;
        // Here the server closes from its side, unlike the faults of the test before, where the
        // same connection served another request.
        EXPECT_TRUE(raw.ClosedByPeer());
        EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
        EXPECT_TRUE(server.LogHasMessage(5015));
        ConsoleClient again(server.SyncPort());
        EXPECT_NE(again.Reattach(id), SOAP_OK) << "the session outlived an unreadable request";
        EXPECT_EQ(again.Login(Admin(), server.AdminPassword()), SOAP_OK) << again.FaultText();
        // The next round logs in as the same user, who may hold only one session. Without waiting
        // for this one to go, that login could be refused.
        again.Disconnect();
        EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
    }
}

}  // namespace

namespace {

using namespace consoletest;

// A logged-in console may wait between its requests as long as it likes; a
// connection that never logged in gets the request time-out (here 1 s) to
// send a request, and the time runs from the first byte of each request.
TEST(LoginIdle, ALoggedInConnectionMayWaitBetweenRequestsAndOthersMayNot) {
    // The options must be complete before the server is constructed, because it starts with them
    // in its constructor.
    ServerOptions options;
    options.config = {{L"communication", L"request_timeout", L"1"}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();

    RawConnection console(server.SyncPort());
    RawConnection stranger(server.SyncPort());
    // The console logs in at once, while the other connection stays silent, so both are idle from
    // here on and differ only in the login.
    ASSERT_TRUE(console.Post(Envelope(InitServer4Body(kAdminName, server.AdminPassword()))));
    EXPECT_FALSE(ElementText(console.ReadResponse(), "ulSessionID").empty());
    // The limit is 1 s; the wait allows up to 20 s so that a slow machine does not fail the test.
    EXPECT_TRUE(stranger.ClosedByPeer(20s));
    // Watching for 2.5 s covers the 1 s limit more than twice, so a time-out wrongly applied to
    // the logged-in connection would be noticed.
    EXPECT_FALSE(console.ClosedByPeer(2500ms));
    ASSERT_TRUE(console.Post(Envelope("<GetCurrentUserAccountID/>")));
    EXPECT_EQ(ElementText(console.ReadResponse(), "iAccountID"), "0");

    // A request begun and not finished ends the connection, and the session
    // with it.
    ASSERT_TRUE(console.SendBytes("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 500\r\n\r\n<SOAP-ENV:"));
    EXPECT_TRUE(console.ClosedByPeer(20s));
    EXPECT_TRUE(WaitFor([&] { return server.Manager().GetSessionCount() == 0; }, 10s));
}

// With use_ssl the listeners speak TLS with the key and certificate of the
// data directory's "ssl" folder; a console that verifies them logs in.
TEST(LoginTls, AClientThatVerifiesTheServersCertificateLogsIn) {
    // The folder is removed with this object, so it is declared first and outlives the server and
    // the clients that use its files.
    shelltest::TempDir keys;
    fs::path serverPem, certificate;
    if (!MakeSelfSignedCertificate(keys.path(), "", serverPem, certificate))
        GTEST_SKIP() << "the openssl command could not make a certificate";
    ServerOptions options;
    options.config = {{L"soap", L"use_ssl", L"true"}, {L"soap", L"ssl_key_file", L"server.pem"}};
    // The key file is copied below the data directory and named without a path in the setting,
    // which tests the lookup in the "ssl" folder.
    options.dataFiles = {{"ssl/server.pem", shelltest::ReadFile(serverPem)}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();

    // The client trusts exactly the certificate made above, so the login succeeds only if the
    // server presents that one.
    ConsoleClient tls(server.SyncPort(), ClientTls{true, certificate.string()});
    ASSERT_EQ(tls.Login(kAdminName, server.AdminPassword()), SOAP_OK) << tls.FaultText();
    EXPECT_NE(tls.SessionId(), 0u);
    unsigned int account = 99;
    EXPECT_EQ(soap_call_GetCurrentUserAccountID(tls.soap(), tls.endpoint(), "", account), SOAP_OK);
    EXPECT_EQ(account, 0u);

    // The asynchronous port speaks TLS too.
    ConsoleClient async(server.AsyncPort(), ClientTls{true, certificate.string()});
    struct empty out {};
    // The number was given out on the synchronous port and is accepted on the asynchronous one:
    // both ports share the sessions.
    EXPECT_EQ(soap_call_InitAsyncServer(async.soap(), async.endpoint(), "", tls.SessionId(), &out), SOAP_OK)
        << async.FaultText();

    // Plain HTTP gets no answer, and a client that trusts another
    // certificate does not get through the handshake.
    RawConnection plain(server.SyncPort());
    // Posting only writes bytes to the socket, so it succeeds even though the server expects a TLS
    // handshake. Whether the server answered shows in the read, which is limited to 5 s.
    ASSERT_TRUE(plain.Post(Envelope("<GetCurrentUserAccountID/>")));
    EXPECT_EQ(plain.ReadResponse(5s).find("<iAccountID>"), std::string::npos);
    shelltest::TempDir otherKeys;
    fs::path otherPem, otherCertificate;
    // Asserted and not skipped, since the same command has already made a certificate earlier in
    // this test.
    ASSERT_TRUE(MakeSelfSignedCertificate(otherKeys.path(), "", otherPem, otherCertificate));
    ConsoleClient mistrusting(server.SyncPort(), ClientTls{true, otherCertificate.string()});
    // The password is the right one, so only the certificate check can stop this login.
    EXPECT_NE(mistrusting.Login(kAdminName, server.AdminPassword()), SOAP_OK);
}

}  // namespace

namespace {

// An absolute ssl_key_file is used as it stands (not joined below data/ssl).
TEST(LoginTls, AnAbsoluteKeyFileIsUsedAsItStands) {
    // Nothing is copied into the data directory here, so the server can find the key only through
    // its absolute path. The folder must exist as long as the server does, and being declared
    // first it is destroyed last.
    shelltest::TempDir keys;
    fs::path serverPem, certificate;
    if (!MakeSelfSignedCertificate(keys.path(), "", serverPem, certificate))
        GTEST_SKIP() << "the openssl command could not make a certificate";
    ServerOptions options;
    options.config = {{L"soap", L"use_ssl", L"true"}, {L"soap", L"ssl_key_file", Utf8ToWide(serverPem.string())}};
    ConsoleTestServer server(options);
    ASSERT_TRUE(server.ok()) << server.error();
    ConsoleClient tls(server.SyncPort(), ClientTls{true, certificate.string()});
    EXPECT_EQ(tls.Login(kAdminName, server.AdminPassword()), SOAP_OK) << tls.FaultText();
}

}  // namespace
