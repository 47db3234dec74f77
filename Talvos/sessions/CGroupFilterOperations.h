#pragma once
// The console operations on virtual groups and group IP filters.

#include "WireHandlers.h"

class CGroupFilterOperations : public virtual WireHandlers {
public:
    ~CGroupFilterOperations() override = default;

    int GetVirtualGroup(struct soap* soap, unsigned int ulVirtGroupID, struct CSoapVirtualGroupFilter& result) override;
    int AddVirtualGroup(struct soap* soap, unsigned int ulNodeID, struct CSoapVirtualGroupFilter* newGroupFilter,
                        struct empty* out) override;
    int ModifyVirtualGroup(struct soap* soap, unsigned int ulVirtGroupID,
                           struct CSoapVirtualGroupFilter* changedGroupFilter, struct empty* out) override;
    int GetGroupIPFilterString(struct soap* soap, unsigned int ulGroupID, char*& pcFilter) override;
    int SetGroupIPFilterString(struct soap* soap, unsigned int ulGroupID, char* pcFilter, struct empty* out) override;
};
