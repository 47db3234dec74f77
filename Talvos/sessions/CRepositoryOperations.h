#pragma once
// The console operations on the software repository.

#include "WireHandlers.h"

class CRepositoryOperations : public virtual WireHandlers {
public:
    ~CRepositoryOperations() override = default;
};
