// Operations of the management server that agents call: prefix Server ("urn:EnterpriseServer"),
// and the two older forms under the prefix UpMgr ("urn:EnterpriseUpMgr").
// The declaration rules are those told at the top of console.h.

// ---- Registration ----

int Server__registerAgent(EntityInfo *info, xsd__uint &id);
int Server__registerAgent2(EntityInfo *info, NodeInfo &result);
int Server__registerAgent3(EntityInfo *info, NodeInfo &result);
int Server__registerAgent4(EntityInfo *info, NodeInfo &result);
int Server__registerAgent4_newplugins(EntityInfo *info, NodeInfo &result);
int Server__registerAgentNat(EntityInfo *info, NodeInfo &result);
int Server__unregisterAgent(xsd__uint *id, struct empty *out);

// ---- Reports of the agent ----

int Server__notifyStatusChange(xsd__uint agentid, xsd__uint productid,
                               ModuleErrorStatus ErrorStatus, struct empty *out);
int Server__notifyError(xsd__uint agentid, xsd__uint productid, Agent_ErrorLevel ErrorLevel,
                        char *ErrorString, struct empty *out);
int Server__notifyProductsChange(xsd__uint agentid, std::vector<xsd__uint> product_ids,
                                 struct empty *out);
int Server__notifyConfigurationChange(xsd__uint agentid, xsd__uint productid, xsd__boolean renew,
                                      struct empty *out);
int Server__notifyGroupChange(xsd__uint agentid, char *GroupName, struct empty *out);
int Server__notifyStatus(xsd__uint agentid, std::vector<ProductStatus> productStatus,
                         std::vector<ModuleStatus> moduleStatus, struct empty *out);
int Server__notifyVersionInfo(xsd__uint agentid, std::vector<VersionInfo> productVersionInfo,
                              std::vector<VersionInfo> moduleVersionInfo, struct empty *out);
int Server__notifyAgentTasks(xsd__uint agentid, TaskArray *tasks, struct empty *out);

// ---- Pending operations, server tasks, product information and files ----

struct Server__getSetupFileResponse
{
    struct xsd__base64Binary file;
};

struct Server__getSetupFile2Response
{
    struct xsd__base64Binary file;
};

struct UpMgr__getSetupFileResponse
{
    struct xsd__base64Binary file;
};

struct Server__downloadFileResponse
{
    struct xsd__base64Binary file;
};

int Server__getNextPendingOp(xsd__uint agentid, PendingOpInfoResponse &result);
int Server__removePendingOp(xsd__uint agentid, xsd__uint pendingOpID, struct empty *out);
int Server__getServerTaskVersion(xsd__uint agentid, xsd__uint *&version);
int Server__getAllServerTasks(xsd__uint agentid, TaskArrayResponse &result);
int Server__getProductInfo(xsd__uint *productid, BasicProductResponse &result);
int Server__getProductInfo2(xsd__uint agentid, xsd__uint productid,
                            BasicProductResponse &result);
int UpMgr__getProductInfo(xsd__uint *productid, BasicProductResponse &result);
int Server__getSetupFile(xsd__uint *productid, struct Server__getSetupFileResponse &result);
int Server__getSetupFile2(xsd__uint agentid, xsd__uint productid,
                          struct Server__getSetupFile2Response &result);
int UpMgr__getSetupFile(xsd__uint *productid, struct UpMgr__getSetupFileResponse &result);
int Server__getValidateProductFile(xsd__uint productid, ProductFileType fileType,
                                   std::string clientMd5, ProductFileValidationStatus &status);
int Server__downloadFile(std::string fileName, struct Server__downloadFileResponse &result);
