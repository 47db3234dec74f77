#pragma once
// The operations that agents call on the server (Server: and UpMgr:).

#include "WireHandlers.h"

class CAgentOperations : public virtual WireHandlers {
public:
    ~CAgentOperations() override = default;
};
