#pragma once
// The console operations on product setup and configuration data of nodes.

#include "WireHandlers.h"

class CNodeDataOperations : public virtual WireHandlers {
public:
    ~CNodeDataOperations() override = default;

    int GetNodeSetupData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                         struct CCompleteConfigData& result) override;
    int GetNodeConfigData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                          struct CCompleteConfigData& result) override;
    int GetNodeModifyData(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                          struct CCompleteConfigData& result) override;
    int SetNodesSetupData(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareNodeID,
                          CSoapDynamicByteArray cData, unsigned int& ulErrorCode) override;
    int SetNodesConfigData(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareNodeID,
                           CSoapDynamicByteArray cData, unsigned int& ulErrorCode) override;
    int ModifyComputers(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareNodeID,
                        CSoapDynamicByteArray cData, struct empty* out) override;
    int ResetAllChildren(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareNodeID,
                         struct empty* out) override;
    int RemoveProductSettings(struct soap* soap, unsigned int ulSoftwareID, struct empty* out) override;
    int HasProductSettings(struct soap* soap, unsigned int ulSoftwareID, bool& ret) override;
    int CopyProductSettings(struct soap* soap, unsigned int ulSoftwareNodeIDSrc, unsigned int ulSoftwareNodeIDDest,
                            struct empty* out) override;
    int GetProfileInfo(struct soap* soap, unsigned int ulSoftwareNodeID, std::vector<ProfileInfo>& ret) override;
    int GetAutomaticProductInstallationConfig(struct soap* soap, unsigned int ulNodeID,
                                              struct NodeProductInstallationConfig& result) override;
    int SetAutomaticProductInstallationConfig(struct soap* soap, unsigned int ulNodeID,
                                              struct NodeProductInstallationConfig* config, struct empty* out) override;
    int GetAutomaticUpdateModeNodeSettings(struct soap* soap, unsigned int ulNodeID,
                                           AutomaticUpdateModeSettings& result) override;
    int SetAutomaticUpdateModeNodeSettings(struct soap* soap, unsigned int ulNodeID, bool inherit, bool useTestMode,
                                           std::string selectedServer, struct empty* out) override;
    int GetStaticConfig(struct soap* soap, unsigned int ulID, struct CCompleteConfigData& result) override;
    int SetStaticConfig(struct soap* soap, unsigned int ulID, CSoapDynamicByteArray* pcData,
                        struct empty* out) override;

private:
    // The three reads of a node's data sets.
    enum class DataKind { Setup, Modify, Configuration };
    int ReadNodeData(struct soap* soap, unsigned int nodeId, unsigned int productId, DataKind kind,
                     struct CCompleteConfigData& result);
};
