#pragma once
// The console operations on pending operations and the log files of computers.

#include "WireHandlers.h"

class CPendingOpOperations : public virtual WireHandlers {
public:
    ~CPendingOpOperations() override = default;
};
