#pragma once
// Helpers of the tests of the node-tree, virtual-group, node-data and import
// operations: a server in the test process with a logged-in administrator,
// further users with rights on the root, and readers of the replies.

#include "ConsoleTestSupport.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeUserPermissions.h"
#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"
#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/StringConv.h"
#include "service/CXmlStorage.h"

#include "enterpriseH.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nodeops {

// Every right the server checks on nodes.
inline const std::vector<std::wstring>& AllNodeRights() {
    static const std::vector<std::wstring> rights = {
        gBrowseNodes,     gCreateGroups,    gInsertComputers, gDeleteGroups,      gDeleteComputers,
        gDeployAgents,    gInstallProducts, gConfigureAgents, gConfigureProducts, gExecuteCommands,
        gUninstallAgents, gUninstallProducts, gPermissions,   gServerTasks};
    return rights;
}

// The message id of a fault's text in the server's language-independent
// form ("text";[id],...), or -1.
inline long MessageIdOfFault(const std::string& faultText) {
    const size_t open = faultText.find(";[");
    if (open == std::string::npos) return -1;
    return std::strtol(faultText.c_str() + open + 2, nullptr, 10);
}

// The option text of a DIME attachment (its first option), empty when none.
inline std::string DimeOptionText(const xsd__base64Binary& data) {
    if (!data.options) return std::string();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.options);
    const size_t length = (static_cast<size_t>(bytes[2]) << 8) | bytes[3];
    return std::string(data.options + 4, length);
}

// The items of a node-information document.
inline std::vector<ConsoleNodeRecord> NodeRecordsOf(const unsigned char* bytes, int size) {
    std::vector<ConsoleNodeRecord> records;
    CConfigTree tree;
    if (!bytes || size <= 0 || !CXmlStorage::LoadFromBuffer(tree, reinterpret_cast<const char*>(bytes), size))
        return records;
    CNodeInfoTree info(&tree);
    for (bool more = info.First(); more; more = info.Next()) {
        ConsoleNodeRecord record;
        if (info.FillNodeInfo(record)) records.push_back(record);
    }
    return records;
}

inline std::set<std::wstring> NamesOf(const std::vector<ConsoleNodeRecord>& records) {
    std::set<std::wstring> names;
    for (const ConsoleNodeRecord& record : records) names.insert(record.displayName);
    return names;
}

inline char* Text(const std::string& text) { return const_cast<char*>(text.c_str()); }

class NodeOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<consoletest::ConsoleTestServer>();
        ASSERT_TRUE(server->ok()) << server->error();
        admin = std::make_unique<consoletest::ConsoleClient>(server->SyncPort());
        ASSERT_EQ(admin->Login(consoletest::kAdminName, server->AdminPassword()), SOAP_OK) << admin->FaultText();
    }
    void TearDown() override {
        admin.reset();
        server.reset();
    }

    struct soap* soap() { return admin->soap(); }
    const char* endpoint() { return admin->endpoint(); }
    CNodeContainer& Container() { return *server->Manager().GetNodeContainer(); }

    // A new group or computer made through the operations; fails the test
    // when the server refuses it.
    uint32_t Group(uint32_t parentId, const std::string& name) {
        CSoapNodeIDAndError result{};
        EXPECT_EQ(soap_call_InsertGroupNode(soap(), endpoint(), "", parentId, Text(name), result), SOAP_OK)
            << admin->FaultText();
        EXPECT_EQ(result.ulErrorCode, 0u);
        return result.ulNewNodeID;
    }
    uint32_t Computer(uint32_t parentId, const std::string& name, const std::string& netName) {
        CSoapNodeIDAndError result{};
        EXPECT_EQ(soap_call_InsertComputerNode(soap(), endpoint(), "", parentId, Text(name), Text(netName), result),
                  SOAP_OK)
            << admin->FaultText();
        EXPECT_EQ(result.ulErrorCode, 0u);
        return result.ulNewNodeID;
    }

    // A user whose rights on the whole tree are those named (through the
    // root's rights table), logged in on a connection of its own.
    std::unique_ptr<consoletest::ConsoleClient> User(const std::wstring& name, const std::vector<std::wstring>& rights) {
        const uint32_t userId = server->AddAccount(name, L"pw-" + name, L"");
        SetRootRights(userId, rights);
        auto client = std::make_unique<consoletest::ConsoleClient>(server->SyncPort());
        EXPECT_EQ(client->Login(WideToUtf8(name), WideToUtf8(L"pw-" + name)), SOAP_OK) << client->FaultText();
        return client;
    }
    void SetRootRights(uint32_t userId, const std::vector<std::wstring>& rights) {
        CNodeUserPermissions table;
        bool inherited = false;
        ASSERT_TRUE(Container().GetNodeUserPermissions(CNodeContainer::kRootId, table, inherited));
        CUserPermissions set;
        for (const std::wstring& right : rights) set.Add(right);
        if (!table.Set(userId, set)) table.Insert(userId, set);
        ASSERT_TRUE(Container().SetNodeUserPermissions(CNodeContainer::kRootId, table));
    }
    static std::vector<std::wstring> AllRightsBut(const std::wstring& missing) {
        std::vector<std::wstring> rights;
        for (const std::wstring& right : AllNodeRights())
            if (right != missing) rights.push_back(right);
        return rights;
    }

    // The message id of the last call's fault on the administrator's
    // connection; the administrator is logged in again (a fault ends the
    // session).
    long AdminFaultMessage() {
        const long id = MessageIdOfFault(admin->FaultText());
        EXPECT_EQ(admin->Relogin(), SOAP_OK) << admin->FaultText();
        return id;
    }

    std::vector<ConsoleNodeRecord> Children(uint32_t id) {
        GetGroupNodeChildrenResponse reply{};
        EXPECT_EQ(soap_call_GetGroupNodeChildren(soap(), endpoint(), "", id, reply), SOAP_OK) << admin->FaultText();
        return NodeRecordsOf(reply.cSoapArray.__ptr, reply.cSoapArray.__size);
    }

    std::unique_ptr<consoletest::ConsoleTestServer> server;
    std::unique_ptr<consoletest::ConsoleClient> admin;
};

}  // namespace nodeops
