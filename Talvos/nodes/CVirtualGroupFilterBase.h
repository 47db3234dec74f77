#pragma once
// The filter of a virtual group: tells whether a computer belongs to the
// group. Each filter holds its own copy of the description. Filters run under
// the node tree's lock and the virtual-groups handler's lock and read node
// data without locks of their own; missing data simply does not match.

#include "nodes/VirtualGroupFilterInfo.h"

#include <memory>

class CComputerNode;

class CVirtualGroupFilterBase {
public:
    CVirtualGroupFilterBase(const VirtualGroupFilterInfo& info, bool timeDependent);
    virtual ~CVirtualGroupFilterBase();

    CVirtualGroupFilterBase(const CVirtualGroupFilterBase&) = delete;
    CVirtualGroupFilterBase& operator=(const CVirtualGroupFilterBase&) = delete;

    virtual bool Match(CComputerNode& node) const = 0;

    // True when the result can change with the clock alone (the group is then
    // re-evaluated periodically).
    bool IsTimeDependent() const { return m_timeDependent; }
    const VirtualGroupFilterInfo& GetInfo() const { return m_info; }

protected:
    VirtualGroupFilterInfo m_info;

private:
    bool m_timeDependent;
};

// A new filter for the description's type (0 error state, 1 module error
// state, 2 product, 3 wildcard, 4 agent notification); null for type 5 or
// any other value: a group without a filter has no members.
std::unique_ptr<CVirtualGroupFilterBase> CreateVirtualGroupFilter(const VirtualGroupFilterInfo& info);
