#pragma once
// Computers that have (installed = true) or lack (installed = false) a product
// among their software ids.

#include "nodes/CVirtualGroupFilterBase.h"

class CVirtualGroupFilterProduct : public CVirtualGroupFilterBase {
public:
    explicit CVirtualGroupFilterProduct(const VirtualGroupFilterInfo& info);
    bool Match(CComputerNode& node) const override;
};
