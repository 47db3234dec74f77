#pragma once
// The console operations on product setup and configuration data of nodes.

#include "WireHandlers.h"

class CNodeDataOperations : public virtual WireHandlers {
public:
    ~CNodeDataOperations() override = default;
};
