#pragma once
// Helpers of the tests of the node-tree, virtual-group, node-data and import
// operations: a server in the test process with a logged-in administrator,
// further users with rights on the root, and readers of the replies.

#include "ConsoleOpsTestSupport.h"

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

using consoletest::AllNodeRights;
using consoletest::AllNodeRightsBut;
using consoletest::DimeOptionText;
using consoletest::MessageIdOfFault;
using consoletest::Text;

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

class NodeOpsTest : public consoletest::AdminConsoleTest {
protected:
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

    void SetRootRights(uint32_t userId, const std::vector<std::wstring>& rights) {
        consoletest::SetRootRights(*server, userId, rights);
    }

    // The message id of the last call's fault on the administrator's
    // connection; the administrator is logged in again (a fault ends the
    // session).
    long AdminFaultMessage() { return consoletest::FaultMessage(*admin); }

    std::vector<ConsoleNodeRecord> Children(uint32_t id) {
        GetGroupNodeChildrenResponse reply{};
        EXPECT_EQ(soap_call_GetGroupNodeChildren(soap(), endpoint(), "", id, reply), SOAP_OK) << admin->FaultText();
        return NodeRecordsOf(reply.cSoapArray.__ptr, reply.cSoapArray.__size);
    }
};

}  // namespace nodeops
