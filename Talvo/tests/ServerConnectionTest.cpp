// The console against the real server over TLS: login and its refusals,
// the server's certificate check, the root's children by rights, wrappers,
// surviving a fault answer, log-off, and the changes the server posts.

#include "CNetworkRootNode.h"
#include "CRootGroupNode.h"
#include "CUserManagementNode.h"
#include "ConsoleHarness.h"
#include "corlibw/CKvLogger.h"
#include "TalvosFixture.h"

#include "DataTypes/CNodeInfoTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

const std::wstring kAdminPassword = L"console-test-secret";

// The server is obtained by reference and not owned by the test, while its console settings are
// files that tests overwrite. They are therefore written afresh both before and after each test.
struct ServerConnectionTest : ::testing::Test {
    void SetUp() override {
        LoadTestCatalogue();
        ASSERT_TRUE(server.ok()) << server.error();
        server.WriteConsoleSettings();
    }
    void TearDown() override { server.WriteConsoleSettings(); }
    // A logged-in administrator console for set-up work.
    TalvosFixture& server = TalvosFixture::Get();
};

// Goes on one character after each hit, so overlapping hits count: "aa" is found twice in "aaa".
size_t CountOf(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Covers the whole way in: the session, the asynchronous channel, the children in their order, and
// the same names in the result pane.
TEST_F(ServerConnectionTest, TheAdministratorLogsInOverTlsAndSeesAllSevenChildren) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK)
        << (console.services.boxes.empty() ? L"" : console.services.boxes.front().text).c_str();
    CServerConnection* connection = console.root().GetServerConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_NE(connection->GetSessionId(), 0u);
    ASSERT_NE(console.root().GetAsyncConnection(), nullptr);
    // The channel comes up after Connect() has returned, and needs the loop to be pumped for it.
    EXPECT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));

    CConfigTree info;
    // Node 0 is the root group. Its name is the server's, so it is asked for here and not written
    // into the expected list.
    ASSERT_TRUE(connection->GetNodeInfo(0, info));
    CNodeInfoTree reader(&info);
    ASSERT_TRUE(reader.First());
    const std::wstring rootGroupName = reader.GetName();
    EXPECT_FALSE(rootGroupName.empty());
    // The order matters: the six fixed captions come first and the root group last. ChildNames()
    // is compared as a whole, so a missing, extra or moved child fails.
    const std::vector<std::wstring> expected = {FormatText(7172), FormatText(7174), FormatText(7173), FormatText(7224),
                                                FormatText(7342), FormatText(7175), rootGroupName};
    EXPECT_EQ(console.ChildNames(), expected);
    EXPECT_TRUE(console.services.boxes.empty());
    // Selected, the root lists them in its result pane.
    ASSERT_EQ(console.host.View(0).SelectScope(console.host.Root()), S_OK);
    ASSERT_EQ(console.host.View(0).Results().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(console.host.View(0).ResultText(i, 0), expected[i]);
    // Starts at 99 because the expected answer is 0; a call that wrote nothing would otherwise
    // pass.
    uint32_t account = 99;
    EXPECT_TRUE(connection->GetCurrentUserAccountID(account));
    EXPECT_EQ(account, 0u);
}

// A refused login must show one box with the server's own words, write them to the log, and leave
// neither a connection nor children behind.
TEST_F(ServerConnectionTest, AWrongPasswordShowsTheServersTextInOneBox) {
    CTestTempDir logDir;
    CKvLogger logger;
    logger.initlog(logDir.WPath("console.log"), CKvLoggerConfiguration(KvLogInfo));
    // Set before the console is made, so that its whole login is logged to the file.
    CKvLogger::setInstance(&logger);
    TestConsole console;
    EXPECT_NE(console.Connect(L"Administrator", L"wrong"), S_OK);
    // The logger is a local, so it is taken out of use before it goes, and before its file is
    // read.
    CKvLogger::setInstance(nullptr);
    const std::string log = kvtest::ReadTextFile((logDir / "console.log").string());
    // Logged once, at info.
    const size_t at = log.find("No session was found for the request, or the login failed.");
    ASSERT_NE(at, std::string::npos) << log;
    // Finds the start of the line that holds the text: just after the newline before it, or 0 if
    // it is the first line. The level must stand between there and the text, so the level of
    // another line cannot satisfy the check.
    const size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    EXPECT_NE(log.substr(lineStart, at - lineStart).find("] info "), std::string::npos) << log;
    ASSERT_EQ(console.services.boxes.size(), 1u);
    EXPECT_EQ(console.services.boxes[0].caption, FormatText(7017));
    EXPECT_EQ(console.services.boxes[0].text, L"No session was found for the request, or the login failed.");
    // A refused login leaves no half-open connection that later calls could use.
    EXPECT_EQ(console.root().GetServerConnection(), nullptr);
    EXPECT_TRUE(console.ChildNames().empty());
}

// Three refusals and one success: a foreign authority, a missing authority file, a host name the
// certificate does not carry, and at last the check switched off. Each uses a new console after
// the settings were written.
TEST_F(ServerConnectionTest, AServerCertificateOfAnotherAuthorityIsRefusedBeforeTheLogin) {
    // Placed in the console's data directory, because the settings below name the file without a
    // path.
    std::filesystem::copy_file(server.OtherCertificate(), server.ConsoleDataDir() / "other.pem",
                               std::filesystem::copy_options::overwrite_existing);
    // The log may already mention the administrator from earlier logins, so occurrences are
    // compared with this state and not with zero.
    const std::string before = server.ServerLog();
    server.WriteConsoleSettings("SSLCAFile=other.pem\n");
    {
        TestConsole console;
        EXPECT_NE(console.Connect(L"Administrator", kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(L"other.pem"), std::wstring::npos);
    }
    // An unchanged count means the refusal came before the login name was sent, so the password
    // did not go to an unverified server either.
    EXPECT_EQ(CountOf(server.ServerLog(), "Administrator"), CountOf(before, "Administrator"))
        << "the login reached the server";
    // A missing CA file refuses the login too.
    server.WriteConsoleSettings("SSLCAFile=none.pem\n");
    {
        TestConsole console;
        EXPECT_NE(console.Connect(L"Administrator", kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(L"none.pem"), std::wstring::npos);
    }
    // The server's certificate names 127.0.0.1, not localhost: the name
    // check (on unless the file says otherwise) refuses it.
    server.WriteConsoleSettings();
    {
        TestConsole console;
        console.services.serverName = L"localhost";
        EXPECT_NE(console.Connect(L"Administrator", kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        // Searching backwards from position 0 can match only at the beginning, so this asks
        // whether the box starts with the first 20 characters of the text. Only the beginning is
        // compared because the inserted values follow it.
        EXPECT_EQ(console.services.boxes[0].text.rfind(FormatText(7902, {L"", L""}).substr(0, 20), 0), 0u)
            << WideToUtf8(console.services.boxes[0].text);
    }
    EXPECT_EQ(CountOf(server.ServerLog(), "Administrator"), CountOf(before, "Administrator"))
        << "the login reached the server";
    // Opting out of the check connects.
    server.WriteConsoleSettings("SSLCAFile=other.pem\nSSLUseServerAuth=False\n");
    TestConsole console;
    EXPECT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
}

// Each refusal must come as exactly one box that names its cause: the line break, the setting's
// key, or the address that was tried.
TEST_F(ServerConnectionTest, BadSettingsAndNamesAreRefusedWithoutAConnection) {
    struct Case {
        const char* extra;
        std::wstring server;
        std::wstring login;
        const wchar_t* mentioned;
    };
    const Case cases[] = {
        {"", L"127.0.0.1\nevil", L"Administrator", L"line break"},
        {"", L"127.0.0.1", L"Admin\nistrator", L"line break"},
    };
    for (const Case& c : cases) {
        TestConsole console;
        console.services.serverName = c.server;
        EXPECT_NE(console.Connect(c.login, kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(c.mentioned), std::wstring::npos);
    }
    {
        // A port out of range is named by its key (ports set after loading).
        server.WriteConsoleSettings();
        TestConsole console;
        // 70000 lies above 65535, the highest TCP port. The other port stays valid, so the box has
        // to pick out the right key.
        console.root().Settings().SetAsyncPort(70000);
        EXPECT_NE(console.Connect(L"Administrator", kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        EXPECT_NE(console.services.boxes[0].text.find(L"AsyncPort"), std::wstring::npos);
    }
    {
        // Nothing listens: one box naming server and port.
        server.WriteConsoleSettings();
        TestConsole console;
        console.root().Settings().SetSyncPort(1);
        EXPECT_NE(console.Connect(L"Administrator", kAdminPassword), S_OK);
        ASSERT_EQ(console.services.boxes.size(), 1u);
        // The address and the port are looked for together, so a box that names only the server
        // would fail.
        EXPECT_NE(console.services.boxes[0].text.find(L"127.0.0.1:1"), std::wstring::npos)
            << WideToUtf8(console.services.boxes[0].text);
    }
}

// An administrator first creates an account with two rights. That account then logs in twice, and
// the second time gets a fault answer in the middle of its session.
TEST_F(ServerConnectionTest, ChildrenFollowTheUsersRightsAndTheSessionSurvivesAFaultAnswer) {
    uint32_t watcherId = 0;
    {
        TestConsole admin;
        ASSERT_EQ(admin.Connect(L"Administrator", kAdminPassword), S_OK);
        UserAccountRecord account;
        account.name = L"watcher";
        account.permissions.FromString(L"BROWSE_NETWORK,SHOW_EVENTS");
        ASSERT_TRUE(admin.root().GetServerConnection()->AddUserAccount(account, L"watch-secret"));
        std::vector<UserAccountRecord> accounts;
        ASSERT_TRUE(admin.root().GetServerConnection()->GetUserAccounts(accounts));
        // The new account's id is not returned when it is added, so it is looked up by name in the
        // list.
        for (const auto& a : accounts)
            if (a.name == L"watcher") watcherId = a.accountId;
        // 0 is the administrator's id, so it also serves as the sign that the name was not found.
        ASSERT_NE(watcherId, 0u);
    }
    for (int round = 0; round < 2; ++round) {
        // The second round logs in at once after the first one's log-off.
        TestConsole console;
        ASSERT_EQ(console.Connect(L"watcher", L"watch-secret"), S_OK) << "round " << round;
        const std::vector<std::wstring> names = console.ChildNames();
        // Four children against the administrator's seven: three fixed captions, compared below,
        // and one more after them.
        ASSERT_EQ(names.size(), 4u);
        EXPECT_EQ(names[0], FormatText(7174));
        EXPECT_EQ(names[1], FormatText(7173));
        EXPECT_EQ(names[2], FormatText(7175));
        ASSERT_NE(console.root().GetNetworkRootNode(), nullptr);
        CServerConnection& connection = *console.root().GetServerConnection();
        // The first round only logs in and off again. Leaving the iteration destroys the console,
        // and the next round's login follows directly.
        if (round == 0) continue;

        // A fault answer (a node the tree does not have): reported once; the
        // session goes on.
        const uint32_t session = connection.GetSessionId();
        CConfigTree info;
        EXPECT_FALSE(connection.GetNodeInfo(4711, info));
        ASSERT_EQ(console.services.boxes.size(), 1u) << WideToUtf8(connection.LastError());
        EXPECT_FALSE(console.services.boxes[0].text.empty());
        uint32_t id = 0;
        // A further call on the same connection has to work and still know the user, which proves
        // more than an unchanged id alone.
        ASSERT_TRUE(connection.GetCurrentUserAccountID(id)) << WideToUtf8(connection.LastError());
        EXPECT_EQ(id, watcherId);
        EXPECT_EQ(connection.GetSessionId(), session);
    }
}

// A node of the test registered for a group, recording what reached it.
class GroupProbe : public CIDNode {
public:
    GroupProbe(uint32_t id, int32_t parent) : CIDNode(id, false), parent(parent) {}
    bool SetNodeName(const std::wstring& name) override {
        names.push_back(name);
        return true;
    }
    bool OnNodeRemoved(const CAsyncChangeRecord&) override {
        ++removed;
        return true;
    }
    // Lets two probes share a node id and yet differ in their parent, which decides whether a
    // removal is meant for them.
    int32_t GetParentGroupId() const override { return parent; }
    int32_t parent;
    std::vector<std::wstring> names;
    int removed = 0;
};

// Each change is made over the synchronous connection and is then awaited on the asynchronous
// channel. Pumping between the two is needed, since the nodes are told on this thread.
TEST_F(ServerConnectionTest, TheServersChangesReachTheNodes) {
    TestConsole console;
    ASSERT_EQ(console.Connect(L"Administrator", kAdminPassword), S_OK);
    CServerConnection& connection = *console.root().GetServerConnection();
    CRootGroupNode* rootGroup = console.root().GetRootGroupNode();
    ASSERT_NE(rootGroup, nullptr);
    // The changes are made only after the channel is up, so that the server has somewhere to post
    // them.
    ASSERT_TRUE(console.services.PumpUntil([&] { return console.root().GetAsyncConnection()->IsInitialised(); }));

    uint32_t berlin = 0;
    ASSERT_TRUE(connection.InsertGroupNode(0, L"Berlin", berlin)) << WideToUtf8(connection.LastError());
    EXPECT_TRUE(console.services.PumpUntil([&] { return rootGroup->InsertedCount() >= 1; }));

    // Both probes carry the new node's id, but one claims parent 0, where the node really is, and
    // the other claims parent 5. Only the first may be removed.
    GroupProbe underRoot(berlin, 0), elsewhere(berlin, 5);
    console.root().GetClientManager().Add(berlin, &underRoot, false);
    console.root().GetClientManager().Add(berlin, &elsewhere, false);
    ASSERT_TRUE(connection.RenameNode(berlin, L"Paris"));
    EXPECT_TRUE(console.services.PumpUntil([&] { return !underRoot.names.empty(); }));
    EXPECT_EQ(underRoot.names, std::vector<std::wstring>{L"Paris"});
    // Asked over the synchronous connection, so the new name is confirmed by the server itself and
    // not only by the posted change.
    std::wstring name;
    ASSERT_TRUE(connection.GetNodeName(berlin, name));
    EXPECT_EQ(name, L"Paris");
    std::vector<uint32_t> path;
    ASSERT_TRUE(connection.GetNodePath(berlin, path));
    // From the node up to the root.
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path.front(), berlin);
    EXPECT_EQ(path.back(), 0u);

    ASSERT_TRUE(connection.DeleteNode(berlin));
    EXPECT_TRUE(console.services.PumpUntil([&] { return underRoot.removed > 0; }));
    // Checked once the matching probe has received the removal, so the same change has already
    // been dealt out.
    EXPECT_EQ(elsewhere.removed, 0) << "a node of another parent group was removed";
    // The probes are locals declared after the console and go before it, so they have to be signed
    // off or the client manager would be left with pointers to them.
    console.root().GetClientManager().Remove(&underRoot);
    console.root().GetClientManager().Remove(&elsewhere);

    UserAccountRecord account;
    account.name = L"reporter";
    ASSERT_TRUE(connection.AddUserAccount(account, L"report-secret"));
    CUserManagementNode* users = console.root().GetUserManagementNode();
    ASSERT_NE(users, nullptr);
    // The first part of each received entry is the kind of change, and 15 must be among them.
    // Other changes may arrive too, so the list is searched and not compared.
    EXPECT_TRUE(console.services.PumpUntil([&] {
        const auto& changes = users->ReceivedChanges();
        return std::any_of(changes.begin(), changes.end(), [](const auto& c) { return c.first == 15; });
    }));
    EXPECT_TRUE(console.services.boxes.empty());
}

}  // namespace
