#pragma once
// The console operations that change and read the tree of groups and computers.

#include "WireHandlers.h"

class CNodeTreeOperations : public virtual WireHandlers {
public:
    ~CNodeTreeOperations() override = default;
};
