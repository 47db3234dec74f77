/*
 * Handlers that override entry points inherited from WireHandlers. An agent registers first and
 * receives an id in the answer; it then passes that id as agentid in its later notifications and
 * in the calls that fetch operations and tasks. The class declares no data members, so nothing is
 * kept here between two calls: what lasts is held behind the agents manager. Results go back
 * through reference parameters, while the int return value is the gSOAP status of the call.
 */
#pragma once
// The operations that agents call on the server (Server: and UpMgr:). They
// need no console session: each finds the agents manager through the
// session manager of the listener that accepted the connection, converts the
// request and calls one manager operation. A report that names a computer the
// caller may not report for (see CAgentsManager) is answered like one for an
// unknown computer: success, nothing done.

#include "WireHandlers.h"

// The virtual base lets several classes of this kind be combined in one object that still has a
// single WireHandlers part. An override has to keep the exact signature of the base, which the
// override keyword makes the compiler check.
class CAgentOperations : public virtual WireHandlers {
public:
    ~CAgentOperations() override = default;

    // The answer is the bare id, whereas the variants below fill a NodeInfo.
    int Server__registerAgent(struct soap* soap, EntityInfo* info, unsigned int& id) override;
    int Server__registerAgent2(struct soap* soap, EntityInfo* info, NodeInfo& result) override;
    int Server__registerAgent3(struct soap* soap, EntityInfo* info, NodeInfo& result) override;
    int Server__registerAgent4(struct soap* soap, EntityInfo* info, NodeInfo& result) override;
    int Server__registerAgent4_newplugins(struct soap* soap, EntityInfo* info, NodeInfo& result) override;
    int Server__registerAgentNat(struct soap* soap, EntityInfo* info, NodeInfo& result) override;
    // The id arrives as a pointer, which in gSOAP can be null when the element is absent from the
    // message, so it needs a test before use.
    int Server__unregisterAgent(struct soap* soap, unsigned int* id, struct empty* out) override;

    // CAgentsManager::NotifyStatusChange takes the values 0 and 1 as no error and other values as
    // an error.
    int Server__notifyStatusChange(struct soap* soap, unsigned int agentid, unsigned int productid, int ErrorStatus,
                                   struct empty* out) override;
    int Server__notifyError(struct soap* soap, unsigned int agentid, unsigned int productid, int ErrorLevel,
                            char* ErrorString, struct empty* out) override;
    // CAgentsManager::NotifyProductsChange takes its list as the complete new set, not as a
    // difference. An empty list means that the agent is gone too.
    int Server__notifyProductsChange(struct soap* soap, unsigned int agentid, std::vector<unsigned int> product_ids,
                                     struct empty* out) override;
    int Server__notifyConfigurationChange(struct soap* soap, unsigned int agentid, unsigned int productid, bool renew,
                                          struct empty* out) override;
    int Server__notifyGroupChange(struct soap* soap, unsigned int agentid, char* GroupName, struct empty* out) override;
    int Server__notifyStatus(struct soap* soap, unsigned int agentid, std::vector<ProductStatus> productStatus,
                             std::vector<ModuleStatus> moduleStatus, struct empty* out) override;
    int Server__notifyVersionInfo(struct soap* soap, unsigned int agentid, std::vector<VersionInfo> productVersionInfo,
                                  std::vector<VersionInfo> moduleVersionInfo, struct empty* out) override;
    int Server__notifyAgentTasks(struct soap* soap, unsigned int agentid, TaskArray* tasks, struct empty* out) override;

    // Fetching and removing are separate calls; the second names the operation by pendingOpID.
    int Server__getNextPendingOp(struct soap* soap, unsigned int agentid, PendingOpInfoResponse& result) override;
    int Server__removePendingOp(struct soap* soap, unsigned int agentid, unsigned int pendingOpID,
                                struct empty* out) override;
    // The handler sets a pointer here. What it points to must live until gSOAP has serialized the
    // response, so it cannot be a local variable.
    int Server__getServerTaskVersion(struct soap* soap, unsigned int agentid, unsigned int*& version) override;
    int Server__getAllServerTasks(struct soap* soap, unsigned int agentid, TaskArrayResponse& result) override;

    int Server__getProductInfo(struct soap* soap, unsigned int* productid, BasicProductResponse& result) override;
    int Server__getProductInfo2(struct soap* soap, unsigned int agentid, unsigned int productid,
                                BasicProductResponse& result) override;
    int UpMgr__getProductInfo(struct soap* soap, unsigned int* productid, BasicProductResponse& result) override;
    int Server__getSetupFile(struct soap* soap, unsigned int* productid,
                             struct Server__getSetupFileResponse& result) override;
    int Server__getSetupFile2(struct soap* soap, unsigned int agentid, unsigned int productid,
                              struct Server__getSetupFile2Response& result) override;
    int UpMgr__getSetupFile(struct soap* soap, unsigned int* productid,
                            struct UpMgr__getSetupFileResponse& result) override;
    int Server__getValidateProductFile(struct soap* soap, unsigned int productid, int fileType, std::string clientMd5,
                                       int& status) override;
    int Server__downloadFile(struct soap* soap, std::string fileName,
                             struct Server__downloadFileResponse& result) override;
};
