#include "EnterpriseServer.h"

EnterpriseServer::EnterpriseServer(const struct Namespace *table) : EnterpriseProxy(table) {}

int EnterpriseServer::registerAgent(EntityInfo *info, xsd__uint &id) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgent(soap, endpoint, kSoapAction, info, id);
}

int EnterpriseServer::registerAgent2(EntityInfo *info, NodeInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgent2(soap, endpoint, kSoapAction, info, result);
}

int EnterpriseServer::registerAgent3(EntityInfo *info, NodeInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgent3(soap, endpoint, kSoapAction, info, result);
}

int EnterpriseServer::registerAgent4(EntityInfo *info, NodeInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgent4(soap, endpoint, kSoapAction, info, result);
}

int EnterpriseServer::registerAgent4_newplugins(EntityInfo *info, NodeInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgent4_newplugins(soap, endpoint, kSoapAction, info, result);
}

int EnterpriseServer::registerAgentNat(EntityInfo *info, NodeInfo &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__registerAgentNat(soap, endpoint, kSoapAction, info, result);
}

int EnterpriseServer::unregisterAgent(xsd__uint *id, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__unregisterAgent(soap, endpoint, kSoapAction, id, out);
}

int EnterpriseServer::notifyStatusChange(xsd__uint agentid, xsd__uint productid, ModuleErrorStatus ErrorStatus,
                                         struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyStatusChange(soap, endpoint, kSoapAction, agentid, productid, ErrorStatus, out);
}

int EnterpriseServer::notifyError(xsd__uint agentid, xsd__uint productid, Agent_ErrorLevel ErrorLevel,
                                  char *ErrorString, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyError(soap, endpoint, kSoapAction, agentid, productid, ErrorLevel, ErrorString, out);
}

int EnterpriseServer::notifyProductsChange(xsd__uint agentid, const std::vector<xsd__uint> &product_ids,
                                           struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyProductsChange(soap, endpoint, kSoapAction, agentid, product_ids, out);
}

int EnterpriseServer::notifyConfigurationChange(xsd__uint agentid, xsd__uint productid, xsd__boolean renew,
                                                struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyConfigurationChange(soap, endpoint, kSoapAction, agentid, productid, renew, out);
}

int EnterpriseServer::notifyGroupChange(xsd__uint agentid, char *GroupName, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyGroupChange(soap, endpoint, kSoapAction, agentid, GroupName, out);
}

int EnterpriseServer::notifyStatus(xsd__uint agentid, const std::vector<ProductStatus> &productStatus,
                                   const std::vector<ModuleStatus> &moduleStatus, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyStatus(soap, endpoint, kSoapAction, agentid, productStatus, moduleStatus, out);
}

int EnterpriseServer::notifyVersionInfo(xsd__uint agentid, const std::vector<VersionInfo> &productVersionInfo,
                                        const std::vector<VersionInfo> &moduleVersionInfo, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyVersionInfo(soap, endpoint, kSoapAction, agentid, productVersionInfo,
                                               moduleVersionInfo, out);
}

int EnterpriseServer::notifyAgentTasks(xsd__uint agentid, TaskArray *tasks, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__notifyAgentTasks(soap, endpoint, kSoapAction, agentid, tasks, out);
}

int EnterpriseServer::getNextPendingOp(xsd__uint agentid, PendingOpInfoResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getNextPendingOp(soap, endpoint, kSoapAction, agentid, result);
}

int EnterpriseServer::removePendingOp(xsd__uint agentid, xsd__uint pendingOpID, struct empty *out) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__removePendingOp(soap, endpoint, kSoapAction, agentid, pendingOpID, out);
}

int EnterpriseServer::getServerTaskVersion(xsd__uint agentid, xsd__uint *&version) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getServerTaskVersion(soap, endpoint, kSoapAction, agentid, version);
}

int EnterpriseServer::getAllServerTasks(xsd__uint agentid, TaskArrayResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getAllServerTasks(soap, endpoint, kSoapAction, agentid, result);
}

int EnterpriseServer::getProductInfo(xsd__uint *productid, BasicProductResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getProductInfo(soap, endpoint, kSoapAction, productid, result);
}

int EnterpriseServer::getProductInfo2(xsd__uint agentid, xsd__uint productid, BasicProductResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getProductInfo2(soap, endpoint, kSoapAction, agentid, productid, result);
}

int EnterpriseServer::getSetupFile(xsd__uint *productid, struct Server__getSetupFileResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getSetupFile(soap, endpoint, kSoapAction, productid, result);
}

int EnterpriseServer::getSetupFile2(xsd__uint agentid, xsd__uint productid,
                                    struct Server__getSetupFile2Response &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getSetupFile2(soap, endpoint, kSoapAction, agentid, productid, result);
}

int EnterpriseServer::getValidateProductFile(xsd__uint productid, ProductFileType fileType,
                                             const std::string &clientMd5, ProductFileValidationStatus &status) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__getValidateProductFile(soap, endpoint, kSoapAction, productid, fileType, clientMd5,
                                                    status);
}

int EnterpriseServer::downloadFile(const std::string &fileName, struct Server__downloadFileResponse &result) {
    if (!soap) return SOAP_EOM;
    PrepareCall();
    return soap_call_Server__downloadFile(soap, endpoint, kSoapAction, fileName, result);
}
