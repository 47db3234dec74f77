#include "sessions/CRepositoryOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "service/CKvLocalizedException.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "scheduler/CServerUpdater.h"
#include "nodes/NodeTreeMessages.h"

#include <cstdint>
#include <string>
#include <vector>

// The repository of software packages and the update mirror's product
// updates are parts of the server that this build does not have: the
// operations find the session and check what the request may do (rights,
// file names), then answer that the part is not available. The product
// update of computers and the software of nodes work on the node tree.

namespace {

constexpr unsigned int kNoSession = 5;
constexpr unsigned int kRefused = 1208;

const wchar_t* const kRepository = L"The software repository";
const wchar_t* const kMirror = L"The update mirror";
const wchar_t* const kUpdater = L"The server updater";

// A request that only an administrator may make, for a part that this build
// does not have: nothing without a session; otherwise the administrator
// check, then the answer that the part is not available.
int AdministratorRequestForMissingPart(struct soap* soap, const wchar_t* part) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CKvSession::ThrowNotAvailableYet(part);
}

// A file that an administrator sends into the repository, which this build
// does not have: without a session, the error code of the reply (when it has
// one) says so; otherwise the administrator check and the check of the name
// (it becomes a file of a folder in the repository), then the answer that
// the repository is not available.
int AdministratorFileForMissingRepository(struct soap* soap, const char* wireFileName, unsigned int* errorCode) {
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        if (errorCode) *errorCode = kNoSession;
        return SOAP_OK;
    }
    const std::wstring fileName = WireText(wireFileName);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    RequirePlainFileName(fileName);
    CKvSession::ThrowNotAvailableYet(kRepository);
}

}  // namespace

int CRepositoryOperations::GetAllSoftware(struct soap* soap, bool, CSoapDynamicByteArray& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.ulError = kNoSession;
        return SOAP_OK;
    }
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::GetModifyableSoftware(struct soap* soap, std::vector<unsigned int>&) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::PrepareAddSoftwarePackage(struct soap* soap, char* szFileName, struct empty*) {
    // A package may bring code that the server loads: only an administrator
    // adds one.
    return AdministratorFileForMissingRepository(soap, szFileName, nullptr);
}

int CRepositoryOperations::AddSoftwarePackage(struct soap* soap, char*, struct xsd__base64Binary, CSoapSoftware&) {
    ClearDimeCallbacks(soap);
    return AdministratorRequestForMissingPart(soap, kRepository);
}

int CRepositoryOperations::PrepareSendTempSoftware(struct soap* soap, unsigned int, char* szFileName,
                                                   unsigned int& ulRet) {
    // The name becomes a file of the entry's folder in the repository.
    return AdministratorFileForMissingRepository(soap, szFileName, &ulRet);
}

int CRepositoryOperations::SendTempSoftware(struct soap* soap, unsigned int, char* szFileName,
                                            struct xsd__base64Binary, unsigned int& ulRet) {
    return AdministratorFileForMissingRepository(soap, szFileName, &ulRet);
}

int CRepositoryOperations::TempSoftwareComplete(struct soap* soap, unsigned int, unsigned int& ulRet) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulRet = kNoSession;
        return SOAP_OK;
    }
    ReleaseRequest(soap);
    // Completing an entry may load a library that it names.
    session->CheckAdministrator();
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::InsertTempSoftware(struct soap* soap, CSoapSoftware*, CSoapNodeIDAndError& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::ChangeSoftwarePackage(struct soap* soap, unsigned int, CSoapSoftware*, struct empty*) {
    return AdministratorRequestForMissingPart(soap, kRepository);
}

int CRepositoryOperations::DeleteSoftware(struct soap* soap, unsigned int, unsigned int& ulRet) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulRet = kNoSession;
        return SOAP_OK;
    }
    session->CheckAdministrator();
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::GetCheckSoftwareFile(struct soap* soap, unsigned int, int, std::string,
                                                struct GetCheckSoftwareFileResponse&) {
    ClearDimeCallbacks(soap);
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CKvSession::ThrowNotAvailableYet(kRepository);
}

int CRepositoryOperations::GetNodesSoftwareInfo(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                                bool ignorePendingOps, CSoftwareInfoResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.return_.ulError = kNoSession;
        return SOAP_OK;
    }
    const std::vector<uint32_t> ids = session->ResolveNodeIds(cNodeIds);
    ReleaseRequest(soap);
    std::vector<uint32_t> unionIds;
    std::vector<uint32_t> intersection;
    std::vector<uint32_t> matching;
    bool online = true;
    bool found = false;
    try {
        found = session->GetNodesSoftwareInfo(ids, unionIds, intersection, &matching, ignorePendingOps, online);
    } catch (const CKvLocalizedException&) {
        // The reply keeps what was gathered.
    }
    CSoftwareInfo& info = result.return_;
    info.mpcSoftwareNodesUnion = soap_new_std__vectorTemplateOfDWORD(soap, -1);
    info.mpcSoftwareNodesIntersection = soap_new_std__vectorTemplateOfDWORD(soap, -1);
    info.mpcOsMatchingSoftware = soap_new_std__vectorTemplateOfDWORD(soap, -1);
    if (!info.mpcSoftwareNodesUnion || !info.mpcSoftwareNodesIntersection || !info.mpcOsMatchingSoftware)
        return SOAP_EOM;
    AppendIdList(unionIds, *info.mpcSoftwareNodesUnion);
    AppendIdList(intersection, *info.mpcSoftwareNodesIntersection);
    AppendIdList(matching, *info.mpcOsMatchingSoftware);
    info.mbComputerOnline = online;
    info.ulError = found ? 0 : kRefused;
    return SOAP_OK;
}

namespace {

// An update from the default mirror: an administrator's request, and the
// default mirror must hold update files for the product (7668) before the
// work runs.
template <class Work>
int UpdateFromDefaultMirror(struct soap* soap, uint32_t productId, Work work) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CKvSessionManager& manager = GetSessionManagerOf(soap);
    AutomaticUpdateModeHandler* mirrors = manager.GetServerGuxInterface();
    if (!mirrors) CKvSession::ThrowNotAvailableYet(kMirror);
    if (!mirrors->HasUpdateFilesForProduct(session->GetVekDefaultGux(), productId)) throw MakeNodeException(7668);
    work(manager);
    return SOAP_OK;
}

}  // namespace

int CRepositoryOperations::UpdateSoftware(struct soap* soap, unsigned int ulSoftwareID, struct empty*) {
    // The package's new files replace the stored ones in the repository.
    return UpdateFromDefaultMirror(soap, ulSoftwareID,
                                   [](CKvSessionManager&) { CKvSession::ThrowNotAvailableYet(kRepository); });
}

int CRepositoryOperations::UpdateServer(struct soap* soap, struct empty*) {
    return UpdateFromDefaultMirror(soap, 0, [](CKvSessionManager& manager) {
        CServerUpdater* updater = manager.GetServerUpdater();
        if (!updater) CKvSession::ThrowNotAvailableYet(kUpdater);
        updater->UpdateServer();
    });
}

int CRepositoryOperations::UpdateAll(struct soap* soap, struct empty*) {
    return AdministratorRequestForMissingPart(soap, kUpdater);
}

int CRepositoryOperations::UpdateProduct(struct soap* soap, unsigned int ulNodeID, unsigned int ulProductID,
                                         struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->UpdateProduct(ulNodeID, ulProductID);
    return SOAP_OK;
}
