#include "sessions/CAgentOperations.h"

#include "sessions/CAgentsManager.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/WireConversions.h"

#include "nodes/CComputerNode.h"
#include "nodes/CNodeContainer.h"
#include "repository/CSoftwareRepository.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/ComponentTable.h"
#include "service/Md5Digest.h"
#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace {

constexpr uint32_t kMessageRegistrationFailed = 31;
constexpr uint32_t kMessageRegistrationRefused = 32;
constexpr uint32_t kMessageRequestFailed = 33;
constexpr uint32_t kMessageUnregisterFailed = 1036;
constexpr uint32_t kMessageNoAgentsManager = 1037;
constexpr uint32_t kMessageCannotOpen = 7115;
constexpr uint32_t kNoVersion = 0xFFFFFFFF;

[[noreturn]] void ThrowMessage(uint32_t id, int line) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, L"" __FILE__, line);
    e.ReportPortable(id);
    throw e;
}

[[noreturn]] void ThrowMessage(uint32_t id, const std::wstring& parameter, int line) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, L"" __FILE__, line);
    e.ReportPortable(id, parameter);
    throw e;
}

CSoftwareRepository& Repository() {
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) CKvSession::ThrowNotAvailableYet(L"The software repository");
    return *repository;
}

// The installer archive of a product in its package folder; an unknown id
// throws 6004.
std::wstring SetupFilePath(uint32_t productId) {
    CSoftwareRepository& repository = Repository();
    const CSoftwarePackageInfo entry = repository.GetSoftware(productId);
    return repository.GetPackageFilePath(entry, entry.GetInstaller());
}

void ProductInfoToWire(uint32_t productId, BasicProduct& product) {
    const CSoftwarePackageInfo entry = Repository().GetSoftware(productId);
    product.product_id = productId;
    product.product_name = WideToUtf8(entry.GetName());
    product.plugin_name = WideToUtf8(entry.GetPlugin());
    product.setup_name = WideToUtf8(entry.GetInstaller());
}

CAgentsManager& ManagerOf(struct soap* soap) {
    CKvSessionManager& sessions = GetSessionManagerOf(soap);
    CAgentsManager* manager = sessions.GetAgentsManager();
    if (!manager) {
        sessions.GetServerLog().Report(KvLogError, kMessageRequestFailed);
        ThrowMessage(kMessageNoAgentsManager, __LINE__);
    }
    return *manager;
}

AgentCaller CallerOf(struct soap* soap) {
    AgentCaller caller;
    caller.address = GetConnectionRecord(soap).callerAddress;
    const char* guid = soap->header ? soap->header->userData : nullptr;
    if (guid && *guid) {
        caller.hasGuid = true;
        caller.guid = Utf8ToWide(guid);
    }
    return caller;
}

// The manager when the request may report for the computer, else null (the
// refusal is logged; the operation answers as for an unknown computer).
CAgentsManager* CheckedManager(struct soap* soap, uint32_t computerId) {
    CAgentsManager& manager = ManagerOf(soap);
    return manager.CheckAgentComputer(CallerOf(soap), computerId) ? &manager : nullptr;
}

// Registers the calling agent; a refused registration is reported in the
// server log (message 31) and in the log of the computer of that network
// name (message 32), and answered with a fault so that the agent tries again.
RegisteredNodeInfo Register(struct soap* soap, EntityInfo* info, bool behindNat, uint32_t interfaceVersion) {
    if (!info) ThrowMessage(kMessageRegistrationFailed, std::wstring(), __LINE__);
    EntityRecord registration;
    EntityInfoFromWire(*info, registration);
    const AgentCaller caller = CallerOf(soap);
    CAgentsManager& manager = ManagerOf(soap);

    RegisteredNodeInfo answer;
    if (manager.RegisterAgent(caller, registration, answer, behindNat, interfaceVersion)) return answer;

    const std::wstring name = registration.displayName.empty() ? registration.host : registration.displayName;
    manager.GetServerLog().Report(KvLogError, kMessageRegistrationFailed, name);
    CNodeContainer& nodes = manager.GetNodeContainer();
    uint32_t computerId = CNodeContainer::kNoNode;
    if (!registration.host.empty() && nodes.FindComputerByNetName(registration.host, computerId)) {
        CriticalSectionLock tree(nodes.GetTreeLock());
        if (CKvLocalizedLogFile* log = nodes.GetComputerNode(computerId))
            log->Report(KvLogError, kMessageRegistrationRefused);
    }
    ThrowMessage(kMessageRegistrationFailed, name, __LINE__);
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The file an agent may download: a regular file whose canonical path lies
// inside the software repository. Anything else is refused as a file that
// cannot be opened, so that the answer tells nothing about other files.
std::wstring DownloadablePath(struct soap* soap, const std::wstring& requested) {
    std::wstring path = requested;
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    const std::string root =
        CanonicalPath(WideToUtf8(GetSessionManagerOf(soap).GetServerSettings().GetSoftwareDirectory()));
    const std::string file = path.empty() ? std::string() : CanonicalPath(WideToUtf8(path));
    struct stat info {};
    const bool inside = !root.empty() && !file.empty() && file.size() > root.size() + 1 &&
                        file.compare(0, root.size(), root) == 0 && file[root.size()] == '/' &&
                        ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!inside) {
        KVLOG(KvLogWarning, L"An agent's download of " << requested << L" outside the software repository was refused");
        ThrowMessage(kMessageCannotOpen, requested, __LINE__);
    }
    return Utf8ToWide(file);
}

}  // namespace

// ---- Registration ----------------------------------------------------------------

int CAgentOperations::Server__registerAgent(struct soap* soap, EntityInfo* info, unsigned int& id) {
    id = Register(soap, info, false, CAgentsManager::kInterfaceVersionLegacy).id;
    return SOAP_OK;
}

int CAgentOperations::Server__registerAgent2(struct soap* soap, EntityInfo* info, NodeInfo& result) {
    NodeInfoToWire(Register(soap, info, false, CAgentsManager::kInterfaceVersion2), result);
    return SOAP_OK;
}

int CAgentOperations::Server__registerAgent3(struct soap* soap, EntityInfo* info, NodeInfo& result) {
    NodeInfoToWire(Register(soap, info, false, CAgentsManager::kInterfaceVersionNat), result);
    return SOAP_OK;
}

int CAgentOperations::Server__registerAgent4(struct soap* soap, EntityInfo* info, NodeInfo& result) {
    NodeInfoToWire(Register(soap, info, false, CAgentsManager::kInterfaceVersion4), result);
    return SOAP_OK;
}

int CAgentOperations::Server__registerAgent4_newplugins(struct soap* soap, EntityInfo* info, NodeInfo& result) {
    NodeInfoToWire(Register(soap, info, false, CAgentsManager::kInterfaceVersionNewPlugins), result);
    return SOAP_OK;
}

int CAgentOperations::Server__registerAgentNat(struct soap* soap, EntityInfo* info, NodeInfo& result) {
    NodeInfoToWire(Register(soap, info, true, CAgentsManager::kInterfaceVersionNat), result);
    return SOAP_OK;
}

int CAgentOperations::Server__unregisterAgent(struct soap* soap, unsigned int* id, struct empty*) {
    if (!id) ThrowMessage(kMessageUnregisterFailed, __LINE__);
    const uint32_t computerId = *id;
    // A refused caller is answered like one naming an unknown computer.
    if (CAgentsManager* manager = CheckedManager(soap, computerId))
        if (!manager->UnregisterAgent(computerId)) ThrowMessage(kMessageUnregisterFailed, __LINE__);
    return SOAP_OK;
}

// ---- Reports ------------------------------------------------------------------------

int CAgentOperations::Server__notifyStatusChange(struct soap* soap, unsigned int agentid, unsigned int productid,
                                                 int ErrorStatus, struct empty*) {
    if (CAgentsManager* manager = CheckedManager(soap, agentid))
        manager->NotifyStatusChange(agentid, productid, static_cast<uint32_t>(ErrorStatus));
    return SOAP_OK;
}

int CAgentOperations::Server__notifyError(struct soap* soap, unsigned int agentid, unsigned int productid,
                                          int ErrorLevel, char* ErrorString, struct empty*) {
    const std::wstring text = WireText(ErrorString);
    if (CAgentsManager* manager = CheckedManager(soap, agentid))
        manager->NotifyError(agentid, productid, static_cast<uint32_t>(ErrorLevel), text);
    return SOAP_OK;
}

int CAgentOperations::Server__notifyProductsChange(struct soap* soap, unsigned int agentid,
                                                   std::vector<unsigned int> product_ids, struct empty*) {
    const std::vector<uint32_t> products(product_ids.begin(), product_ids.end());
    if (CAgentsManager* manager = CheckedManager(soap, agentid)) manager->NotifyProductsChange(agentid, products);
    return SOAP_OK;
}

int CAgentOperations::Server__notifyConfigurationChange(struct soap* soap, unsigned int agentid, unsigned int productid,
                                                        bool renew, struct empty*) {
    if (CAgentsManager* manager = CheckedManager(soap, agentid))
        manager->NotifyConfigurationChange(agentid, productid, renew);
    return SOAP_OK;
}

int CAgentOperations::Server__notifyGroupChange(struct soap* soap, unsigned int agentid, char* GroupName,
                                                struct empty*) {
    const std::wstring path = WireText(GroupName);
    if (CAgentsManager* manager = CheckedManager(soap, agentid)) manager->NotifyGroupChange(agentid, path);
    return SOAP_OK;
}

int CAgentOperations::Server__notifyStatus(struct soap* soap, unsigned int agentid,
                                           std::vector<ProductStatus> productStatus,
                                           std::vector<ModuleStatus> moduleStatus, struct empty*) {
    if (CAgentsManager* manager = CheckedManager(soap, agentid)) {
        std::vector<NodeProductStatus> products;
        std::vector<NodeModuleStatus> modules;
        ProductStatusArrayFromWire(productStatus, products);
        ModuleStatusArrayFromWire(moduleStatus, modules);
        manager->NotifyStatus(agentid, products, modules);
    }
    return SOAP_OK;
}

int CAgentOperations::Server__notifyVersionInfo(struct soap* soap, unsigned int agentid,
                                                std::vector<VersionInfo> productVersionInfo,
                                                std::vector<VersionInfo> moduleVersionInfo, struct empty*) {
    if (CAgentsManager* manager = CheckedManager(soap, agentid)) {
        std::vector<NodeVersionInfo> products;
        std::vector<NodeVersionInfo> modules;
        VersionInfoFromWire(productVersionInfo, products);
        VersionInfoFromWire(moduleVersionInfo, modules);
        manager->NotifyVersionInfo(agentid, products, modules);
    }
    return SOAP_OK;
}

int CAgentOperations::Server__notifyAgentTasks(struct soap*, unsigned int agentid, TaskArray*, struct empty*) {
    KVLOG(KvLogInfo, L"Drop agent task notification from " << agentid);
    return SOAP_OK;
}

// ---- Pending operations and server tasks -----------------------------------------

int CAgentOperations::Server__getNextPendingOp(struct soap* soap, unsigned int agentid, PendingOpInfoResponse& result) {
    result.return_.pendingOpID = 0;
    result.return_.type = 0;  // ePendingOpNone
    result.return_.productid = 0;
    CAgentsManager* manager = CheckedManager(soap, agentid);
    PendingOpRecord operation;
    if (manager && manager->GetNextPendingOperation(agentid, operation))
        ConvertPendingOpToWire(soap, operation, result.return_);
    return SOAP_OK;
}

int CAgentOperations::Server__removePendingOp(struct soap* soap, unsigned int agentid, unsigned int pendingOpID,
                                              struct empty*) {
    if (CAgentsManager* manager = CheckedManager(soap, agentid))
        if (!manager->RemovePendingOperation(agentid, pendingOpID))
            throw Exception(L"The computer " + std::to_wstring(agentid) + L" holds no pending operation " +
                                std::to_wstring(pendingOpID) + L".",
                            -1);
    return SOAP_OK;
}

int CAgentOperations::Server__getServerTaskVersion(struct soap* soap, unsigned int agentid, unsigned int*& version) {
    CAgentsManager* manager = CheckedManager(soap, agentid);
    version = static_cast<unsigned int*>(soap_malloc(soap, sizeof(unsigned int)));
    if (!version) return SOAP_EOM;
    *version = manager ? manager->GetServerTaskVersion(agentid) : kNoVersion;
    return SOAP_OK;
}

int CAgentOperations::Server__getAllServerTasks(struct soap* soap, unsigned int agentid, TaskArrayResponse& result) {
    result.return_.array = nullptr;
    CAgentsManager* manager = CheckedManager(soap, agentid);
    ServerTaskList tasks;
    if (manager && !manager->GetServerTasks(agentid, tasks)) CKvSession::ThrowNotAvailableYet(L"The server task table");
    ServerTaskListToWire(soap, tasks, result.return_);
    return SOAP_OK;
}

// ---- Software repository and files ---------------------------------------------------

int CAgentOperations::Server__getProductInfo(struct soap*, unsigned int* productid, BasicProductResponse& result) {
    ProductInfoToWire(productid ? *productid : 0, result.return_);
    return SOAP_OK;
}

int CAgentOperations::Server__getProductInfo2(struct soap*, unsigned int, unsigned int productid,
                                              BasicProductResponse& result) {
    ProductInfoToWire(productid, result.return_);
    return SOAP_OK;
}

int CAgentOperations::UpMgr__getProductInfo(struct soap*, unsigned int* productid, BasicProductResponse& result) {
    ProductInfoToWire(productid ? *productid : 0, result.return_);
    return SOAP_OK;
}

int CAgentOperations::Server__getSetupFile(struct soap* soap, unsigned int* productid,
                                           struct Server__getSetupFileResponse& result) {
    AttachFileToReply(soap, result.file, SetupFilePath(productid ? *productid : 0));
    return SOAP_OK;
}

int CAgentOperations::Server__getSetupFile2(struct soap* soap, unsigned int, unsigned int productid,
                                            struct Server__getSetupFile2Response& result) {
    AttachFileToReply(soap, result.file, SetupFilePath(productid));
    return SOAP_OK;
}

int CAgentOperations::UpMgr__getSetupFile(struct soap* soap, unsigned int* productid,
                                          struct UpMgr__getSetupFileResponse& result) {
    AttachFileToReply(soap, result.file, SetupFilePath(productid ? *productid : 0));
    return SOAP_OK;
}

int CAgentOperations::Server__getValidateProductFile(struct soap*, unsigned int productid, int fileType,
                                                     std::string clientMd5, int& status) {
    status = statusProductNotFound;
    try {
        const std::wstring path = SetupFilePath(productid);
        if (fileType != 0 || !FileExists(path)) {
            status = statusProductFileNotFound;
            return SOAP_OK;
        }
        status = WideToUtf8(GetFileMd5Hex(path)) == clientMd5 ? statusProductFileTidy : statusProductFileDirty;
    } catch (const Exception&) {
        status = statusProductNotFound;
    }
    return SOAP_OK;
}

int CAgentOperations::Server__downloadFile(struct soap* soap, std::string fileName,
                                           struct Server__downloadFileResponse& result) {
    const std::wstring path = DownloadablePath(soap, Utf8ToWide(fileName));
    AttachFileToReply(soap, result.file, path);
    return SOAP_OK;
}
