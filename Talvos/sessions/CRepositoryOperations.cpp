#include "sessions/CRepositoryOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "sessions/SoftwareWireConversions.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"
#include "repository/ProductTemplates.h"
#include "service/CKvExceptionBase.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvNodeException.h"
#include "service/IReportLibraries.h"
#include "service/CServerServiceConfig.h"
#include "service/CXmlStorage.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"

#include "mirror/AutomaticUpdateModeHandler.h"
#include "scheduler/CServerMaintenance.h"
#include "scheduler/CServerUpdater.h"
#include "nodes/NodeTreeMessages.h"

#include <cstdint>
#include <string>
#include <vector>

// The console's operations on the software repository. Every change needs
// the right "All" (a package may bring code that the server loads); file
// names from requests are plain names inside their folders. The update
// mirror's product updates are a part of the server that this build does not
// have: those operations check what the request may do, then answer that the
// part is not available.

namespace {

constexpr unsigned int kNoSession = 5;
constexpr unsigned int kRefused = 1208;
// "The request could not be carried out."
constexpr uint32_t kRequestFailed = 33;
constexpr uint32_t kBusy = 7404;
constexpr uint32_t kPackageRefused = 7112;
constexpr uint32_t kMirrorUpdatingOnAdd = 7781;
constexpr uint32_t kMirrorUpdatingOnDelete = 7782;
constexpr uint32_t kNodeBusy = 30005;

const wchar_t* const kRepository = L"The software repository";
const wchar_t* const kMirror = L"The update mirror";
const wchar_t* const kUpdater = L"The server updater";

CSoftwareRepository& Repository() {
    CSoftwareRepository* repository = ::GetSoftwareRepository();
    if (!repository) CKvSession::ThrowNotAvailableYet(kRepository);
    return *repository;
}

// The busy rule: while an import or update holds the repository, 7404.
CSoftwareRepository& IdleRepository() {
    CSoftwareRepository& repository = Repository();
    if (repository.IsBusy()) ThrowServerMessage(-1, kBusy);
    return repository;
}

// While the automatic package synchronisation is on, packages are neither
// added nor deleted during a mirror's update: the message names the first
// mirror that runs one.
void RefuseWhileAMirrorUpdates(struct soap* soap, uint32_t message) {
    CKvSessionManager& manager = GetSessionManagerOf(soap);
    if (!manager.GetServerConfig().GetGuxAutomaticPackageSync()) return;
    AutomaticUpdateModeHandler* mirrors = manager.GetServerGuxInterface();
    if (!mirrors) return;
    std::vector<std::wstring> names;
    mirrors->ListMirrors(names);
    for (const std::wstring& name : names) {
        bool updating = false;
        try {
            updating = mirrors->IsUpdating(name);
        } catch (const Exception&) {
            continue;  // removed meanwhile
        }
        if (updating) throw MakeNodeException(message, name);
    }
}

// Whether a job holds a computer that has the software.
bool SoftwareHeldByJob(CNodeContainer& nodes, uint32_t softwareId) {
    CNodeContainer::IdList computers;
    nodes.CollectComputerIds(CNodeContainer::kRootId, computers, false);
    for (uint32_t id : computers)
        if (nodes.NodeHasSoftwareID(id, softwareId, true, false) && nodes.IsNodeBusy(id)) return true;
    return false;
}

}  // namespace

bool CompleteArrivedPackage(CKvSession& session, CSoftwareRepository& repository, const CSoftwarePackageInfo& entry) {
    if (entry.GetWithInstaller()) session.RestoreRootProductData(entry.GetId());
    bool accepted = false;
    try {
        accepted = session.OnSoftwareAdded(entry.GetId());
    } catch (...) {
        // A mirror refused the product (7735): the mirrors that took it
        // before are told that it is gone, the package leaves the repository
        // and its index, and the console hears why.
        KVLOG(KvLogWarning, L"The package " << entry.GetName() << L" (" << entry.GetId()
                                            << L") was refused by a mirror and is removed");
        try {
            session.OnSoftwareRemoved(entry.GetId());
        } catch (const Exception& e) {
            KVLOG(KvLogWarning,
                  L"The mirrors could not be told of the removal of " << entry.GetId() << L": " << e.text());
        }
        repository.RemoveSoftware(entry.GetId());
        throw;
    }
    if (accepted) return true;
    KVLOG(KvLogWarning,
          L"The package " << entry.GetName() << L" (" << entry.GetId() << L") was refused and is removed");
    repository.RemoveSoftware(entry.GetId());
    return false;
}

namespace {

// The reporting library that a completed file set names, from its folder.
void LoadPackageReportLibrary(CSoftwareRepository& repository, const CSoftwarePackageInfo& entry) {
    IReportLibraries* libraries = GetReportLibraries();
    if (entry.GetReportLib().empty() || !libraries) return;
    std::lock_guard<std::recursive_mutex> lock(libraries->Lock());
    if (libraries->HasLibrary(entry.GetId())) return;
    libraries->LoadLibrary(entry.GetId(), repository.GetPackageFilePath(entry, entry.GetReportLib()));
}

// A request that sends a file of a plain file set: without a session the
// code 5 and null; else the administrator check and the name check (the
// name becomes a file of the entry's folder).
CKvSession* AdministratorFileRequest(struct soap* soap, const char* wireFileName, unsigned int& code,
                                     std::wstring& fileName) {
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        code = kNoSession;
        return nullptr;
    }
    fileName = WireText(wireFileName);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    RequirePlainFileName(fileName);
    return session;
}

// A request that uploads a package file: without a session message 33; a
// package may bring code that the server loads, so only an administrator
// adds one; the name becomes a file of the session's upload folder.
CKvSession* AdministratorPackageRequest(struct soap* soap, const char* wireFileName, std::wstring& fileName) {
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) ThrowServerMessage(-1, kRequestFailed);
    fileName = WireText(wireFileName);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    RequirePlainFileName(fileName);
    return session;
}

// A console record that the index can store: a name that is not "Default",
// plain file names, no line breaks.
bool IsStorableRecord(const CSoftwarePackageInfo& entry) {
    if (entry.GetName().empty() || entry.GetName() == L"Default" || entry.GetTemplateFile() == L"Default") return false;
    if (!entry.FindUnsafeFileName().empty()) return false;
    for (const std::wstring* text : {&entry.GetName(), &entry.GetVersion()})
        for (wchar_t c : *text)
            if (c < 0x20) return false;
    return true;
}

}  // namespace

int CRepositoryOperations::GetAllSoftware(struct soap* soap, bool bThrowIfLocked, CSoapDynamicByteArray& result) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) {
        result.ulError = kNoSession;
        return SOAP_OK;
    }
    CSoftwareRepository& repository = bThrowIfLocked ? IdleRepository() : Repository();
    CConfigTree list;
    repository.ListSoftware(list);
    char* text = nullptr;
    int length = 0;
    result.ulError = kRefused;
    if (!CXmlStorage::SaveToSoapString(soap, list, text, length)) return SOAP_OK;
    result.pchData = reinterpret_cast<unsigned char*>(text);
    result.__sizepchData = length;
    result.ulError = 0;
    return SOAP_OK;
}

int CRepositoryOperations::GetModifyableSoftware(struct soap* soap, std::vector<unsigned int>& ids) {
    CKvSession* session = LookupConsoleSession(soap);
    ReleaseRequest(soap);
    if (!session) return SOAP_OK;
    CSoftwareRepository& repository = Repository();
    for (uint32_t id : repository.GetSoftwareIds()) {
        CPluginConfigData defaults;
        bool hasSetup = false;
        if (repository.GetSetupDefaults(id, defaults, hasSetup)) {
            if (hasSetup) ids.push_back(id);
            continue;
        }
        CProductTemplate productTemplate;
        if (BuildProductConfigTemplate(repository, id, productTemplate) &&
            productTemplate.setup.flags != kConfigurationNotAvailable)
            ids.push_back(id);
    }
    return SOAP_OK;
}

int CRepositoryOperations::PrepareAddSoftwarePackage(struct soap* soap, char* szFileName, struct empty*) {
    std::wstring fileName;
    CKvSession* session = AdministratorPackageRequest(soap, szFileName, fileName);
    RefuseWhileAMirrorUpdates(soap, kMirrorUpdatingOnAdd);
    PrepareUploadFile(soap, session->GetSessionData().GetTempPath() + L"/" + fileName);
    return SOAP_OK;
}

int CRepositoryOperations::AddSoftwarePackage(struct soap* soap, char* szFileName, struct xsd__base64Binary,
                                              CSoapSoftware& result) {
    std::wstring fileName;
    CKvSession* session = AdministratorPackageRequest(soap, szFileName, fileName);
    CSoftwareRepository& repository = IdleRepository();
    const std::wstring temp = session->GetSessionData().GetTempPath();
    std::list<CSoftwarePackageInfo> added;
    try {
        // The repository's own message says why an import failed (a package
        // that is present, a refused plug-in, a damaged archive ...).
        repository.AddSoftwarePackage(temp + L"/" + fileName, added);
    } catch (const CKvLocalizedException&) {
        DeleteDirectoryContentsQuietly(temp);
        throw;
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The package " << fileName << L" could not be added: " << e.text());
        DeleteDirectoryContentsQuietly(temp);
        ThrowServerMessage(-1, kPackageRefused);
    }
    DeleteDirectoryContentsQuietly(temp);
    if (added.empty()) return SOAP_EOM;
    // The root carries the new products' defaults or template data; the
    // mirrors learn of them.
    for (const CSoftwarePackageInfo& entry : added) CompleteArrivedPackage(*session, repository, entry);
    SoftwarePackageToWire(added.front(), result);
    result.mbHasConfigSettings = session->GetNodeContainer().HasProductSettings(added.front().GetId());
    return SOAP_OK;
}

int CRepositoryOperations::PrepareSendTempSoftware(struct soap* soap, unsigned int ulSoftwareNodeID, char* szFileName,
                                                   unsigned int& ulRet) {
    std::wstring fileName;
    CKvSession* session = AdministratorFileRequest(soap, szFileName, ulRet, fileName);
    if (!session) return SOAP_OK;
    CSoftwareRepository& repository = Repository();
    // Only a plain file set takes uploaded files.
    if (!repository.IsTempSoftware(ulSoftwareNodeID)) {
        ulRet = kRefused;
        return SOAP_OK;
    }
    PrepareUploadFile(soap, repository.GetPackageFilePath(ulSoftwareNodeID, fileName));
    ulRet = 0;
    return SOAP_OK;
}

int CRepositoryOperations::SendTempSoftware(struct soap* soap, unsigned int ulSoftwareNodeID, char* szFileName,
                                            struct xsd__base64Binary, unsigned int& ulRet) {
    std::wstring fileName;
    CKvSession* session = AdministratorFileRequest(soap, szFileName, ulRet, fileName);
    if (!session) return SOAP_OK;
    CSoftwareRepository& repository = IdleRepository();
    ulRet = repository.IsTempSoftware(ulSoftwareNodeID) && repository.AddFileToSoftware(ulSoftwareNodeID, fileName)
                ? 0
                : kRefused;
    return SOAP_OK;
}

int CRepositoryOperations::TempSoftwareComplete(struct soap* soap, unsigned int ulSoftwareNodeID, unsigned int& ulRet) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulRet = kNoSession;
        return SOAP_OK;
    }
    ReleaseRequest(soap);
    // Completing an entry may load a library that it names.
    session->CheckAdministrator();
    CSoftwareRepository& repository = IdleRepository();
    if (!repository.HasSoftware(ulSoftwareNodeID)) return SOAP_OK;
    const CSoftwarePackageInfo entry = repository.GetSoftware(ulSoftwareNodeID);
    if (!CompleteArrivedPackage(*session, repository, entry)) return SOAP_OK;
    try {
        LoadPackageReportLibrary(repository, entry);
    } catch (const CKvLocalizedException&) {
        // The entry is kept; the console hears why its library is missing.
        repository.SaveIni();
        throw;
    }
    repository.SaveIni();
    return SOAP_OK;
}

int CRepositoryOperations::InsertTempSoftware(struct soap* soap, CSoapSoftware* pcSoftware,
                                              CSoapNodeIDAndError& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    CSoftwarePackageInfo entry;
    if (pcSoftware) SoftwarePackageFromWire(*pcSoftware, entry);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CSoftwareRepository& repository = IdleRepository();
    entry.SetWithInstaller(false);
    result.ulErrorCode = kRefused;
    if (!pcSoftware || !IsStorableRecord(entry)) return SOAP_OK;
    try {
        uint32_t id = 0;
        repository.AddSoftware(entry, id);
        result.ulNewNodeID = id;
        result.ulErrorCode = 0;
        PostSoftwareChangeNotification(id, 0);
    } catch (const CKvExceptionBase& e) {
        result.ulErrorCode = e.code;
    }
    return SOAP_OK;
}

int CRepositoryOperations::ChangeSoftwarePackage(struct soap* soap, unsigned int, CSoapSoftware* pcSoftware,
                                                 struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    CSoftwarePackageInfo entry;
    if (pcSoftware) SoftwarePackageFromWire(*pcSoftware, entry);
    ReleaseRequest(soap);
    session->CheckAdministrator();
    if (!pcSoftware) return SOAP_OK;
    CSoftwareRepository& repository = Repository();
    // Only MaxCount and Version are taken; a version the index cannot carry
    // is refused.
    entry.SetName(repository.GetSoftwareName(entry.GetId()));
    if (!IsStorableRecord(entry)) ThrowServerMessage(-1, kRequestFailed);
    repository.ChangeSoftwarePackage(entry);
    return SOAP_OK;
}

int CRepositoryOperations::DeleteSoftware(struct soap* soap, unsigned int ulID, unsigned int& ulRet) {
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulRet = kNoSession;
        return SOAP_OK;
    }
    session->CheckAdministrator();
    RefuseWhileAMirrorUpdates(soap, kMirrorUpdatingOnDelete);
    try {
        if (SoftwareHeldByJob(session->GetNodeContainer(), ulID)) throw CKvNodeException(kNodeBusy);
        CSoftwareRepository& repository = IdleRepository();
        ulRet = kRefused;
        if (!repository.HasSoftware(ulID) || !session->OnSoftwareRemoved(ulID)) return SOAP_OK;
        ulRet = repository.RemoveSoftware(ulID) ? 0 : kRefused;
    } catch (const CKvExceptionBase& e) {
        ulRet = e.code;
    }
    return SOAP_OK;
}

int CRepositoryOperations::GetCheckSoftwareFile(struct soap* soap, unsigned int ulSoftwareID, int iWhichFile,
                                                std::string cExistingHash,
                                                struct GetCheckSoftwareFileResponse& result) {
    ClearDimeCallbacks(soap);
    const std::wstring digest = WireText(cExistingHash);
    ReleaseRequest(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    std::wstring path;
    if (!Repository().CheckSoftwareFile(ulSoftwareID, iWhichFile, digest, path) && !path.empty())
        AttachFileToReply(soap, result.cFile, path);
    return SOAP_OK;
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

// A package update of the server's maintenance, which checks the default
// mirror itself (7668): an administrator's request.
template <class Work>
int PackageUpdate(struct soap* soap, Work work) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->CheckAdministrator();
    CServerMaintenance* maintenance = GetSessionManagerOf(soap).GetServerMaintenance();
    if (!maintenance) CKvSession::ThrowNotAvailableYet(kUpdater);
    work(*maintenance);
    return SOAP_OK;
}

int CRepositoryOperations::UpdateSoftware(struct soap* soap, unsigned int ulSoftwareID, struct empty*) {
    // The updater fetches the package's new files; the repository takes them over.
    return PackageUpdate(soap,
                         [&](CServerMaintenance& maintenance) { maintenance.UpdateSoftwarePackage(ulSoftwareID); });
}

int CRepositoryOperations::UpdateServer(struct soap* soap, struct empty*) {
    return UpdateFromDefaultMirror(soap, 0, [](CKvSessionManager& manager) {
        CServerUpdater* updater = manager.GetServerUpdater();
        if (!updater) CKvSession::ThrowNotAvailableYet(kUpdater);
        updater->UpdateServer();
    });
}

int CRepositoryOperations::UpdateAll(struct soap* soap, struct empty*) {
    return PackageUpdate(soap, [](CServerMaintenance& maintenance) { maintenance.UpdateAllPackages(); });
}

int CRepositoryOperations::UpdateProduct(struct soap* soap, unsigned int ulNodeID, unsigned int ulProductID,
                                         struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    session->UpdateProduct(ulNodeID, ulProductID);
    return SOAP_OK;
}
