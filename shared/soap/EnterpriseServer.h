#pragma once

#include "EnterpriseProxy.h"

// The agent's client of the server's agent-facing service (prefix Server), one method per
// operation in the order of the service.
class EnterpriseServer : public EnterpriseProxy {
public:
    explicit EnterpriseServer(const struct Namespace *table = agent_namespaces);

    virtual int registerAgent(EntityInfo *info, xsd__uint &id);
    virtual int registerAgent2(EntityInfo *info, NodeInfo &result);
    virtual int registerAgent3(EntityInfo *info, NodeInfo &result);
    virtual int registerAgent4(EntityInfo *info, NodeInfo &result);
    virtual int registerAgent4_newplugins(EntityInfo *info, NodeInfo &result);
    virtual int registerAgentNat(EntityInfo *info, NodeInfo &result);
    virtual int unregisterAgent(xsd__uint *id, struct empty *out);
    virtual int notifyStatusChange(xsd__uint agentid, xsd__uint productid, ModuleErrorStatus ErrorStatus,
                                   struct empty *out);
    virtual int notifyError(xsd__uint agentid, xsd__uint productid, Agent_ErrorLevel ErrorLevel, char *ErrorString,
                            struct empty *out);
    virtual int notifyProductsChange(xsd__uint agentid, const std::vector<xsd__uint> &product_ids, struct empty *out);
    virtual int notifyConfigurationChange(xsd__uint agentid, xsd__uint productid, xsd__boolean renew,
                                          struct empty *out);
    virtual int notifyGroupChange(xsd__uint agentid, char *GroupName, struct empty *out);
    virtual int notifyStatus(xsd__uint agentid, const std::vector<ProductStatus> &productStatus,
                             const std::vector<ModuleStatus> &moduleStatus, struct empty *out);
    virtual int notifyVersionInfo(xsd__uint agentid, const std::vector<VersionInfo> &productVersionInfo,
                                  const std::vector<VersionInfo> &moduleVersionInfo, struct empty *out);
    virtual int notifyAgentTasks(xsd__uint agentid, TaskArray *tasks, struct empty *out);
    virtual int getNextPendingOp(xsd__uint agentid, PendingOpInfoResponse &result);
    virtual int removePendingOp(xsd__uint agentid, xsd__uint pendingOpID, struct empty *out);
    virtual int getServerTaskVersion(xsd__uint agentid, xsd__uint *&version);
    virtual int getAllServerTasks(xsd__uint agentid, TaskArrayResponse &result);
    virtual int getProductInfo(xsd__uint *productid, BasicProductResponse &result);
    virtual int getProductInfo2(xsd__uint agentid, xsd__uint productid, BasicProductResponse &result);
    virtual int getSetupFile(xsd__uint *productid, struct Server__getSetupFileResponse &result);
    virtual int getSetupFile2(xsd__uint agentid, xsd__uint productid, struct Server__getSetupFile2Response &result);
    virtual int getValidateProductFile(xsd__uint productid, ProductFileType fileType, const std::string &clientMd5,
                                       ProductFileValidationStatus &status);
    virtual int downloadFile(const std::string &fileName, struct Server__downloadFileResponse &result);
};
