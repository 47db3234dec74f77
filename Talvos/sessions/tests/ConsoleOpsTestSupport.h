#pragma once
// What the tests of the console operations on nodes and computers share:
// readers of the replies (the message id of a fault, the option text of a
// DIME attachment), the wire's form of a request text, the rights the server
// checks on nodes, users logged in with chosen rights on the whole tree, and
// a fixture of a server with its administrator logged in.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSessionManager.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/PermissionNames.h"

#include "corlibw/StringConv.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace consoletest {

// The message id of a fault text in the server's language-independent form
// ("text";[id],...), or -1.
inline long MessageIdOfFault(const std::string& faultText) {
    const size_t open = faultText.find(";[");
    if (open == std::string::npos) return -1;
    return std::strtol(faultText.c_str() + open + 2, nullptr, 10);
}

// The message id of the last fault on the client's connection; the client
// logs in again (a fault ends its session).
inline long FaultMessage(ConsoleClient& client) {
    const long id = MessageIdOfFault(client.FaultText());
    EXPECT_EQ(client.Relogin(), SOAP_OK) << client.FaultText();
    return id;
}

// The option text of a DIME attachment (its first option), empty when none.
inline std::string DimeOptionText(const xsd__base64Binary& data) {
    if (!data.options) return std::string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.options);
    const size_t length = (static_cast<size_t>(bytes[2]) << 8) | bytes[3];
    return std::string(data.options + 4, length);
}

// A text as the generated client takes it (char*).
inline char* Text(const std::string& text) { return const_cast<char*>(text.c_str()); }

// Every right the server checks on nodes.
inline const std::vector<std::wstring>& AllNodeRights() {
    static const std::vector<std::wstring> rights = {gBrowseNodes,     gCreateGroups,    gInsertComputers,
                                                     gDeleteGroups,    gDeleteComputers, gDeployAgents,
                                                     gInstallProducts, gConfigureAgents, gConfigureProducts,
                                                     gExecuteCommands, gUninstallAgents, gUninstallProducts,
                                                     gPermissions,     gServerTasks};
    return rights;
}

inline std::vector<std::wstring> AllNodeRightsBut(const std::wstring& missing) {
    std::vector<std::wstring> rights;
    for (const std::wstring& right : AllNodeRights())
        if (right != missing) rights.push_back(right);
    return rights;
}

// Gives the user the rights named on the whole tree, through the root's
// rights table.
inline void SetRootRights(ConsoleTestServer& server, uint32_t userId, const std::vector<std::wstring>& rights) {
    CNodeContainer& container = *server.Manager().GetNodeContainer();
    CNodeUserPermissions table;
    bool inherited = false;
    ASSERT_TRUE(container.GetNodeUserPermissions(CNodeContainer::kRootId, table, inherited));
    CUserPermissions set;
    for (const std::wstring& right : rights) set.Add(right);
    if (!table.Set(userId, set)) table.Insert(userId, set);
    ASSERT_TRUE(container.SetNodeUserPermissions(CNodeContainer::kRootId, table));
}

// A new account (password "pw-" and the name) whose rights on the whole tree
// are those named, logged in on a connection of its own.
inline std::unique_ptr<ConsoleClient> LoginUser(ConsoleTestServer& server, const std::wstring& name,
                                                const std::vector<std::wstring>& rights) {
    const uint32_t userId = server.AddAccount(name, L"pw-" + name, L"");
    SetRootRights(server, userId, rights);
    auto client = std::make_unique<ConsoleClient>(server.SyncPort());
    EXPECT_EQ(client->Login(WideToUtf8(name), WideToUtf8(L"pw-" + name)), SOAP_OK) << client->FaultText();
    return client;
}

// A server in the test process, started for each test, with the
// administrator logged in on a connection of its own.
class AdminConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override {
        admin.reset();
        server.reset();
    }

    // Starts the server with the options and logs the administrator in.
    void Start(ServerOptions options = ServerOptions()) {
        server = std::make_unique<ConsoleTestServer>(std::move(options));
        ASSERT_TRUE(server->ok()) << server->error();
        admin = std::make_unique<ConsoleClient>(server->SyncPort());
        ASSERT_EQ(admin->Login(kAdminName, server->AdminPassword()), SOAP_OK) << admin->FaultText();
    }

    struct soap* soap() {
        return admin->soap();
    }
    const char* endpoint() { return admin->endpoint(); }
    CNodeContainer& Container() { return *server->Manager().GetNodeContainer(); }

    // A user whose rights on the whole tree are those named (through the
    // root's rights table), logged in on a connection of its own.
    std::unique_ptr<ConsoleClient> User(const std::wstring& name, const std::vector<std::wstring>& rights) {
        return LoginUser(*server, name, rights);
    }

    std::unique_ptr<ConsoleTestServer> server;
    std::unique_ptr<ConsoleClient> admin;
};

}  // namespace consoletest
