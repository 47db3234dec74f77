#pragma once
// The console operations on the software repository and on the product
// updates that come from the update mirror. Every change of the repository
// and every update from the mirror needs the right "All"; uploaded files keep
// plain names inside their folders; nothing uploaded is ever loaded as code
// by these operations.

#include "WireHandlers.h"

class CKvSession;
class CSoftwarePackageInfo;
class CSoftwareRepository;

// Completes a package that has arrived in the repository: the root gets the
// defaults of a package with an installer, then the session's package-added
// hook runs (the mirrors learn of it). When the hook refuses, the package is
// removed again and false returned; when it throws (a mirror refused the
// product), the package is removed again, the mirrors are told of the
// removal, and the exception passes on. Either way the repository, its index
// and its folders agree.
bool CompleteArrivedPackage(CKvSession& session, CSoftwareRepository& repository, const CSoftwarePackageInfo& entry);

class CRepositoryOperations : public virtual WireHandlers {
public:
    ~CRepositoryOperations() override = default;

    int GetAllSoftware(struct soap* soap, bool bThrowIfLocked, CSoapDynamicByteArray& result) override;
    int GetModifyableSoftware(struct soap* soap, std::vector<unsigned int>& cModifyableSoftwareIDs) override;
    int PrepareAddSoftwarePackage(struct soap* soap, char* szFileName, struct empty* out) override;
    int AddSoftwarePackage(struct soap* soap, char* szFileName, struct xsd__base64Binary cData,
                           CSoapSoftware& result) override;
    int PrepareSendTempSoftware(struct soap* soap, unsigned int ulSoftwareNodeID, char* szFileName,
                                unsigned int& ulRet) override;
    int SendTempSoftware(struct soap* soap, unsigned int ulSoftwareNodeID, char* szFileName,
                         struct xsd__base64Binary cData, unsigned int& ulRet) override;
    int TempSoftwareComplete(struct soap* soap, unsigned int ulSoftwareNodeID, unsigned int& ulRet) override;
    int InsertTempSoftware(struct soap* soap, CSoapSoftware* pcSoftware, CSoapNodeIDAndError& result) override;
    int ChangeSoftwarePackage(struct soap* soap, unsigned int ulSoftwareNodeID, CSoapSoftware* pcSoftware,
                              struct empty* out) override;
    int DeleteSoftware(struct soap* soap, unsigned int ulID, unsigned int& ulRet) override;
    int GetCheckSoftwareFile(struct soap* soap, unsigned int ulSoftwareID, int iWhichFile, std::string cExistingHash,
                             struct GetCheckSoftwareFileResponse& result) override;
    int GetNodesSoftwareInfo(struct soap* soap, std::vector<unsigned int> cNodeIds, bool ignorePendingOps,
                             CSoftwareInfoResponse& result) override;
    int UpdateSoftware(struct soap* soap, unsigned int ulSoftwareNodeID, struct empty* out) override;
    int UpdateServer(struct soap* soap, struct empty* out) override;
    int UpdateAll(struct soap* soap, struct empty* out) override;
    int UpdateProduct(struct soap* soap, unsigned int ulNodeID, unsigned int ulProductID, struct empty* out) override;
};
