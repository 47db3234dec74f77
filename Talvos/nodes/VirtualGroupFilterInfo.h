#pragma once
// The plain description of a virtual group's filter and the group's name,
// copied by value between the SOAP layer, the virtual-groups handler, each
// virtual group and each filter object.

#include <cstdint>
#include <string>

// The filter kinds and module-error kinds are the wire enumerations' values
// (one definition for the SOAP layer and the node tree); like the wire, the
// fields are plain 32-bit numbers.
#include "WireEnums.h"

typedef int EVirtualGroupFilterType;
typedef int EModuleErrorFilter;

struct VirtualGroupFilterInfo {
    EVirtualGroupFilterType meFilterType = eFilterNone;
    uint32_t mulProductID = 0xFFFFFFFF;
    // Product filter: true selects computers that have the product. Every
    // producer of a description sets it.
    bool mbFilterInstalledProduct = false;
    uint32_t meModuleErrorFilterType = 0xFFFFFFFF;
    std::wstring mcSearchCriteria;
    // Agent-notification filter: seconds an agent may stay silent. Every
    // producer of a description sets it.
    uint32_t mulLastNotificationPeriod = 0;
    std::wstring mcFilterName;
};
