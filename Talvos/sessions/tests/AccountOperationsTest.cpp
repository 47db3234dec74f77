// The console operations on accounts and per-node rights, through the real
// SOAP port of an in-process server with the generated client.

#include "sessions/tests/ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "nodes/CNodeContainer.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using consoletest::ConsoleClient;
using consoletest::ConsoleTestServer;

constexpr unsigned int kAllUsers = 0xFFFFFFFF;

CSoapUserAccount WireAccount(const std::string& name, const std::string& rights, bool disabled = false) {
    CSoapUserAccount account;
    account.muiAccountID = 0;
    account.mcName = name;
    account.mcRealName = "Real " + name;
    account.mcDescription = "";
    account.mcEmail = name + "@example.org";
    account.mulLastLogin = 0xFFFFFFFF;
    account.mbDisabled = disabled;
    account.mcUserPermissions = rights;
    account.meStatus = 0;
    return account;
}

// The accounts of the server by user id.
std::map<unsigned int, CSoapUserAccount> Accounts(ConsoleClient& client) {
    CSoapUserAccountListResponse result;
    std::map<unsigned int, CSoapUserAccount> accounts;
    if (soap_call_GetUserAccounts(client.soap(), client.endpoint(), "", result) != SOAP_OK || !result.return_.list)
        return accounts;
    for (const CSoapUserAccount& account : *result.return_.list) accounts[account.muiAccountID] = account;
    client.Clean();
    return accounts;
}

struct NodeTable {
    std::map<unsigned int, std::string> entries;
    bool inherited = false;
    int status = -1;
};

NodeTable GetTable(ConsoleClient& client, unsigned int nodeId) {
    CSoapNodeUserPermissionListResponse result;
    NodeTable table;
    table.status = soap_call_GetNodeUserPermissions(client.soap(), client.endpoint(), "", nodeId, result);
    if (table.status == SOAP_OK) {
        if (result.return_.list)
            for (const CSoapNodeUserPermission& entry : *result.return_.list)
                table.entries[entry.muiAccountID] = entry.mcNodeUserPermissions;
        table.inherited = result.return_.bIsInherited;
        client.Clean();  // a fault stays for the caller to read
    }
    return table;
}

int SetTable(ConsoleClient& client, unsigned int nodeId, const std::vector<std::pair<unsigned int, std::string>>& rows,
             bool inherited) {
    std::vector<CSoapNodeUserPermission> list;
    for (const auto& [id, rights] : rows) {
        CSoapNodeUserPermission entry;
        entry.muiAccountID = id;
        entry.mcNodeUserPermissions = rights;
        list.push_back(entry);
    }
    CSoapNodeUserPermissionList data;
    data.list = &list;
    data.bIsInherited = inherited;
    struct empty out;
    return soap_call_SetNodeUserPermissions(client.soap(), client.endpoint(), "", nodeId, &data, &out);
}

std::string NodesPermissions(ConsoleClient& client, const std::vector<unsigned int>& ids) {
    std::string rights = "<failed>";
    if (soap_call_GetNodesPermissions(client.soap(), client.endpoint(), "", ids, rights) != SOAP_OK)
        rights = "<failed>";
    client.Clean();
    return rights;
}

int AddAccount(ConsoleClient& client, CSoapUserAccount account, const std::string& password) {
    struct empty out;
    std::string pw = password;
    return soap_call_AddUserAccount(client.soap(), client.endpoint(), "", &account, pw.data(), &out);
}

int ModifyAccount(ConsoleClient& client, unsigned int id, CSoapUserAccount account) {
    struct empty out;
    return soap_call_ModifyUserAccount(client.soap(), client.endpoint(), "", id, &account, &out);
}

int DeleteAccount(ConsoleClient& client, unsigned int id) {
    struct empty out;
    return soap_call_DeleteUserAccount(client.soap(), client.endpoint(), "", id, &out);
}

int SetPassword(ConsoleClient& client, unsigned int id, const std::string& password) {
    struct empty out;
    std::string pw = password;
    return soap_call_SetAccountPassword(client.soap(), client.endpoint(), "", id, pw.data(), &out);
}

// Ends the client's session (DeInitServer), so that the user can log in anew.
bool LogOut(ConsoleClient& client) {
    unsigned int error = 1;
    const int status = soap_call_DeInitServer(client.soap(), client.endpoint(), "", error);
    client.Disconnect();
    return status == SOAP_OK && error == 0;
}

bool FaultCarries(const ConsoleClient& client, const std::string& message) {
    return client.FaultText().find("[" + message + "]") != std::string::npos;
}

class AccountOperationsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.ok()) << m_server.error(); }

    // A logged-in client of that user (kept for the test's duration).
    ConsoleClient& LoggedIn(const std::string& user, const std::string& password) {
        m_clients.push_back(std::make_unique<ConsoleClient>(m_server.SyncPort()));
        ConsoleClient& client = *m_clients.back();
        EXPECT_EQ(client.Login(user, password), SOAP_OK) << user << ": " << client.FaultText() << m_server.Log();
        return client;
    }
    ConsoleClient& Admin() { return LoggedIn(consoletest::kAdminName, m_server.AdminPassword()); }
    bool CanLogIn(const std::string& user, const std::string& password) {
        ConsoleClient client(m_server.SyncPort());
        return client.Login(user, password) == SOAP_OK;
    }

    ConsoleTestServer m_server;
    std::vector<std::unique_ptr<ConsoleClient>> m_clients;
};

TEST_F(AccountOperationsTest, TheAdministratorManagesAccounts) {
    const uint32_t alice = m_server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES");
    ConsoleClient& admin = Admin();

    std::map<unsigned int, CSoapUserAccount> accounts = Accounts(admin);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].mcName, consoletest::kAdminName);
    EXPECT_EQ(accounts[0].mcUserPermissions, "All");
    EXPECT_EQ(accounts[0].meStatus, 1);  // logged in now
    EXPECT_EQ(accounts[alice].mcName, "alice");
    EXPECT_EQ(accounts[alice].mcUserPermissions, "BROWSE_NODES");
    EXPECT_EQ(accounts[alice].meStatus, 0);

    // The id of the record is not used: the server gives the next one.
    CSoapUserAccount bob = WireAccount("bob", "BROWSE_NODES");
    bob.muiAccountID = 77;
    ASSERT_EQ(AddAccount(admin, bob, "bob-pw"), SOAP_OK) << admin.FaultText();
    accounts = Accounts(admin);
    ASSERT_EQ(accounts.size(), 3u);
    const unsigned int bobId = alice + 1;
    ASSERT_EQ(accounts.count(bobId), 1u);
    EXPECT_EQ(accounts[bobId].mcName, "bob");
    EXPECT_EQ(accounts[bobId].mcEmail, "bob@example.org");
    EXPECT_TRUE(CanLogIn("bob", "bob-pw"));

    ASSERT_EQ(SetPassword(admin, bobId, "bob-new"), SOAP_OK) << admin.FaultText();
    EXPECT_FALSE(CanLogIn("bob", "bob-pw"));
    EXPECT_TRUE(CanLogIn("BOB", "bob-new"));

    CSoapUserAccount changed = accounts[bobId];
    changed.mcRealName = "Robert";
    changed.mcUserPermissions = "BROWSE_NODES,PERMISSIONS";
    ASSERT_EQ(ModifyAccount(admin, bobId, changed), SOAP_OK) << admin.FaultText();
    accounts = Accounts(admin);
    EXPECT_EQ(accounts[bobId].mcRealName, "Robert");
    EXPECT_EQ(accounts[bobId].mcUserPermissions, "BROWSE_NODES,PERMISSIONS");

    // Removing an account takes the user out of every node's rights table.
    ASSERT_EQ(SetTable(admin, 0, {{0, "All"}, {kAllUsers, "All"}, {bobId, "BROWSE_NODES"}}, false), SOAP_OK);
    ASSERT_EQ(GetTable(admin, 0).entries.count(bobId), 1u);
    ASSERT_EQ(DeleteAccount(admin, bobId), SOAP_OK) << admin.FaultText();
    EXPECT_EQ(Accounts(admin).count(bobId), 0u);
    EXPECT_EQ(GetTable(admin, 0).entries.count(bobId), 0u);
    EXPECT_FALSE(CanLogIn("bob", "bob-new"));
}

TEST_F(AccountOperationsTest, AccountMistakesAreRefusedAndChangeNothing) {
    m_server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES");
    const uint32_t deputy = m_server.AddAccount(L"deputy", L"deputy-pw", L"All");
    ConsoleClient& admin = Admin();
    const std::map<unsigned int, CSoapUserAccount> before = Accounts(admin);

    const struct {
        const char* what;
        std::function<int(ConsoleClient&)> call;
        const char* message;  // the message id the fault carries, or null
    } refused[] = {
        {"duplicate name", [](ConsoleClient& c) { return AddAccount(c, WireAccount("ALICE", ""), "x"); }, nullptr},
        {"empty name", [](ConsoleClient& c) { return AddAccount(c, WireAccount("", ""), "x"); }, nullptr},
        {"rename onto another name",
         [&](ConsoleClient& c) { return ModifyAccount(c, deputy, WireAccount("alice", "All")); }, nullptr},
        {"disable the administrator",
         [](ConsoleClient& c) { return ModifyAccount(c, 0, WireAccount(consoletest::kAdminName, "All", true)); },
         nullptr},
        {"strip the administrator's All",
         [](ConsoleClient& c) { return ModifyAccount(c, 0, WireAccount(consoletest::kAdminName, "BROWSE_NODES")); },
         nullptr},
        {"delete the own account", [](ConsoleClient& c) { return DeleteAccount(c, 0); }, "7566"},
        {"unknown account", [](ConsoleClient& c) { return SetPassword(c, 4711, "x"); }, nullptr},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.call(admin), SOAP_OK);
        EXPECT_EQ(admin.FaultCode(), -1) << admin.FaultText();
        if (c.message) {
            EXPECT_TRUE(FaultCarries(admin, c.message)) << admin.FaultText();
        }
        ASSERT_EQ(admin.Relogin(), SOAP_OK);
    }
    // Another administrator cannot remove account 0 either.
    ConsoleClient& second = LoggedIn("deputy", "deputy-pw");
    EXPECT_NE(DeleteAccount(second, 0), SOAP_OK);
    EXPECT_TRUE(FaultCarries(second, "7567")) << second.FaultText();

    std::map<unsigned int, CSoapUserAccount> after = Accounts(admin);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, account] : before) {
        SCOPED_TRACE(account.mcName);
        EXPECT_EQ(after[id].mcName, account.mcName);
        EXPECT_EQ(after[id].mcUserPermissions, account.mcUserPermissions);
        EXPECT_EQ(after[id].mbDisabled, account.mbDisabled);
    }
    // An empty user name never logs in, whatever the password.
    EXPECT_FALSE(CanLogIn("", ""));
    EXPECT_FALSE(CanLogIn("", m_server.AdminPassword()));
}

TEST_F(AccountOperationsTest, RestrictingAnotherUserClosesThatUsersConnection) {
    const uint32_t alice = m_server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES");
    const uint32_t bob = m_server.AddAccount(L"bob", L"bob-pw", L"BROWSE_NODES");
    ConsoleClient& admin = Admin();
    ConsoleClient& aliceClient = LoggedIn("alice", "alice-pw");
    auto aliceStillServed = [&] {
        unsigned int id = 0;
        const int status = soap_call_GetCurrentUserAccountID(aliceClient.soap(), aliceClient.endpoint(), "", id);
        aliceClient.Clean();
        return status == SOAP_OK && id == alice;
    };
    ASSERT_TRUE(aliceStillServed());

    // A right more: the connection stays.
    ASSERT_EQ(ModifyAccount(admin, alice, WireAccount("alice", "BROWSE_NODES,PERMISSIONS")), SOAP_OK);
    EXPECT_TRUE(aliceStillServed());
    // The administrator's change of the own account never closes its own connection.
    ASSERT_EQ(ModifyAccount(admin, 0, WireAccount(consoletest::kAdminName, "All")), SOAP_OK) << admin.FaultText();
    EXPECT_EQ(Accounts(admin).size(), 3u);

    // A right taken: the server closes alice's connection.
    ASSERT_EQ(ModifyAccount(admin, alice, WireAccount("alice", "BROWSE_NODES")), SOAP_OK);
    EXPECT_FALSE(aliceStillServed());

    // A disabled account logs in no more, and again once enabled.
    ASSERT_EQ(ModifyAccount(admin, bob, WireAccount("bob", "BROWSE_NODES", true)), SOAP_OK);
    EXPECT_TRUE(Accounts(admin).at(bob).mbDisabled);
    EXPECT_FALSE(CanLogIn("bob", "bob-pw"));
    ASSERT_EQ(ModifyAccount(admin, bob, WireAccount("bob", "BROWSE_NODES", false)), SOAP_OK);
    EXPECT_TRUE(CanLogIn("bob", "bob-pw"));
}

TEST_F(AccountOperationsTest, NodeRightsTablesAreReadAndSetPerNode) {
    const uint32_t alice = m_server.AddAccount(L"alice", L"alice-pw", L"BROWSE_NODES");
    uint32_t berlin = 0;
    bool created = false;
    ASSERT_TRUE(m_server.Manager().GetNodeContainer()->EnsureGroup(0, L"Berlin", berlin, created));
    ConsoleClient& admin = Admin();

    const NodeTable root = GetTable(admin, 0);
    ASSERT_EQ(root.status, SOAP_OK) << admin.FaultText();
    EXPECT_FALSE(root.inherited);
    EXPECT_EQ(root.entries, (std::map<unsigned int, std::string>{{kAllUsers, "All"}}));
    const NodeTable fresh = GetTable(admin, berlin);
    EXPECT_TRUE(fresh.inherited);
    EXPECT_EQ(fresh.entries, root.entries);

    // The first entry of a user id wins.
    ASSERT_EQ(SetTable(admin, berlin, {{alice, "BROWSE_NODES,PERMISSIONS"}, {alice, "All"}, {kAllUsers, ""}}, false),
              SOAP_OK)
        << admin.FaultText();
    const NodeTable own = GetTable(admin, berlin);
    ASSERT_EQ(own.status, SOAP_OK) << admin.FaultText();
    EXPECT_FALSE(own.inherited);
    EXPECT_EQ(own.entries,
              (std::map<unsigned int, std::string>{{0, "All"}, {alice, "BROWSE_NODES,PERMISSIONS"}, {kAllUsers, ""}}));

    ConsoleClient& aliceClient = LoggedIn("alice", "alice-pw");
    EXPECT_EQ(NodesPermissions(aliceClient, {berlin}), "BROWSE_NODES,PERMISSIONS");
    EXPECT_EQ(NodesPermissions(aliceClient, {}), "");
    // On the root the user holds "All", but a right beyond the node-local
    // ones only where it holds everywhere below as well.
    EXPECT_EQ(NodesPermissions(aliceClient, {0}),
              "BROWSE_NODES,CREATE_GROUPS,DELETE_COMPUTERS,INSERT_COMPUTERS,PERMISSIONS");

    // The inherited flag empties the node's table, whatever list comes with it.
    ASSERT_EQ(SetTable(admin, berlin, {{alice, "BROWSE_NODES"}}, true), SOAP_OK);
    const NodeTable again = GetTable(admin, berlin);
    EXPECT_TRUE(again.inherited);
    EXPECT_EQ(again.entries, root.entries);

    // The root keeps the administrator's "All" whatever is set there.
    ASSERT_EQ(SetTable(admin, 0, {{kAllUsers, "BROWSE_NODES"}, {0, "BROWSE_NODES"}}, false), SOAP_OK);
    EXPECT_EQ(GetTable(admin, 0).entries,
              (std::map<unsigned int, std::string>{{0, "All"}, {kAllUsers, "BROWSE_NODES"}}));
    EXPECT_EQ(NodesPermissions(aliceClient, {0}), "BROWSE_NODES");
    EXPECT_EQ(NodesPermissions(admin, {0}), "All");
}

// Each guarded operation refuses a user without the right with 7371 and
// changes nothing.
TEST_F(AccountOperationsTest, RightsTable) {
    const uint32_t clerk = m_server.AddAccount(L"clerk", L"clerk-pw", L"BROWSE_NODES");
    const uint32_t manager = m_server.AddAccount(L"manager", L"manager-pw", L"MANAGE_USERS");
    const uint32_t deputy = m_server.AddAccount(L"deputy", L"deputy-pw", L"All");
    ConsoleClient& admin = Admin();
    // On the nodes, only the administrator holds more than BROWSE_NODES.
    ASSERT_EQ(SetTable(admin, 0, {{kAllUsers, "BROWSE_NODES"}}, false), SOAP_OK);
    const std::map<unsigned int, CSoapUserAccount> before = Accounts(admin);

    const struct {
        const char* operation;
        const char* user;  // lacks the right
        std::function<int(ConsoleClient&)> call;
    } rows[] = {
        // MANAGE_USERS
        {"AddUserAccount", "clerk", [](ConsoleClient& c) { return AddAccount(c, WireAccount("eve", ""), "x"); }},
        {"ModifyUserAccount", "clerk",
         [&](ConsoleClient& c) { return ModifyAccount(c, manager, WireAccount("manager", "")); }},
        {"DeleteUserAccount", "clerk", [&](ConsoleClient& c) { return DeleteAccount(c, manager); }},
        {"SetAccountPassword", "clerk", [&](ConsoleClient& c) { return SetPassword(c, manager, "x"); }},
        // PERMISSIONS on the node
        {"GetNodeUserPermissions", "clerk", [](ConsoleClient& c) { return GetTable(c, 0).status; }},
        {"SetNodeUserPermissions", "clerk",
         [&](ConsoleClient& c) {
             return SetTable(c, 0, {{clerk, "All"}}, false);
         }},
        {"GetNodeUserPermissions", "manager", [](ConsoleClient& c) { return GetTable(c, 0).status; }},
        // "All", for what concerns accounts that hold it: managing users is no way to become administrator
        {"SetAccountPassword of the administrator", "manager",
         [](ConsoleClient& c) { return SetPassword(c, 0, "taken-over"); }},
        {"ModifyUserAccount of the administrator", "manager",
         [](ConsoleClient& c) { return ModifyAccount(c, 0, WireAccount(consoletest::kAdminName, "All")); }},
        {"DeleteUserAccount of an administrator", "manager",
         [&](ConsoleClient& c) { return DeleteAccount(c, deputy); }},
        {"AddUserAccount with All", "manager",
         [](ConsoleClient& c) { return AddAccount(c, WireAccount("eve", "All"), "x"); }},
        {"ModifyUserAccount granting All", "manager",
         [&](ConsoleClient& c) { return ModifyAccount(c, clerk, WireAccount("clerk", "All")); }},
    };
    const std::map<std::string, std::string> passwords = {{"clerk", "clerk-pw"}, {"manager", "manager-pw"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + " as " + row.user);
        ConsoleClient client(m_server.SyncPort());
        ASSERT_EQ(client.Login(row.user, passwords.at(row.user)), SOAP_OK);
        const int status = row.call(client);
        EXPECT_NE(status, SOAP_OK);
        EXPECT_EQ(client.FaultCode(), -1) << status << " " << client.FaultText();
        EXPECT_TRUE(FaultCarries(client, "7371")) << client.FaultText();
    }

    // Nothing changed: the same accounts, the same rights, the old passwords.
    const std::map<unsigned int, CSoapUserAccount> after = Accounts(admin);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, account] : before) {
        EXPECT_EQ(after.at(id).mcName, account.mcName);
        EXPECT_EQ(after.at(id).mcUserPermissions, account.mcUserPermissions);
    }
    EXPECT_TRUE(CanLogIn("manager", "manager-pw"));
    EXPECT_EQ(GetTable(admin, 0).entries,
              (std::map<unsigned int, std::string>{{0, "All"}, {kAllUsers, "BROWSE_NODES"}}));

    // What the rights do allow: a user manager handles ordinary accounts,
    // and everyone reads the account list and the own rights.
    ConsoleClient& managerClient = LoggedIn("manager", "manager-pw");
    EXPECT_EQ(AddAccount(managerClient, WireAccount("eve", "BROWSE_NODES"), "eve-pw"), SOAP_OK)
        << managerClient.FaultText();
    EXPECT_EQ(SetPassword(managerClient, clerk, "clerk-new"), SOAP_OK) << managerClient.FaultText();
    EXPECT_TRUE(CanLogIn("eve", "eve-pw"));
    ConsoleClient& clerkClient = LoggedIn("clerk", "clerk-new");
    EXPECT_EQ(Accounts(clerkClient).size(), before.size() + 1);
    EXPECT_EQ(NodesPermissions(clerkClient, {0}), "BROWSE_NODES");
    // The administrator's password is still the old one.
    ASSERT_TRUE(LogOut(admin));
    EXPECT_TRUE(consoletest::WaitFor([&] { return CanLogIn(consoletest::kAdminName, m_server.AdminPassword()); },
                                     std::chrono::seconds(10)));
}

}  // namespace
