#pragma once
// The console operations that reach computers: commands, installations, removals, file copies.

#include "WireHandlers.h"

class CComputerOperations : public virtual WireHandlers {
public:
    ~CComputerOperations() override = default;
};
