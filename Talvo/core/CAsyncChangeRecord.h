#pragma once
// One change the server posted to the console's asynchronous channel: an
// item of a node-information tree whose key is the entity id, "DataType"
// the change code and "NodeInfoParentID" the second id.

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <string>

struct CAsyncChangeRecord {
    uint32_t nodeId = 0;
    uint32_t productId = 0xFFFFFFFF;  // "SoftwareID"
    uint32_t secondId = 0xFFFFFFFF;   // "NodeInfoParentID"
    uint32_t state = 19999;           // "NodeStatus"
    bool flag = false;                // "NodeHasChildren"
    int32_t kind = -1;                // "DataType"
    std::wstring text;                // "NodeInfoTagName"
    uint32_t requestId = 0xFFFFFFFF;  // the reply tree's "ParentID": the node whose children it lists
    CConfigTree data;                 // the whole item
};
