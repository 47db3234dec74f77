#pragma once
// The console operations on node states, error states and versions.

#include "WireHandlers.h"

class CStatusOperations : public virtual WireHandlers {
public:
    ~CStatusOperations() override = default;
};
