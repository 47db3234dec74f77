#pragma once
// The console operations on server tasks.

#include "WireHandlers.h"

class CTaskOperations : public virtual WireHandlers {
public:
    ~CTaskOperations() override = default;
};
