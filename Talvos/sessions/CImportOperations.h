#pragma once
// The console operations that import host lists, directories and networks, and take SSH keys.

#include "WireHandlers.h"

class CImportOperations : public virtual WireHandlers {
public:
    ~CImportOperations() override = default;
};
