#pragma once
// The console operations on the update-mirror settings.

#include "WireHandlers.h"

class CMirrorOperations : public virtual WireHandlers {
public:
    ~CMirrorOperations() override = default;
};
