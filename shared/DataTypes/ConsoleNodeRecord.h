#pragma once
// One node of the tree as the server describes it to the console and the
// console keeps it: the fields of one item of a node-information tree
// (CNodeInfoTree).

#include <cstdint>
#include <vector>
#include <string>

// The kind of a described node; the item's value is its word ("Group").
enum NodeKind : int32_t {
    NodeKindNetwork = 0,
    NodeKindGroup = 1,
    NodeKindComputer = 2,
    NodeKindUnknown = 3,
    NodeKindVirtualGroup = 4,
    NodeKindVirtualGroupContainer = 5,
    NodeKindComputerPull = 6,
};

// The word of a kind; "Unknown" for a number outside the table.
const wchar_t* NodeKindWord(int32_t kind);

struct ConsoleNodeRecord {
    uint32_t nodeId = 0;
    uint32_t softwareId = 0xFFFFFFFF;
    std::vector<uint32_t> softwareIds;
    uint32_t parentId = 0xFFFFFFFF;
    uint32_t nodeStatus = 0xFFFFFFFF;
    int32_t kind = NodeKindUnknown;
    // The change code of a notification; 0 in a plain description.
    int32_t dataType = 0;
    std::wstring displayName;
    std::wstring netName;
    bool hasChildren = false;
    uint32_t error = 0;
};
