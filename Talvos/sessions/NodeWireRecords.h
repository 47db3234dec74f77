#pragma once
// The server's form of records that travel between the node tree and the
// console or the agents: the answer to a registering agent, a product an
// agent reports, a pending operation as the console lists it, a product
// command of a node, and one computer of an import or bulk change. The work
// handed to an agent in pull mode is the shared PendingOpRecord.

#include "ConfigurationRecords.h"
#include "nodes/CPendingOperations.h"

#include <cstdint>
#include <string>
#include <vector>

// What a registering agent is told about its computer node.
struct RegisteredNodeInfo {
    uint32_t id = 0;
    std::wstring guid;
    std::wstring displayName;
    bool operator==(const RegisteredNodeInfo&) const = default;
};

struct BasicProductRecord {
    uint32_t productId = 0;
    std::wstring productName;
    std::wstring pluginName;
    std::wstring setupName;
    bool operator==(const BasicProductRecord&) const = default;
};

// A pending operation as the console lists it: PendingOperationRecord
// (nodes/CPendingOperations.h).

// A command that a product offers on a node.
struct NodeCommandRecord {
    uint32_t softwareId = 0;
    std::wstring name;
    std::wstring label;
    std::wstring help;
    uint32_t commandId = 0;
    bool operator==(const NodeCommandRecord&) const = default;
};

// One computer to add to or remove from the tree.
struct AddRemoveNodeRecord {
    int32_t action = 0;  // 0 add, 1 remove (an EAddRemoveNodeAction value)
    std::wstring nodePath;
    std::wstring displayName;
    std::wstring computerHostName;
    uint32_t nodeId = 0;
    bool operator==(const AddRemoveNodeRecord&) const = default;
};
