#include "jobs/CPendingOperationKinds.h"

#include "jobs/CComputerConfigJob.h"
#include "jobs/CComputerJobs.h"
#include "mirror/AutomaticUpdateModeHandler.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CPendingOperations.h"
#include "nodes/IComputerJobs.h"
#include "nodes/NodeTreeMessages.h"
#include "peers/CClientServiceConnection.h"
#include "repository/CSoftwareRepository.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CKvMessage.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "sessions/CKvSessionManager.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CURLString.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/StringUtils.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint32_t kMessageCommandKind = 7294;
constexpr uint32_t kMessageCommandDetails = 7295;
constexpr uint32_t kMessageConfigKind = 7296;
constexpr uint32_t kMessageInstallKind = 7297;
constexpr uint32_t kMessageRemoveKind = 7298;
constexpr uint32_t kMessageSetupFileKind = 7536;
constexpr uint32_t kMessageUpdateKind = 7623;
constexpr uint32_t kMessageUpdateDetails = 7624;
constexpr uint32_t kMessageServerTasksKind = 7683;
constexpr uint32_t kMessageServerTasksDetails = 7684;
constexpr uint32_t kMessageNoConfiguration = 3500;
constexpr uint32_t kMessageConfigJobRefused = 3501;
constexpr uint32_t kMessageCommandJobRefused = 4505;

constexpr uint32_t kAgentSoftwareId = 3;

CNodeContainer& Nodes() {
    CNodeContainer* nodes = GetNodeContainer();
    if (!nodes) throw Exception(L"The node tree is not loaded.", -1);
    return *nodes;
}

CSoftwareRepository& Repository() {
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) throw Exception(L"The software repository is not loaded.", -1);
    return *repository;
}

// The command item's first child is the command, its children the
// parameters.
CommandRecord TreeToCommand(const CConfigTree& item) {
    CommandRecord record;
    if (item.HasNoChildren()) return record;
    const auto& [name, command] = *item.GetChildren().begin();
    record.name = name;
    for (const auto& [parameterName, parameter] : command->GetChildren())
        record.parameters.push_back(CommandParameterRecord{parameterName, parameter->GetString()});
    return record;
}

std::wstring MessageText(uint32_t id) { return NodeMessageText(id); }

void ReportToComputer(const CPendingOperation& operation, int level, uint32_t messageId) {
    CNodeContainer* nodes = GetNodeContainer();
    if (!nodes) return;
    CriticalSectionLock tree(nodes->GetTreeLock());
    if (CKvLocalizedLogFile* log = nodes->GetComputerNode(operation.GetNodeId())) log->Report(level, messageId);
}

// A refused job: the server log and, when the computer still exists, its
// own log.
void ReportRefused(const CPendingOperation& operation, uint32_t messageId, const wchar_t* what) {
    KVLOG(KvLogError, L"The " << what << L" job of pending operation " << operation.GetId() << L" for "
                              << operation.GetNetName() << L" was refused.");
    if (messageId != 0) ReportToComputer(operation, KvLogError, messageId);
}

void QueueConfigKind(CPendingOperation& operation, int32_t kind, const CConfigTree& data, uint32_t productId,
                     uint32_t refusedMessage, const wchar_t* what) {
    const bool queued = QueueChainedConfigJob(operation.GetRequesterId(), operation.GetNodeId(), operation.GetNetName(),
                                              kind, data, productId);
    operation.SetRefused(!queued);
    if (!queued) ReportRefused(operation, refusedMessage, what);
}

}  // namespace

// ---- Config -----------------------------------------------------------------------

void CConfigOperation::Execute() {
    CConfigTree configuration;
    if (!Nodes().GetNodeConfigData(m_nodeId, m_productId, configuration, false)) {
        // The computer is gone: nothing is left to configure.
        KVLOG(KvLogWarning, L"Pending operation " << m_id << L": the computer " << m_netName << L" is gone.");
        return;
    }
    if (configuration.HasNoChildren()) {
        // Nothing to push; an empty configuration would tell the agent nothing.
        ReportToComputer(*this, KvLogWarning, kMessageNoConfiguration);
        return;
    }
    QueueConfigKind(*this, static_cast<int32_t>(IComputerJobs::kConfigKindConfiguration), configuration, m_productId,
                    kMessageConfigJobRefused, L"configuration");
}

std::wstring CConfigOperation::GetKindText() const { return MessageText(kMessageConfigKind); }

bool CConfigOperation::IsSameAs(const CPendingOperation& other) const {
    return dynamic_cast<const CConfigOperation*>(&other) && CPendingOperation::IsSameAs(other);
}

void CConfigOperation::ToWire(PendingOpRecord& out) const {
    CPendingOperation::ToWire(out);
    out.type = 1;  // ePendingOpConfig
    CConfigTree configuration;
    Nodes().GetNodeConfigData(m_nodeId, m_productId, configuration, false);
    out.configData = ConfigurationFromTree(configuration);
}

// ---- Command ----------------------------------------------------------------------

void CCommandOperation::Execute() {
    QueueConfigKind(*this, static_cast<int32_t>(IComputerJobs::kConfigKindCommand), m_command, m_productId,
                    kMessageCommandJobRefused, L"command");
}

void CCommandOperation::Load(const CConfigTree& item) {
    CPendingOperation::Load(item);
    if (const CConfigTree* command = item.GetChild(L"Command")) m_command.CopyFrom(*command);
}

void CCommandOperation::Save(CConfigTree& item) const {
    CPendingOperation::Save(item);
    CConfigTree* command = item.AddChild(L"Command");
    command->CopyFrom(m_command);
    command->SetString(std::wstring());
}

std::wstring CCommandOperation::GetKindText() const { return MessageText(kMessageCommandKind); }

std::wstring CCommandOperation::GetDetailsText() const {
    if (m_command.HasNoChildren()) return std::wstring();
    return CKvMessage(GetMessageLocalizer())
        .FormatText(kMessageCommandDetails, CKvMessageParam(m_command.GetChildren().begin()->first));
}

bool CCommandOperation::IsSameAs(const CPendingOperation& other) const {
    const auto* command = dynamic_cast<const CCommandOperation*>(&other);
    return command && CPendingOperation::IsSameAs(other) && m_command == command->m_command;
}

void CCommandOperation::ToWire(PendingOpRecord& out) const {
    CPendingOperation::ToWire(out);
    out.type = 2;  // ePendingOpCommand
    out.commandData = TreeToCommand(m_command);
}

// ---- UpdateCommand ----------------------------------------------------------------

void CUpdateCommandOperation::Execute() {
    QueueConfigKind(*this, static_cast<int32_t>(IComputerJobs::kConfigKindProductUpdate), CConfigTree(), m_productId,
                    kMessageConfigJobRefused, L"update");
}

std::wstring CUpdateCommandOperation::GetKindText() const { return MessageText(kMessageUpdateKind); }

std::wstring CUpdateCommandOperation::GetDetailsText() const { return MessageText(kMessageUpdateDetails); }

bool CUpdateCommandOperation::IsSameAs(const CPendingOperation& other) const {
    return dynamic_cast<const CUpdateCommandOperation*>(&other) && CPendingOperation::IsSameAs(other);
}

void CUpdateCommandOperation::ToWire(PendingOpRecord& out) const {
    CPendingOperation::ToWire(out);
    out.type = 5;  // ePendingOpUpdate
    out.updateUrl = GetNodeUpdateURL(m_nodeId);
}

// ---- Setup ------------------------------------------------------------------------

CInstallOperation::CInstallOperation(uint32_t softwareId, uint32_t productId, bool install,
                                     const std::wstring& fileName, const std::wstring& fileParams, bool modify)
    : CPendingOperation(productId),
      m_modify(modify),
      m_install(install),
      m_softwareId(softwareId),
      m_fileName(fileName),
      m_fileParams(fileParams) {}

void CInstallOperation::Execute() {
    SetupFileParameters file{m_fileName, m_fileParams};
    const bool queued = QueueChainedSetupJob(m_requesterId, m_nodeId, m_netName, m_productId, m_softwareId, m_install,
                                             m_fileName.empty() ? nullptr : &file, m_modify);
    SetRefused(!queued);
    if (!queued) ReportRefused(*this, 0, L"setup");
}

void CInstallOperation::Load(const CConfigTree& item) {
    CPendingOperation::Load(item);
    const CConfigTree* install = item.GetChild(L"Install");
    m_install = install && install->GetString() == L"Install";
    const CConfigTree* modify = item.GetChild(L"Modify");
    m_modify = modify && modify->GetString() == L"true";
    ReadStoredNumber(item, L"SoftwareID", m_softwareId);
    const CConfigTree* fileName = item.GetChild(L"FileName");
    m_fileName = fileName ? fileName->GetString() : std::wstring();
    const CConfigTree* fileParams = item.GetChild(L"FileParams");
    m_fileParams = fileParams ? fileParams->GetString() : std::wstring();
}

void CInstallOperation::Save(CConfigTree& item) const {
    CPendingOperation::Save(item);
    item.SetChild(L"Install", m_install ? L"Install" : L"Uninstall");
    item.SetChild(L"Modify", m_modify ? L"true" : L"false");
    item.SetChild(L"SoftwareID", Num2StrU64(m_softwareId));
    if (!m_fileName.empty()) {
        item.SetChild(L"FileName", m_fileName);
        item.SetChild(L"FileParams", m_fileParams);
    }
}

void CInstallOperation::AdjustSoftwareIDs(std::vector<uint32_t>& ids) const {
    if (m_softwareId != m_productId) return;
    auto found = std::find(ids.begin(), ids.end(), m_softwareId);
    if (m_install) {
        if (found == ids.end()) ids.push_back(m_softwareId);
    } else if (found != ids.end()) {
        // Without its agent a computer has no software at all.
        if (m_softwareId == kAgentSoftwareId)
            ids.clear();
        else
            ids.erase(found);
    }
}

std::wstring CInstallOperation::GetKindText() const {
    if (!m_fileName.empty()) return MessageText(kMessageSetupFileKind);
    return MessageText(m_install ? kMessageInstallKind : kMessageRemoveKind);
}

bool CInstallOperation::IsSameAs(const CPendingOperation& other) const {
    const auto* install = dynamic_cast<const CInstallOperation*>(&other);
    return install && CPendingOperation::IsSameAs(other) && m_install == install->m_install &&
           m_productId == install->m_productId && m_softwareId == install->m_softwareId &&
           m_fileName == install->m_fileName && m_fileParams == install->m_fileParams;
}

void CInstallOperation::ToWire(PendingOpRecord& out) const {
    CPendingOperation::ToWire(out);
    CSoftwareRepository& repository = Repository();
    const CSoftwarePackageInfo package = repository.GetSoftware(m_softwareId);  // 6004 for an unknown id
    if (package.GetWithInstaller()) {
        out.type = m_install ? 3 : 4;  // ePendingOpInstall, ePendingOpUninstall
        CConfigTree setup;
        CConfigTree configuration;
        Nodes().GetNodeSetupData(m_nodeId, m_softwareId, setup, false);
        Nodes().GetNodeConfigData(m_nodeId, m_softwareId, configuration, false);
        out.setupData = ConfigurationFromTree(setup);
        out.configData = ConfigurationFromTree(configuration);
        return;
    }
    out.type = 6;  // ePendingOpCopyFiles
    out.fileName = m_fileName;
    out.fileParams = m_fileParams;
    for (const std::wstring& file : package.GetFiles())
        out.fileList.push_back(repository.GetPackageFilePath(package, file));
}

std::wstring CInstallOperation::GetUnavailableReason() const {
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository || repository->HasSoftware(m_softwareId)) return std::wstring();
    return L"the software package " + std::to_wstring(m_softwareId) + L" is not in the repository";
}

// ---- SyncServerTasks --------------------------------------------------------------

void CSyncServerTasksOperation::Execute() {
    QueueConfigKind(*this, static_cast<int32_t>(IComputerJobs::kConfigKindServerTasks), CConfigTree(), kNoProduct,
                    kMessageConfigJobRefused, L"server-task");
}

std::wstring CSyncServerTasksOperation::GetKindText() const { return MessageText(kMessageServerTasksKind); }

std::wstring CSyncServerTasksOperation::GetDetailsText() const { return MessageText(kMessageServerTasksDetails); }

bool CSyncServerTasksOperation::IsSameAs(const CPendingOperation& other) const {
    return dynamic_cast<const CSyncServerTasksOperation*>(&other) && CPendingOperation::IsSameAs(other);
}

void CSyncServerTasksOperation::ToWire(PendingOpRecord& out) const {
    CPendingOperation::ToWire(out);
    out.type = 7;  // ePendingOpSyncServerTasks
}

void RegisterPendingOperationKinds() {
    RegisterPendingOperationKind(L"Config", [] { return std::make_unique<CConfigOperation>(); });
    RegisterPendingOperationKind(L"Command", [] { return std::make_unique<CCommandOperation>(); });
    RegisterPendingOperationKind(L"UpdateCommand", [] { return std::make_unique<CUpdateCommandOperation>(); });
    RegisterPendingOperationKind(L"Setup", [] { return std::make_unique<CInstallOperation>(); });
    RegisterPendingOperationKind(L"SyncServerTasks", [] { return std::make_unique<CSyncServerTasksOperation>(); });
}
