#include "nodes/CVirtualGroupFilterProduct.h"

#include "nodes/CComputerNode.h"

#include <algorithm>
#include <vector>

CVirtualGroupFilterProduct::CVirtualGroupFilterProduct(const VirtualGroupFilterInfo& info)
    : CVirtualGroupFilterBase(info, false) {}

bool CVirtualGroupFilterProduct::Match(CComputerNode& node) const {
    // The products stored with the computer, whether its agent answers now
    // or not.
    std::vector<uint32_t> ids;
    node.GetSoftwareIDs(ids, true, true);
    const bool present = std::find(ids.begin(), ids.end(), m_info.mulProductID) != ids.end();
    return m_info.mbFilterInstalledProduct ? present : !present;
}
