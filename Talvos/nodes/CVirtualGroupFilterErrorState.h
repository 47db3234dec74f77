#pragma once
// Computers that hold at least one error entry.

#include "nodes/CVirtualGroupFilterBase.h"

class CVirtualGroupFilterErrorState : public CVirtualGroupFilterBase {
public:
    explicit CVirtualGroupFilterErrorState(const VirtualGroupFilterInfo& info);
    bool Match(CComputerNode& node) const override;
};
