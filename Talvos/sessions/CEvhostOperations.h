#pragma once
// The console's event queries, passed through to the event manager.

#include "WireHandlers.h"

class CEvhostOperations : public virtual WireHandlers {
public:
    ~CEvhostOperations() override = default;
};
