#pragma once
// The common base of the snap-in interfaces. Interfaces that the host or the
// snap-in may or may not implement are found with dynamic_cast (there is no
// QueryInterface); objects handed across with a reference (data objects)
// count their references.

#include "mmc/MmcTypes.h"

class IUnknown {
public:
    virtual ~IUnknown() = default;
    // Reference counting for objects whose owner hands them out; others
    // answer 1 and ignore it.
    virtual uint32_t AddRef() { return 1; }
    virtual uint32_t Release() { return 1; }
};
