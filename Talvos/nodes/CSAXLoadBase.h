#pragma once
// What the node tree reader collects for one open node element before the
// node is created: id, names, the data tree and the open data nodes.

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <string>
#include <vector>

class CSAXLoadBase {
public:
    CSAXLoadBase();
    virtual ~CSAXLoadBase();

    virtual bool IsComputer() const = 0;

    uint32_t nodeId;
    std::wstring displayName;
    std::wstring logFileName;
    CConfigTree data;
    // One per open Config element: the data node it fills, the depth of the
    // element, and the number of Config children it got so far.
    struct OpenConfig {
        CConfigTree* node;
        int depth;
        bool branch;   // the element has child elements
        int children;  // Config children met so far
    };
    std::vector<OpenConfig> open;
    // Depth of the node element.
    int depth = 0;
    // Whether the node exists in the container, and its id there.
    bool created = false;
    uint32_t createdId;
};
