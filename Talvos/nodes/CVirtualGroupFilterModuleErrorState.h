#pragma once
// Computers with a product in the product error state; by the module error
// filter type: 3 any of them, 1 those whose stored status has a module out of
// date (error status 3), 2 those with a module not OK (error status 2).

#include "nodes/CVirtualGroupFilterBase.h"

class CVirtualGroupFilterModuleErrorState : public CVirtualGroupFilterBase {
public:
    static constexpr uint32_t kModuleStatusNotOk = 2;
    static constexpr uint32_t kModuleStatusOutOfDate = 3;

    explicit CVirtualGroupFilterModuleErrorState(const VirtualGroupFilterInfo& info);
    bool Match(CComputerNode& node) const override;
};
