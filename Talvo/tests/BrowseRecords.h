#pragma once
// The records of the server's browse listings (kind 1) and of a computer's
// information (kind 2) as the asynchronous channel hands them to the
// network view.

#include "CAsyncChangeRecord.h"

#include <cstdint>
#include <optional>
#include <string>

// One record of a browse listing: the entry of that id below the entry it
// was asked for (0 for the root), with its "Managed" flag when one is given.
inline CAsyncChangeRecord Listed(uint32_t parent, uint32_t id, const std::wstring& name, bool container,
                                 std::optional<std::wstring> managed = std::nullopt) {
    CAsyncChangeRecord change;
    change.kind = 1;
    change.nodeId = id;
    change.requestId = parent;
    change.text = name;
    change.flag = container;
    change.data.SetChild(L"NodeInfoTagName", name);
    if (managed) change.data.SetChild(L"Managed", *managed);
    return change;
}

// A browsed computer's information: connected and idle.
inline CAsyncChangeRecord ComputerInfo(uint32_t id) {
    CAsyncChangeRecord change;
    change.kind = 2;
    change.nodeId = id;
    change.state = 20000;
    return change;
}
