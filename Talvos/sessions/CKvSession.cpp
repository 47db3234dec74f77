#include "sessions/CKvSession.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CAsyncKeepAliveChecker.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"
#include "sessions/ConsoleOperationFrame.h"

#include "nodes/AsyncReplies.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/PermissionNames.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "service/CKvConfiguration.h"
#include "service/CKvFileException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/FileTools.h"
#include "service/ServerPaths.h"

#include <cstring>

namespace {

constexpr uint32_t kSessionStartedTwice = 2;
constexpr uint32_t kJobConfigurationUnreadable = 3;
constexpr uint32_t kDirectoryNotCreated = 9;
constexpr uint32_t kPermissionDenied = 7371;
constexpr uint32_t kNetNameNotFound = 7651;

std::wstring SystemErrorText(uint32_t code) { return Utf8ToWide(std::strerror(static_cast<int>(code))); }

}  // namespace

CKvSession::CKvSession(CKvSessionManager& manager, const std::wstring& userDirectory, uint32_t userId,
                       uint32_t sessionNumber)
    : m_manager(manager), m_userDirectory(userDirectory), m_userId(userId), m_sessionNumber(sessionNumber) {
    CKvLocalizedLogFile& log = manager.GetServerService();
    m_jobConfig = std::make_unique<CKvConfiguration>(userDirectory);
    m_sessionData = std::make_unique<CSessionData>(*this, &log);
    m_replyQueue = std::make_shared<CAsyncReplyQueue>(&manager.GetServerConfig());
    m_keepAlive = std::make_unique<CAsyncKeepAliveChecker>(&manager.GetServerConfig(), &log);
    try {
        CreateDirectoryTree(m_userDirectory);
    } catch (const CKvFileException& e) {
        log.Report(KvLogCritical, kDirectoryNotCreated, m_userDirectory, SystemErrorText(e.code));
        ThrowServerMessage(-1, kDirectoryNotCreated, m_userDirectory, SystemErrorText(e.code));
    }
}

CKvSession::~CKvSession() {
    // The session's jobs may use its node manager: they end first.
    m_sessionData->StopJobExecutors();
    m_nodeManager.reset();
    if (m_keepAlive) m_keepAlive->StopThread();
}

CNodeContainer& CKvSession::GetNodeContainer() {
    CNodeContainer* container = m_manager.GetNodeContainer();
    if (!container) throw Exception(L"The node tree is not loaded.", -1);
    return *container;
}

std::optional<CUserAccount> CKvSession::GetUserAccount() const {
    CAccountRepository* accounts = m_manager.GetAccountRepository();
    if (!accounts) return std::nullopt;
    return accounts->FindAccountById(m_userId);
}

void CKvSession::Start() {
    CKvLocalizedLogFile& log = m_manager.GetServerService();
    if (m_started) {
        log.Report(KvLogWarning, kSessionStartedTwice);
        ThrowServerMessage(1, kSessionStartedTwice);
    }
    if (!m_jobConfig->Load()) {
        log.Report(KvLogCritical, kJobConfigurationUnreadable);
        ThrowServerMessage(-1, kJobConfigurationUnreadable);
    }
    m_sessionData->SetConfiguration(m_jobConfig.get());
    m_sessionData->StartJobExecutors(*m_jobConfig);
    m_sessionData->SetAsyncReplyQueue(m_replyQueue.get());
    m_started = true;

    const std::wstring directories[] = {CPathString(m_userDirectory).getExtend(L"logs"),
                                        CPathString(m_userDirectory).getExtend(L"Temp"), GetLogsDirectory()};
    for (const std::wstring& directory : directories) {
        try {
            CreateDirectoryTree(directory);
        } catch (const CKvFileException& e) {
            log.Report(KvLogCritical, kDirectoryNotCreated, directory, SystemErrorText(e.code));
            ThrowServerMessage(-1, kDirectoryNotCreated, directory, SystemErrorText(e.code));
        }
    }

    CNodeContainer& container = GetNodeContainer();
    if (!m_nodeManager) m_nodeManager = std::make_unique<CNodeManager>(container, m_sessionData.get(), 0);
    m_sessionData->SetNodeManager(m_nodeManager.get());
    // What the node tree's load had to report (a repaired file, a virtual
    // group it could not read) goes to the consoles' warnings once.
    const std::vector<std::wstring> startupMessages = m_nodeManager->GetStartupNodeList();
    if (!startupMessages.empty()) {
        m_manager.AddFrontendWarnings(startupMessages);
        m_nodeManager->ClearStartupNodeList();
    }
    MergeAgentDefaults();
    PostAgentDefaultsMergedNotification();
}

bool CKvSession::Stop() {
    m_keepAlive->StopThread();
    m_replyQueue->Close();
    if (CAccountRepository* accounts = m_manager.GetAccountRepository()) accounts->EndSession(m_userId);
    m_sessionData->StopJobExecutors();
    if (!m_started) return true;
    return m_jobConfig->Save();
}

void CKvSession::CheckNodesPermission(const std::vector<uint32_t>& nodeIds, const std::wstring& right) {
    std::vector<uint32_t> ids = nodeIds;
    if (CVirtualGroupsHandler* groups = m_manager.GetVirtualGroupsHandler()) groups->ResolveNodeIds(ids);
    if (!GetNodeContainer().HasPermission(m_userId, ids, right)) ThrowServerMessage(-1, kPermissionDenied);
}

void CKvSession::CheckNodePermission(uint32_t nodeId, const std::wstring& right) {
    if (nodeId == 0xFFFFFFFF) return;
    CheckNodesPermission(std::vector<uint32_t>{nodeId}, right);
}

void CKvSession::CheckAdministrator() { CheckNodePermission(0, gAll); }

std::wstring CKvSession::GetUploadFilePath(const std::wstring& fileName) const {
    RequirePlainFileName(fileName);
    return CPathString(GetSessionTempPath(*m_jobConfig)).getExtend(fileName);
}

bool CKvSession::GetNodesSoftwareInfo(const std::vector<uint32_t>& nodeIds, std::vector<uint32_t>& unionIds,
                                      std::vector<uint32_t>& intersection, std::vector<uint32_t>* modifiable,
                                      bool ignorePending, bool& online) {
    CNodeContainer& container = GetNodeContainer();
    online = true;
    for (uint32_t id : nodeIds) {
        if (!container.AllAgentsAvailable(id)) {
            online = false;
            break;
        }
    }
    return container.GetNodesSoftwareInfo(nodeIds, unionIds, intersection, modifiable, ignorePending);
}

void CKvSession::ClassifyNodes(const std::vector<uint32_t>& nodeIds, bool& hasGroup, bool& hasComputer) {
    CNodeContainer& container = GetNodeContainer();
    hasGroup = hasComputer = false;
    for (uint32_t id : nodeIds) {
        if (container.IsComputer(id))
            hasComputer = true;
        else
            hasGroup = true;
    }
}

void CKvSession::FindNodeByNetName(const std::wstring& netName, std::vector<uint32_t>& path) {
    CNodeContainer& container = GetNodeContainer();
    uint32_t id = 0;
    if (!container.FindComputerByNetName(netName, id)) ThrowServerMessage(-1, kNetNameNotFound);
    container.GetNodePath(id, path);
}

void CKvSession::Test(uint32_t) {
    if (!m_nodeManager) throw Exception(L"The session has not been started.", -1);
    m_nodeManager->CreateTestTree(0);
}

bool CKvSession::OnSessionHook(uint32_t) { return true; }
bool CKvSession::OnSoftwareAdded(uint32_t) { return true; }
bool CKvSession::OnSoftwareRemoved(uint32_t) { return true; }

std::vector<std::wstring> ReadInstallerFileList(const std::wstring& section) {
    static const std::wstring kAbsent = L"$INVALIDFILE$";
    constexpr size_t kMaxValue = 520;
    const std::wstring path = GetDataFilePath(L"talvosfiles.ini");
    std::vector<std::wstring> files;
    try {
        if (!verifyConvertUnicode(path)) return files;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The installer list " << path << L" could not be read: " << e.text());
        return files;
    }
    for (uint32_t index = 0;; ++index) {
        std::wstring value = GetPrivateProfileStringW(section, L"File " + std::to_wstring(index), kAbsent, path);
        if (value == kAbsent) break;
        if (value.size() > kMaxValue) value.resize(kMaxValue);
        files.push_back(value);
    }
    return files;
}
