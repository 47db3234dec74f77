/*
 * Holds what the filters share and picks the concrete filter class from the description's type.
 */
#include "nodes/CVirtualGroupFilterBase.h"

#include "nodes/CVirtualGroupFilterAgentNotification.h"
#include "nodes/CVirtualGroupFilterErrorState.h"
#include "nodes/CVirtualGroupFilterModuleErrorState.h"
#include "nodes/CVirtualGroupFilterProduct.h"
#include "nodes/CVirtualGroupFilterWildcard.h"

// Of the filters created below, only the agent notification filter passes true for timeDependent.
CVirtualGroupFilterBase::CVirtualGroupFilterBase(const VirtualGroupFilterInfo& info, bool timeDependent)
    : m_info(info), m_timeDependent(timeDependent) {}

CVirtualGroupFilterBase::~CVirtualGroupFilterBase() = default;

std::unique_ptr<CVirtualGroupFilterBase> CreateVirtualGroupFilter(const VirtualGroupFilterInfo& info) {
    switch (info.meFilterType) {
    case eFilterErrorState: return std::make_unique<CVirtualGroupFilterErrorState>(info);
    case eFilterModuleErrorState: return std::make_unique<CVirtualGroupFilterModuleErrorState>(info);
    case eFilterProduct: return std::make_unique<CVirtualGroupFilterProduct>(info);
    case eFilterWildcardSearch: return std::make_unique<CVirtualGroupFilterWildcard>(info);
    case eFilterAgentNotification: return std::make_unique<CVirtualGroupFilterAgentNotification>(info);
    // Load casts the type from the groups file without a range check, so any number can arrive
    // here. CVirtualGroup keeps the null and tests for it before each use.
    default: return nullptr;
    }
}
