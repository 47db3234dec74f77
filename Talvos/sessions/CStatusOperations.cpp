#include "sessions/CStatusOperations.h"

#include "sessions/CEvhostClient.h"
#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "service/CServerServiceConfig.h"
#include "service/ModuleVersions.h"
#include "service/ServerPaths.h"

#include "EnterpriseEvhost.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

namespace {

std::vector<CModuleVersionRecord> ServerModuleVersions() {
    std::vector<CModuleVersionRecord> records;
    CollectModuleVersions(GetServerPath(), GetServerModuleNames(), records);
    return records;
}

}  // namespace

int CStatusOperations::GetNodeStatusInfo(struct soap* soap, unsigned int ulNodeID,
                                         std::vector<ProductStatus>*& cProductStatusInfo) {
    cProductStatusInfo = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<NodeProductStatus> products;
    std::vector<NodeModuleStatus> modules;
    session->GetNodeStatusInfo(ulNodeID, products, modules);
    ProductStatusListToWire(products, WireListIn(soap, cProductStatusInfo, soap_new_std__vectorTemplateOfProductStatus,
                                                 L"GetNodeStatusInfo"));
    return SOAP_OK;
}

int CStatusOperations::GetNodeProductStatusInfo(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                                std::vector<ModuleStatus>*& cModuleStatusInfo) {
    cModuleStatusInfo = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<NodeModuleStatus> modules;
    session->GetNodeProductStatusInfo(ulNodeID, ulSoftwareID, modules);
    ModuleStatusListToWire(modules, WireListIn(soap, cModuleStatusInfo, soap_new_std__vectorTemplateOfModuleStatus,
                                               L"GetNodeProductStatusInfo"));
    return SOAP_OK;
}

int CStatusOperations::GetNodeProductsVersionInfo(struct soap* soap, unsigned int ulID, unsigned int ulProductID,
                                                  VersionInfoArrayResponse& result) {
    result.return_.array = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<NodeVersionInfo> versions;
    session->GetNodeProductsVersionInfo(ulID, ulProductID, versions);
    VersionInfoListToWire(versions, WireListIn(soap, result.return_.array, soap_new_std__vectorTemplateOfVersionInfo,
                                               L"GetNodeProductsVersionInfo"));
    return SOAP_OK;
}

int CStatusOperations::GetNodeErrorStateInfo(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                             unsigned int ulProductID, CSoapNodeErrorStateInfoListResponse& result) {
    result.return_.list = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::vector<uint32_t> ids(cNodeIds.begin(), cNodeIds.end());
    std::vector<NodeErrorStateInfo> states;
    session->GetNodeErrorStateInfo(ids, ulProductID, states);
    NodeErrorStateInfoListToWire(soap, states, result.return_);
    return SOAP_OK;
}

int CStatusOperations::GetNodeProductErrors(struct soap* soap, unsigned int ulNodeID,
                                            std::vector<unsigned int>& cErronousProducts) {
    cErronousProducts.clear();
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<uint32_t> products;
    session->GetNodeProductErrors(ulNodeID, products);
    cErronousProducts.assign(products.begin(), products.end());
    return SOAP_OK;
}

int CStatusOperations::ResetErrorState(struct soap* soap, unsigned int ulNodeID, unsigned int ulProductID,
                                       unsigned int ulErrorID, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->ResetErrorState(ulNodeID, ulProductID, ulErrorID);
    return SOAP_OK;
}

int CStatusOperations::GetServerVersionInfo(struct soap* soap, VersionInfo& result) {
    if (!LookupConsoleSession(soap)) return SOAP_OK;
    const std::vector<CModuleVersionRecord> records = ServerModuleVersions();
    if (!records.empty()) VersionInfoToWire(records.front(), result);
    return SOAP_OK;
}

int CStatusOperations::GetAllVersionInfo(struct soap* soap, struct AllVersionInfoResponse& result) {
    result.mcServerVersions.array = nullptr;
    result.mcEvhostVersions.array = nullptr;
    if (!LookupConsoleSession(soap)) return SOAP_OK;
    VersionInfoListToWire(ServerModuleVersions(),
                          WireListIn(soap, result.mcServerVersions.array, soap_new_std__vectorTemplateOfVersionInfo,
                                     L"GetAllVersionInfo"));

    // The event manager's versions, copied into the reply's context before
    // the client's lock is left. When the event manager cannot be asked, the
    // list stays empty and the reason is logged: the server's own versions
    // are still worth showing.
    std::vector<VersionInfo>& evhostVersions = WireListIn(
        soap, result.mcEvhostVersions.array, soap_new_std__vectorTemplateOfVersionInfo, L"GetAllVersionInfo");
    if (CEvhostClient::ReadSettings(GetSessionManagerOf(soap).GetServerConfig()).endpoint.empty()) {
        KVLOG(KvLogDebug, L"No event manager is configured; its versions are not listed");
        return SOAP_OK;
    }
    try {
        CEvhostClient::Call call;
        VersionInfoArrayResponse answer;
        answer.return_.array = nullptr;
        call.Check(call.Client().getVersionInfo(answer));
        if (answer.return_.array) evhostVersions = *answer.return_.array;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The versions of the event manager cannot be read: " << e.text());
    }
    return SOAP_OK;
}
