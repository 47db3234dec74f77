#pragma once
// The console operations that import host lists, directories and networks, and take SSH keys.

#include "WireHandlers.h"

class CImportOperations : public virtual WireHandlers {
public:
    ~CImportOperations() override = default;

    int PrepareImportHostList(struct soap* soap, char* pcFileName, struct empty* out) override;
    int ImportHostList(struct soap* soap, struct xsd__base64Binary cData, char* pcFileName,
                       std::vector<CAddRemoveNodeInfo>*& ret) override;
    int ImportADS(struct soap* soap, int eAddInfo, std::vector<CAddRemoveNodeInfo>*& ret) override;
    int GetADSStructureData(struct soap* soap, std::vector<SoapOUListEntry>*& ret) override;
    int ImportNetworkNeighbourhood(struct soap* soap, bool importAll, std::vector<CAddRemoveNodeInfo>*& ret) override;
    int PrepareSendSSHKeyFile(struct soap* soap, std::string cPassword, char*& cKeyIdentifier) override;
    int SendSSHKeyFile(struct soap* soap, char* cKeyIdentifier, struct xsd__base64Binary cData,
                       struct empty* out) override;
};
