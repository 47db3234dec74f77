// The session's work on computers: commands, computer information,
// installation, configuration pushes, file copies, files from agents, and the
// product update of computers.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/CSessionData.h"

#include "jobs/NetworkManager.h"
#include "sessions/NodeWireRecords.h"
#include "sessions/ServerTaskRecords.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CNodeManager.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IAgentConnection.h"
#include "nodes/IComputerJobs.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "repository/CSoftwareRepository.h"
#include "repository/TemplatesParser.h"
#include "service/ServerGlobals.h"
#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CLogFileRecord.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerPaths.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

CNodeManager& NodeManagerOf(CKvSession& session) {
    CNodeManager* manager = session.GetNodeManager();
    if (!manager) throw Exception(L"The session has not been started.", -1);
    return *manager;
}

const wchar_t* InstallRight(uint32_t softwareId) {
    return softwareId == CNodeBase::kAgentProductId ? gDeployAgents : gInstallProducts;
}

// The node manager treats a missing agent connection like an agent that does
// not answer and marks the computer so; without the peer clients nothing may
// be concluded about the computer.
void RequireAgentConnections() {
    if (!GetAgentConnectionFactory()) CKvSession::ThrowNotAvailableYet(L"The connection to agents");
}

// The canonical form of an existing regular file, or an empty path.
fs::path CanonicalFile(const std::wstring& path) {
    std::error_code error;
    fs::path canonical = fs::canonical(fs::path(WideToUtf8(path)), error);
    if (error || !fs::is_regular_file(canonical, error) || error) return fs::path();
    return canonical;
}

bool IsInside(const fs::path& file, const fs::path& directory) {
    const fs::path relative = file.lexically_relative(directory);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

void CKvSession::ThrowNotAvailableYet(const std::wstring& what) {
    throw Exception(what + L" is not available yet.", -1);
}

std::vector<uint32_t> CKvSession::ResolveNodeIds(const std::vector<uint32_t>& nodeIds) {
    std::vector<uint32_t> resolved(nodeIds);
    if (CVirtualGroupsHandler* groups = m_manager.GetVirtualGroupsHandler()) groups->ResolveNodeIds(resolved);
    return resolved;
}

// ---- commands ----------------------------------------------------------------

bool CKvSession::SendCommandAsync(uint32_t nodeId, uint32_t softwareId, const CConfigTree& command) {
    CheckNodePermission(nodeId, gExecuteCommands);
    CNodeContainer& container = GetNodeContainer();
    if (!command.HasNoChildren()) {
        // The node keeps the last data given for the command, so that the
        // console offers it again.
        CriticalSectionLock tree(container.GetTreeLock());
        if (CNodeBase* node = container.FindNode(nodeId)) {
            const auto& [name, entry] = *command.GetChildren().begin();
            node->SetCommand(name, *entry);
            container.SetModified(true);
        }
    }
    return NodeManagerOf(*this).SendCommandAsync(nodeId, softwareId, command);
}

bool CKvSession::SendTempSync(uint32_t nodeId, uint32_t, const CConfigTree&, CConfigTree&) {
    CheckNodePermission(nodeId, gExecuteCommands);
    RequireAgentConnections();
    return NodeManagerOf(*this).SendTempSync(nodeId);
}

bool CKvSession::RequestComputerInfo(uint32_t nodeId, bool networkNode, uint32_t mode, const std::wstring& login,
                                     const std::wstring& password) {
    // A browsed entry of the session's network: its computers, as far as
    // they were browsed.
    if (networkNode) return GetSessionData().GetNetworkManager().StartComputerInfoJobs(nodeId);
    // The job's full probe is the node manager's direct flag: mode 0 asks the
    // computers below the node for a light refresh, the other modes probe.
    return NodeManagerOf(*this).QueueComputerInfoJobs(nodeId, mode != 0, login, password);
}

// ---- installation and configuration -----------------------------------------

bool CKvSession::InstallComputers(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const std::wstring& login,
                                  const std::wstring& password) {
    CheckNodesPermission(nodeIds, InstallRight(softwareId));
    CNodeManager& manager = NodeManagerOf(*this);
    bool all = true;
    for (uint32_t id : nodeIds) all &= manager.InstallComputers(id, softwareId, false, login, password);
    return all;
}

bool CKvSession::UnInstallComputers(const std::vector<uint32_t>& nodeIds, uint32_t softwareId) {
    CheckNodesPermission(nodeIds, softwareId == CNodeBase::kAgentProductId ? gUninstallAgents : gUninstallProducts);
    CNodeManager& manager = NodeManagerOf(*this);
    bool all = true;
    for (uint32_t id : nodeIds) all &= manager.UnInstallComputers(id, softwareId);
    return all;
}

bool CKvSession::UpdateComputerConfig(const std::vector<uint32_t>& nodeIds, uint32_t softwareId) {
    CheckNodesPermission(nodeIds, softwareId == CNodeBase::kAgentProductId ? gConfigureAgents : gConfigureProducts);
    return NodeManagerOf(*this).UpdateComputerConfig(nodeIds, softwareId, IComputerJobs::kConfigKindConfiguration,
                                                     false);
}

void CKvSession::CheckFileCopyPermission(const std::vector<uint32_t>& nodeIds, uint32_t productId) {
    if (productId == CNodeBase::kAgentProductId) {
        CheckNodesPermission(nodeIds, gConfigureAgents);
        return;
    }
    CheckNodesPermission(nodeIds, gInstallProducts);
    CheckNodesPermission(nodeIds, gConfigureProducts);
}

bool CKvSession::CopyFileToComputers(uint32_t nodeId, uint32_t productId, uint32_t tempSoftwareId,
                                     const std::wstring& fileName, const std::wstring& commandLine) {
    // The files come from the repository's temporary software entry.
    if (!GetSoftwareRepositoryQueries()) ThrowNotAvailableYet(L"The software repository");
    SetupFileParameters file;
    file.fileName = fileName;
    file.commandLine = commandLine;
    return NodeManagerOf(*this).CopyFileToComputers(nodeId, productId, tempSoftwareId, file, std::wstring(),
                                                    std::wstring());
}

bool CKvSession::GetSoftwareCommands(uint32_t softwareId, std::vector<NodeCommandRecord>& commands) {
    // A product's commands come from its GUI plug-in, else from its
    // configuration template; the command id is the position in its source.
    CSoftwareRepository* repository = GetSoftwareRepository();
    if (!repository) ThrowNotAvailableYet(L"The software repository");
    GuiPluginCommandList fromPlugin;
    if (repository->GetCommands(softwareId, fromPlugin)) {
        uint32_t position = 0;
        for (const GuiPluginCommand& command : fromPlugin)
            commands.push_back({softwareId, command.name, command.label, command.help, position++});
        return true;
    }
    CProductTemplate productTemplate;
    if (!BuildProductConfigTemplate(*repository, softwareId, productTemplate)) return false;
    uint32_t position = 0;
    for (const ConfigurationSectionRecord& command : productTemplate.commands.sections)
        commands.push_back({softwareId, command.name, command.label, command.help, position++});
    return true;
}

void CKvSession::GetCommandTasks(uint32_t nodeId, ServerTaskList& tasks) {
    CVirtualGroupsHandler* groups = m_manager.GetVirtualGroupsHandler();
    if (groups && groups->IsVirtualGroup(nodeId)) return;
    CheckNodePermission(nodeId, gServerTasks);
    IServerTaskSource* source = GetServerTaskSource();
    if (!source) ThrowNotAvailableYet(L"The server task store");
    CNodeContainer& container = GetNodeContainer();
    std::vector<uint32_t> ids;
    container.CollectComputerIds(nodeId, ids, true);  // 7080 for an unknown node
    for (uint32_t id : ids) {
        ServerTaskList own;
        source->GetNodeTasks(id, own);
        std::wstring name;
        container.GetNodeName(id, name);
        for (ServerTaskData& task : own) {
            task.NodeName = name;
            task.NodeID = id;
            task.Inherited = false;
            tasks.push_back(task);
        }
    }
}

bool CKvSession::GetFileFromAgent(uint32_t nodeId, uint32_t, const std::wstring& fileName, std::wstring& localPath) {
    if (nodeId != 0) {
        CheckNodePermission(nodeId, gBrowseNodes);
        RequireAgentConnections();
        return NodeManagerOf(*this).GetFileFromAgent(nodeId, fileName, localPath);
    }
    // The server itself: only the files that its own log listing offers, and
    // only those that really lie in its "logs" folder (no link out of it).
    CheckAdministrator();
    const fs::path wanted = CanonicalFile(fileName);
    std::error_code error;
    const fs::path logs = fs::canonical(fs::path(WideToUtf8(GetLogsDirectory())), error);
    if (wanted.empty() || error || !IsInside(wanted, logs)) {
        KVLOG(KvLogWarning, L"A console asked for the server file '"
                                << fileName << L"', which is no file of the server's log listing.");
        return false;
    }
    std::vector<CLogFileRecord> listing;
    NodeManagerOf(*this).GetLogFilesList(0, listing);
    for (const CLogFileRecord& record : listing) {
        if (CanonicalFile(record.name) == wanted) {
            localPath = Utf8ToWide(wanted.string());
            return true;
        }
    }
    KVLOG(KvLogWarning,
          L"A console asked for the server file '" << fileName << L"', which is no file of the server's log listing.");
    return false;
}

// ---- product update ------------------------------------------------------------

void CKvSession::UpdateProduct(uint32_t nodeId, uint32_t productId) {
    CheckNodePermission(nodeId, InstallRight(productId));
    IComputerJobs* jobs = GetComputerJobs();
    if (!jobs) ThrowNotAvailableYet(L"The job executor");
    CNodeContainer& container = GetNodeContainer();
    CriticalSectionLock tree(container.GetTreeLock());
    std::vector<uint32_t> ids;
    container.CollectComputerIds(nodeId, ids, false);  // 7080 for an unknown node

    struct Target {
        uint32_t id;
        std::wstring netName;
    };
    std::vector<Target> contacted;
    for (uint32_t id : ids) {
        Target target{id, std::wstring()};
        if (!container.GetNodeNetName(id, target.netName) || target.netName.empty()) continue;
        if (container.GetUsePull(id)) {
            // A computer that polls takes its update as a pending update
            // command the next time it asks.
            if (container.NodeHasSoftwareID(id, productId, true, false)) {
                std::unique_ptr<CPendingOperation> update = jobs->MakeUpdateCommandOperation(productId);
                if (!update)
                    KVLOG(KvLogWarning, L"The pending update of product " << productId << L" for " << target.netName
                                                                          << L" was refused.");
                else if (container.AddPendingOperation(id, std::move(update)))
                    container.RefreshPendingStatus(id);
            }
            continue;
        }
        contacted.push_back(target);
    }
    CSessionData& data = GetSessionData();
    const CConfigTree noConfiguration;
    for (const Target& target : contacted) {
        if (jobs->QueueComputerConfigJob(data.GetComputerConfigJobExecutor(), data.GetJobContext(), target.id,
                                         target.netName, IComputerJobs::kConfigKindProductUpdate, noConfiguration,
                                         productId, 0))
            continue;
        // The job could not be queued: an installed agent gets the update
        // when it is reached next, as when the job finds it unreachable.
        std::unique_ptr<CPendingOperation> update =
            container.NodeHasSoftwareID(target.id, CNodeContainer::kAgentProductId, true, false)
                ? jobs->MakeUpdateCommandOperation(productId)
                : nullptr;
        if (!update) {
            KVLOG(KvLogWarning,
                  L"The update job of product " << productId << L" for " << target.netName << L" was refused.");
            continue;
        }
        KVLOG(KvLogWarning, L"The update job of product " << productId << L" for " << target.netName
                                                          << L" was refused; it waits as a pending update.");
        if (container.AddPendingOperation(target.id, std::move(update))) container.RefreshPendingStatus(target.id);
    }
}

// ---- update mirror -------------------------------------------------------------

std::wstring CKvSession::GetVekDefaultGux() const { return m_manager.GetServerConfig().GetVekDefaultGux(); }

void CKvSession::SetVekDefaultGux(const std::wstring& name) {
    CheckAdministrator();
    CServerServiceConfig& config = m_manager.GetServerConfig();
    config.SetVekDefaultGux(name);
    config.saveToFile();
}

bool CKvSession::IsGuxUsed(const std::wstring& name) {
    bool used = false;
    GetNodeContainer().IsGuxUsed(name, used);
    return used;
}
