/*
 * Matches computers with product errors, optionally only those whose stored modules include one in
 * a given error state.
 */
#include "nodes/CVirtualGroupFilterModuleErrorState.h"

#include "nodes/CComputerNode.h"

#include <vector>

CVirtualGroupFilterModuleErrorState::CVirtualGroupFilterModuleErrorState(const VirtualGroupFilterInfo& info)
    : CVirtualGroupFilterBase(info, false) {}

bool CVirtualGroupFilterModuleErrorState::Match(CComputerNode& node) const {
    if (!node.HasProductErrors()) return false;
    const uint32_t type = m_info.meModuleErrorFilterType;
    if (type == eFilterAll) return true;
    uint32_t wanted = 0;
    // An unknown type, such as the 0xFFFFFFFF that Load stores for an absent key, ends in the last
    // branch and matches nothing.
    if (type == eFilterModuleOutOfDate)
        wanted = kModuleStatusOutOfDate;
    else if (type == eFilterGeneralModuleError)
        wanted = kModuleStatusNotOk;
    else
        return false;
    std::vector<NodeProductStatus> products;
    std::vector<NodeModuleStatus> modules;
    // Without a stored status there is no module to compare, so the computer does not match
    // despite its product error.
    if (!node.GetStatusInfo(products, modules)) return false;
    for (const NodeModuleStatus& module : modules)
        if (module.errorState == wanted) return true;
    return false;
}
