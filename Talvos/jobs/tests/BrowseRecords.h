#pragma once
// The records of a posted browse reply as a console reads them.

#include "DataTypes/CConfigTree.h"
#include "DataTypes/CNodeInfoTree.h"

#include <cstdint>
#include <string>
#include <vector>

struct BrowseRecord {
    uint32_t id;
    int32_t kind;
    int32_t dataType;
    std::wstring name;
    std::wstring netName;
    bool hasChildren;
    std::wstring managed;  // "-" when the record has no "Managed" key
};

inline std::vector<BrowseRecord> BrowseRecordsOf(CNodeInfoTree& tree) {
    std::vector<BrowseRecord> records;
    for (bool more = tree.First(); more; more = tree.Next()) {
        const CConfigTree* managed = tree.GetCurrentItem()->GetChild(L"Managed");
        records.push_back({tree.GetNodeID(), tree.GetNodeKind(), tree.GetDataType(), tree.GetName(), tree.GetNetName(),
                           tree.HasChildren(), managed ? managed->GetString() : L"-"});
    }
    return records;
}
