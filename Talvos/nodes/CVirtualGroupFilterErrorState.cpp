/*
 * Matches computers whose node reports error entries; no field of the description is consulted.
 */
#include "nodes/CVirtualGroupFilterErrorState.h"

#include "nodes/CComputerNode.h"

CVirtualGroupFilterErrorState::CVirtualGroupFilterErrorState(const VirtualGroupFilterInfo& info)
    : CVirtualGroupFilterBase(info, false) {}

bool CVirtualGroupFilterErrorState::Match(CComputerNode& node) const { return node.HasErrorEntries(); }
