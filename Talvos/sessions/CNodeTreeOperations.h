#pragma once
// The console operations that change and read the tree of groups and computers.

#include "WireHandlers.h"

class CNodeTreeOperations : public virtual WireHandlers {
public:
    ~CNodeTreeOperations() override = default;

    // Changes of the tree.
    int InsertGroupNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName,
                        CSoapNodeIDAndError& result) override;
    int InsertComputerNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName, char* szNewNodeNetName,
                           CSoapNodeIDAndError& result) override;
    int CheckInsertComputerNode(struct soap* soap, unsigned int ulParentNodeID, char* szNewNodeName,
                                char* szNewNodeNetName, struct empty* out) override;
    int DeleteNode(struct soap* soap, unsigned int ulID, unsigned int& ulErrorCode) override;
    int DeleteNodes(struct soap* soap, CSoapNodeIDs cNodeIDs, unsigned int& ulErrorCode) override;
    int MoveNode(struct soap* soap, unsigned int ulNodeID, unsigned int ulNewParentID,
                 unsigned int& ulErrorCode) override;
    int MoveNodes(struct soap* soap, CSoapNodeIDs cSourceNodeIDs, unsigned int ulNewParentID,
                  unsigned int& ulErrorCode) override;
    int RenameNode(struct soap* soap, unsigned int ulID, char* szNewName, unsigned int& ulRet) override;
    int RenameNodeHostName(struct soap* soap, unsigned int ulID, char* szNewHostName, struct empty* out) override;
    int AddRemoveComputers(struct soap* soap, std::vector<CAddRemoveNodeInfo>* pcAddRemoveNodeInfo, bool doMove,
                           struct empty* out) override;

    // The browsed network.
    int GetNetworkNodeChildrenSync(struct soap* soap, unsigned int ulID, CSoapDynamicByteArray& result) override;
    int GetNetworkNodeChildrenSyncDime(struct soap* soap, unsigned int ulID, CBinaryRet& result) override;
    int GetNetworkNodeChildrenAsync(struct soap* soap, unsigned int ulID, unsigned int& ulErrorCode) override;
    int ChangeNetworkSettings(struct soap* soap, bool bDisplayIps, struct empty* out) override;
    int DragDropNetworkNode(struct soap* soap, unsigned int ulDestinationGroupID, unsigned int ulSourceNetworkID,
                            CSoapNodeIDAndError& result) override;
    int DragDropNetworkNodes(struct soap* soap, unsigned int ulDestinationGroupID, CSoapNodeIDs cNetworkNodeIDs,
                             CSoapNodeIDs& result) override;

    // Queries.
    int GetNodeInfo(struct soap* soap, unsigned int ulID, struct GetNodeInfoResponse& result) override;
    int GetGroupNodeChildren(struct soap* soap, unsigned int ulID,
                             struct GetGroupNodeChildrenResponse& result) override;
    int GetNodeName(struct soap* soap, unsigned int ulID, char*& szName) override;
    int GetNodeHostName(struct soap* soap, unsigned int ulID, char*& szName) override;
    int GetNodePath(struct soap* soap, unsigned int ulID, std::vector<unsigned int>& cNodeIds) override;
    int GetNodeIDFromDisplayName(struct soap* soap, std::string displayName, unsigned int& nodeID) override;
    int FindNodeByName(struct soap* soap, std::string nodeName, std::vector<unsigned int>*& ret) override;
    int FindNodeByPattern(struct soap* soap, unsigned int ulGroupID, std::string pattern,
                          unsigned int ulLastFoundNodeID, int searchDirection,
                          std::vector<unsigned int>*& ret) override;
    int GetGroupComputerInfo(struct soap* soap, std::vector<unsigned int> cNodeIds,
                             CGroupComputerInfo& result) override;
};
