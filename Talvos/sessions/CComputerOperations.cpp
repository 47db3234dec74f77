#include "sessions/CComputerOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CRepositoryOperations.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/ServerTaskRecords.h"
#include "sessions/WireConversions.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvExceptionBase.h"
#include "service/CXmlStorage.h"
#include "service/ServerGlobals.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kNoSession = 5;
constexpr unsigned int kRefused = 1208;
constexpr unsigned int kNoFile = 2;
// "The request could not be carried out."
constexpr uint32_t kRequestFailed = 33;
constexpr uint32_t kFileNotAccessible = 7115;
constexpr uint32_t kBusy = 7404;
constexpr uint32_t kAnyNumberOfComputers = 0xFFFFFFFFu;
const wchar_t* const kTemporaryEntryName = L"Temporary Software Entry";

CSoftwareRepository& IdleRepository() {
    CSoftwareRepository* repository = ::GetSoftwareRepository();
    if (!repository) CKvSession::ThrowNotAvailableYet(L"The software repository");
    // While an import or update holds the repository, 7404.
    if (repository->IsBusy()) ThrowServerMessage(-1, kBusy);
    return *repository;
}

std::vector<uint32_t> IdsOf(const CSoapNodeIDs& nodes) {
    std::vector<uint32_t> ids;
    if (nodes.pulNodeIDs && nodes.__sizepulNodeIDs > 0)
        ids.assign(nodes.pulNodeIDs, nodes.pulNodeIDs + nodes.__sizepulNodeIDs);
    return ids;
}

// The command data: an XML document of configuration sections.
bool ParseCommandData(const CSoapDynamicByteArray& data, CConfigTree& command) {
    if (!data.pchData || data.__sizepchData <= 0) return false;
    return CXmlStorage::LoadFromBuffer(command, reinterpret_cast<const char*>(data.pchData),
                                       static_cast<size_t>(data.__sizepchData));
}

// The frame of the operations on a set of computers that answer in an error
// field: 5 without a session, else the step's outcome as RunForErrorCode gives
// it. The step gets the session and the requested nodes, groups resolved to
// their computers.
template <class Step>
int RunOnComputers(struct soap* soap, const CSoapNodeIDs& nodes, unsigned int& code, Step step) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        code = kNoSession;
        return SOAP_OK;
    }
    const std::vector<uint32_t> ids = session->ResolveNodeIds(IdsOf(nodes));
    ReleaseRequest(soap);
    code = RunForErrorCode([&] { return step(*session, ids); });
    return SOAP_OK;
}

}  // namespace

int CComputerOperations::SendCommandAsync(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                          CSoapDynamicByteArray cTempData, unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    CConfigTree command;
    const bool parsed = ParseCommandData(cTempData, command);
    ReleaseRequest(soap);
    if (!parsed) {
        ulErrorCode = kRefused;
        return SOAP_OK;
    }
    // A refusal is reported as one: the reply's initial value would read as
    // success.
    ulErrorCode = session->SendCommandAsync(ulNodeID, ulSoftwareID, command) ? 0 : kRefused;
    return SOAP_OK;
}

int CComputerOperations::SendCommandAsyncNodes(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                                               CSoapDynamicByteArray cTempData, unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    const std::vector<uint32_t> ids = session->ResolveNodeIds(IdsOf(cNodes));
    CConfigTree command;
    const bool parsed = ParseCommandData(cTempData, command);
    ReleaseRequest(soap);
    session->CheckNodesPermission(ids, gExecuteCommands);
    if (!parsed) {
        ulErrorCode = kRefused;
        return SOAP_OK;
    }
    ulErrorCode = 0;
    for (uint32_t id : ids) {
        if (!session->SendCommandAsync(id, ulSoftwareID, command)) {
            ulErrorCode = kRefused;
            break;
        }
    }
    return SOAP_OK;
}

int CComputerOperations::SendTempSync(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareID,
                                      CSoapDynamicByteArray cTempData, CSoapDynamicByteArray& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.ulError = kNoSession;
        return SOAP_OK;
    }
    CConfigTree command;
    const bool parsed = ParseCommandData(cTempData, command);
    ReleaseRequest(soap);
    result.ulError = kRefused;
    if (!parsed) return SOAP_OK;
    try {
        CConfigTree answer;
        if (!session->SendTempSync(ulNodeID, ulSoftwareID, command, answer)) return SOAP_OK;
        char* text = nullptr;
        int length = 0;
        if (!CXmlStorage::SaveToSoapString(soap, answer, text, length)) return SOAP_OK;
        result.pchData = reinterpret_cast<unsigned char*>(text);
        result.__sizepchData = length;
        result.ulError = 0;
    } catch (const CKvExceptionBase& e) {
        result.ulError = e.code;
    }
    return SOAP_OK;
}

int CComputerOperations::GetComputerInfoAsync(struct soap* soap, unsigned int ulID, bool bNetworkOrGroup,
                                              unsigned int& ulErrorCode) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulErrorCode = kNoSession;
        return SOAP_OK;
    }
    ReleaseRequest(soap);
    CVirtualGroupsHandler* groups = session->GetSessionManager().GetVirtualGroupsHandler();
    if (groups && groups->IsContainerId(ulID)) return SOAP_OK;
    ulErrorCode = 0;
    for (uint32_t id : session->ResolveNodeIds({ulID})) {
        if (!session->RequestComputerInfo(id, bNetworkOrGroup, 1, std::wstring(), std::wstring())) {
            ulErrorCode = kRefused;
            break;
        }
    }
    return SOAP_OK;
}

int CComputerOperations::GetComputerInfoAsyncExt(struct soap* soap, unsigned int ulNodeID, char* cLogin,
                                                 char* cPassword, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->RequestComputerInfo(ulNodeID, false, 1, WireText(cLogin), WireText(cPassword));
    ReleaseRequest(soap);
    return SOAP_OK;
}

int CComputerOperations::GetComputerInfoAsyncExt2(struct soap* soap, unsigned int ulNodeID, char* cLogin,
                                                  char* cPassword, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->RequestComputerInfo(ulNodeID, false, 2, WireText(cLogin), WireText(cPassword));
    ReleaseRequest(soap);
    return SOAP_OK;
}

int CComputerOperations::TriggerPull(struct soap* soap, unsigned int ulID, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ReleaseRequest(soap);
    for (uint32_t id : session->ResolveNodeIds({ulID}))
        session->RequestComputerInfo(id, false, 0, std::wstring(), std::wstring());
    return SOAP_OK;
}

int CComputerOperations::InstallComputers(struct soap* soap, char* szLogin, char* szPassword, CSoapNodeIDs cNodes,
                                          unsigned int ulSoftwareID, unsigned int& ulRet) {
    const std::wstring login = WireText(szLogin);
    const std::wstring password = WireText(szPassword);
    return RunOnComputers(soap, cNodes, ulRet, [&](CKvSession& session, const std::vector<uint32_t>& ids) {
        return session.InstallComputers(ids, ulSoftwareID, login, password);
    });
}

int CComputerOperations::UnInstallComputers(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                                            unsigned int& ulRet) {
    return RunOnComputers(soap, cNodes, ulRet, [&](CKvSession& session, const std::vector<uint32_t>& ids) {
        return session.UnInstallComputers(ids, ulSoftwareID);
    });
}

int CComputerOperations::UpdateComputerConfig(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareID,
                                              unsigned int& ulErrorCode) {
    return RunOnComputers(soap, cNodes, ulErrorCode, [&](CKvSession& session, const std::vector<uint32_t>& ids) {
        return session.UpdateComputerConfig(ids, ulSoftwareID);
    });
}

int CComputerOperations::CopyFilesToComputers(struct soap* soap, CSoapNodeIDs cNodeIDs, unsigned int ulProductID,
                                              unsigned int ulTempSoftwareID, char* pcFileName, char* pcCommandLine,
                                              unsigned int& ulRet) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        ulRet = kNoSession;
        return SOAP_OK;
    }
    const std::vector<uint32_t> ids = IdsOf(cNodeIDs);
    const std::wstring fileName = WireText(pcFileName);
    const std::wstring commandLine = WireText(pcCommandLine);
    ReleaseRequest(soap);
    session->CheckFileCopyPermission(ids, ulProductID);
    ulRet = RunForErrorCode([&] {
        for (uint32_t id : ids)
            if (!session->CopyFileToComputers(id, ulProductID, ulTempSoftwareID, fileName, commandLine)) return false;
        return true;
    });
    return SOAP_OK;
}

int CComputerOperations::PrepareCopyFileToComputers(struct soap* soap, unsigned int, char* pcFileName,
                                                    unsigned int& ulFileID) {
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    // The name becomes a file of the entry's folder.
    const std::wstring fileName = WireText(pcFileName);
    ReleaseRequest(soap);
    RequirePlainFileName(fileName);
    CSoftwareRepository& repository = IdleRepository();
    // The upload goes into a temporary software entry of its own: a plain
    // file set without installer that any number of computers may get.
    CSoftwarePackageInfo entry;
    entry.SetName(kTemporaryEntryName);
    entry.SetMaxCount(kAnyNumberOfComputers);
    entry.SetWithInstaller(false);
    uint32_t id = 0;
    repository.AddSoftware(entry, id);
    PostSoftwareChangeNotification(id, 0);
    try {
        PrepareUploadFile(soap, repository.GetPackageFilePath(id, fileName));
    } catch (...) {
        // An entry whose file cannot be written would stay empty forever.
        repository.RemoveSoftware(id);
        throw;
    }
    ulFileID = id;
    return SOAP_OK;
}

int CComputerOperations::CopyFileToComputers(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                             unsigned int ulSoftwareID, unsigned int ulFileID, char* pcFileName,
                                             struct xsd__base64Binary, struct empty*) {
    // The attachment has been written into the prepared file while the
    // request was read; nothing more may go there.
    ClearDimeCallbacks(soap);
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::wstring fileName = WireText(pcFileName);
    ReleaseRequest(soap);
    session->CheckFileCopyPermission(cNodeIds, ulSoftwareID);
    RequirePlainFileName(fileName);
    CSoftwareRepository& repository = IdleRepository();
    // Only a temporary entry takes the file, and only one that was uploaded.
    const std::wstring path = repository.GetPackageFilePath(ulFileID, fileName);
    if (!repository.IsTempSoftware(ulFileID) || !FileExists(path)) ThrowServerMessage(-1, kFileNotAccessible, path);
    // The uploaded file becomes the entry's content; the completed entry is
    // announced and kept in the index before any computer is asked for it.
    const std::list<std::wstring> files = repository.GetSoftware(ulFileID).GetFiles();
    if (std::find(files.begin(), files.end(), fileName) == files.end() &&
        !repository.AddFileToSoftware(ulFileID, fileName))
        ThrowServerMessage(-1, kRequestFailed);
    if (!CompleteArrivedPackage(*session, repository, repository.GetSoftware(ulFileID)))
        ThrowServerMessage(-1, kRequestFailed);
    repository.SaveIni();
    // The file goes into the product's own folder on each computer; nothing
    // is run there. A computer that cannot get it ends the request with a
    // fault, so that the console does not take the copy for done; a refusal
    // of the node tree (30005 while a job holds a computer) keeps its code.
    try {
        for (uint32_t id : cNodeIds)
            if (!session->CopyFileToComputers(id, ulSoftwareID, ulFileID, L"\\", std::wstring()))
                ThrowServerMessage(-1, kRequestFailed);
    } catch (const CKvExceptionBase& e) {
        ThrowServerMessage(static_cast<int32_t>(e.code), kRequestFailed);
    }
    return SOAP_OK;
}

int CComputerOperations::GetNodesCommands(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                          struct CNodeCommands& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::vector<uint32_t> ids = session->ResolveNodeIds(cNodeIds);
    std::vector<uint32_t> unionIds;
    std::vector<uint32_t> intersection;
    bool online = true;
    if (!session->GetNodesSoftwareInfo(ids, unionIds, intersection, nullptr, false, online)) return SOAP_OK;
    std::vector<NodeCommandRecord> commands;
    for (uint32_t softwareId : unionIds) session->GetSoftwareCommands(softwareId, commands);
    result.mcInstSoftware.mpcSoftwareNodesUnion = soap_new_std__vectorTemplateOfDWORD(soap, -1);
    if (!result.mcInstSoftware.mpcSoftwareNodesUnion) return SOAP_EOM;
    AppendIdList(unionIds, *result.mcInstSoftware.mpcSoftwareNodesUnion);
    NodeCommandInfoListToWire(commands, result.mcCommandInfos);
    return SOAP_OK;
}

int CComputerOperations::GetNodesCommand(struct soap* soap, std::vector<unsigned int> cNodeIds,
                                         unsigned int ulSoftwareNodeID, unsigned int ulCommandID,
                                         struct CConfigData& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const std::vector<uint32_t> ids = session->ResolveNodeIds(cNodeIds);
    if (ids.empty()) return SOAP_OK;
    ConfigurationRecord description;
    CConfigTree data;
    session->GetNodeCommand(ids.front(), ulSoftwareNodeID, ulCommandID, description, data);
    result.mpcTemplate = soap_new_Configuration(soap);
    result.mpcCommandData = soap_new_CSoapDynamicByteArray(soap);
    if (!result.mpcTemplate || !result.mpcCommandData) return SOAP_EOM;
    ConfigurationToWire(soap, description, *result.mpcTemplate);
    char* text = nullptr;
    int length = 0;
    if (!CXmlStorage::SaveToSoapString(soap, data, text, length)) return SOAP_EOM;
    result.mpcCommandData->pchData = reinterpret_cast<unsigned char*>(text);
    result.mpcCommandData->__sizepchData = length;
    return SOAP_OK;
}

int CComputerOperations::GetCommandTasks(struct soap* soap, unsigned int ulNodeID, ExtTaskArrayResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ServerTaskList tasks;
    session->GetCommandTasks(ulNodeID, tasks);
    ExtTaskListToWire(soap, tasks, result.return_);
    return SOAP_OK;
}

int CComputerOperations::GetFileFromAgent(struct soap* soap, unsigned int ulNodeID, unsigned int ulSoftwareNodeID,
                                          char* szFileName, CBinaryRet& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) {
        result.mulError = kNoSession;
        return SOAP_OK;
    }
    const std::wstring fileName = WireText(szFileName);
    ReleaseRequest(soap);
    std::wstring localPath;
    if (!session->GetFileFromAgent(ulNodeID, ulSoftwareNodeID, fileName, localPath)) {
        result.mulError = kNoFile;
        return SOAP_OK;
    }
    AttachFileToReply(soap, result.mcData, localPath);
    result.mulError = 0;
    return SOAP_OK;
}
