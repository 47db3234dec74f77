#pragma once
// The console operations on node states, error states and versions.

#include "WireHandlers.h"

class CStatusOperations : public virtual WireHandlers {
public:
    ~CStatusOperations() override = default;

    int GetNodeStatusInfo(struct soap* soap, unsigned int ulNodeID,
                          std::vector<ProductStatus>*& cProductStatusInfo) override;
    int GetNodeProductStatusInfo(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                 std::vector<ModuleStatus>*& cModuleStatusInfo) override;
    int GetNodeProductsVersionInfo(struct soap* soap, unsigned int ulID, unsigned int ulProductID,
                                   VersionInfoArrayResponse& result) override;
    int GetNodeErrorStateInfo(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulProductID,
                              CSoapNodeErrorStateInfoListResponse& result) override;
    int GetNodeProductErrors(struct soap* soap, unsigned int ulNodeID,
                             std::vector<unsigned int>& cErronousProducts) override;
    int ResetErrorState(struct soap* soap, unsigned int ulNodeID, unsigned int ulProductID, unsigned int ulErrorID,
                        struct empty* out) override;
    int GetServerVersionInfo(struct soap* soap, VersionInfo& result) override;
    int GetAllVersionInfo(struct soap* soap, struct AllVersionInfoResponse& result) override;
};
