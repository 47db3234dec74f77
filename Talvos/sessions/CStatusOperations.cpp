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

#include <new>

namespace {

template <class T>
T* Created(T* made) {
    if (!made) throw std::bad_alloc();
    return made;
}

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
    cProductStatusInfo = Created(soap_new_std__vectorTemplateOfProductStatus(soap, -1));
    ProductStatusListToWire(products, *cProductStatusInfo);
    return SOAP_OK;
}

int CStatusOperations::GetNodeProductStatusInfo(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                                std::vector<ModuleStatus>*& cModuleStatusInfo) {
    cModuleStatusInfo = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<NodeModuleStatus> modules;
    session->GetNodeProductStatusInfo(ulNodeID, ulSoftwareID, modules);
    cModuleStatusInfo = Created(soap_new_std__vectorTemplateOfModuleStatus(soap, -1));
    ModuleStatusListToWire(modules, *cModuleStatusInfo);
    return SOAP_OK;
}

int CStatusOperations::GetNodeProductsVersionInfo(struct soap* soap, unsigned int ulID, unsigned int ulProductID,
                                                  VersionInfoArrayResponse& result) {
    result.return_.array = nullptr;
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::vector<NodeVersionInfo> versions;
    session->GetNodeProductsVersionInfo(ulID, ulProductID, versions);
    result.return_.array = Created(soap_new_std__vectorTemplateOfVersionInfo(soap, -1));
    VersionInfoListToWire(versions, *result.return_.array);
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
    result.mcServerVersions.array = Created(soap_new_std__vectorTemplateOfVersionInfo(soap, -1));
    VersionInfoListToWire(ServerModuleVersions(), *result.mcServerVersions.array);

    // The event manager's versions, copied into the reply's context before
    // the client's lock is left. When the event manager cannot be asked, the
    // list stays empty and the reason is logged: the server's own versions
    // are still worth showing.
    result.mcEvhostVersions.array = Created(soap_new_std__vectorTemplateOfVersionInfo(soap, -1));
    if (CEvhostClient::ReadSettings(GetSessionManagerOf(soap).GetServerConfig()).endpoint.empty()) {
        KVLOG(KvLogDebug, L"No event manager is configured; its versions are not listed");
        return SOAP_OK;
    }
    try {
        CEvhostClient::Call call;
        VersionInfoArrayResponse answer;
        answer.return_.array = nullptr;
        call.Check(call.Client().getVersionInfo(answer));
        if (answer.return_.array) *result.mcEvhostVersions.array = *answer.return_.array;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The versions of the event manager cannot be read: " << e.text());
    }
    return SOAP_OK;
}
