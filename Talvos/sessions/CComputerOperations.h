#pragma once
// The console operations that reach computers: commands, computer
// information, installations, removals, configuration pushes, file copies,
// the commands and command tasks of nodes, and files from agents.

#include "WireHandlers.h"

class CComputerOperations : public virtual WireHandlers {
public:
    ~CComputerOperations() override = default;

    int SendCommandAsync(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                         CSoapDynamicByteArray cTempData, unsigned int& ulErrorCode) override;
    int SendCommandAsyncNodes(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                              CSoapDynamicByteArray cTempData, unsigned int& ulErrorCode) override;
    int SendTempSync(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                     CSoapDynamicByteArray cTempData, CSoapDynamicByteArray& result) override;
    int GetComputerInfoAsync(struct soap* soap, unsigned int ulID, bool bNetworkOrGroup,
                             unsigned int& ulErrorCode) override;
    int GetComputerInfoAsyncExt(struct soap* soap, unsigned int ulNodeID, char* cLogin, char* cPassword,
                                struct empty* out) override;
    int GetComputerInfoAsyncExt2(struct soap* soap, unsigned int ulNodeID, char* cLogin, char* cPassword,
                                 struct empty* out) override;
    int TriggerPull(struct soap* soap, unsigned int ulID, struct empty* out) override;
    int InstallComputers(struct soap* soap, char* szLogin, char* szPassword, CSoapNodeIDs cNodes,
                         unsigned int ulSoftwareID, unsigned int& ulRet) override;
    int UnInstallComputers(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                           unsigned int& ulRet) override;
    int UpdateComputerConfig(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                             unsigned int& ulErrorCode) override;
    int CopyFilesToComputers(struct soap* soap, CSoapNodeIDs cNodeIDs, unsigned int ulProductID,
                             unsigned int ulTempSoftwareID, char* pcFileName, char* pcCommandLine,
                             unsigned int& ulRet) override;
    int PrepareCopyFileToComputers(struct soap* soap, unsigned int ulSoftwareID, char* pcFileName,
                                   unsigned int& ulFileID) override;
    int CopyFileToComputers(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareID,
                            unsigned int ulFileID, char* pcFileName, struct xsd__base64Binary cData,
                            struct empty* out) override;
    int GetNodesCommands(struct soap* soap, std::vector<unsigned int> cNodeIds, struct CNodeCommands& result) override;
    int GetNodesCommand(struct soap* soap, std::vector<unsigned int> cNodeIds, unsigned int ulSoftwareNodeID,
                        unsigned int ulCommandID, struct CConfigData& result) override;
    int GetCommandTasks(struct soap* soap, unsigned int ulNodeID, ExtTaskArrayResponse& result) override;
    int GetFileFromAgent(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID, char* szFileName,
                         CBinaryRet& result) override;
};
