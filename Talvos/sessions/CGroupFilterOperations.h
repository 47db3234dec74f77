#pragma once
// The console operations on virtual groups and group IP filters.

#include "WireHandlers.h"

class CGroupFilterOperations : public virtual WireHandlers {
public:
    ~CGroupFilterOperations() override = default;
};
