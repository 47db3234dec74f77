#pragma once
// The plain description of a virtual group's filter and the group's name,
// copied by value between the SOAP layer, the virtual-groups handler, each
// virtual group and each filter object.

#include <cstdint>
#include <string>

enum EVirtualGroupFilterType : int32_t {
    eFilterErrorState = 0,
    eFilterModuleErrorState = 1,
    eFilterProduct = 2,
    eFilterWildcardSearch = 3,
    eFilterAgentNotification = 4,
    eFilterNone = 5,
};

enum EModuleErrorFilter : uint32_t {
    eFilterModuleOutOfDate = 1,
    eFilterGeneralModuleError = 2,
    eFilterAll = 3,
};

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
