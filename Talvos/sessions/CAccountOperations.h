#pragma once
// The console operations on user accounts and per-node rights.

#include "WireHandlers.h"

class CAccountOperations : public virtual WireHandlers {
public:
    ~CAccountOperations() override = default;
};
