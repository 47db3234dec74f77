// The node manager's requests over whole subtrees: per-computer jobs or
// pending operations for installation, configuration, commands, computer
// information and copied files; browsed computers dropped into a group; and
// the merges of product templates and defaults into the root's data sets.

#include "nodes/CNodeManager.h"

#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "nodes/NodeTreeMessages.h"
#include "nodes/PermissionNames.h"

#include "corlibw/CKvLoggerConfiguration.h"
#include "service/CKvNodeException.h"

namespace {

constexpr uint32_t kMessageSetupDataUnreadable = 16;
constexpr uint32_t kMessageNoPackage = 17;
constexpr uint32_t kMessageCommandRefused = 4505;
constexpr uint32_t kMessageLeftToAutomaticInstallation = 7761;

}  // namespace

bool CNodeManager::QueueInfoJob(CComputerNode& computer, bool direct, const std::wstring& text1,
                                const std::wstring& text2) {
    IComputerJobs* jobs = GetComputerJobs();
    return jobs && jobs->QueueComputerInfoJob(InfoExecutor(), JobContext(), IComputerJobs::kInfoModeProbe,
                                              computer.GetId(), computer.GetNetName(), direct, text1, text2);
}

bool CNodeManager::InfoJobsOn(CNodeBase& node, bool direct, const std::wstring& text1, const std::wstring& text2) {
    if (node.IsComputer()) return QueueInfoJob(static_cast<CComputerNode&>(node), direct, text1, text2);
    bool all = true;
    for (const auto& child : node.GetChildren()) {
        if (direct) {
            if (child->IsComputer()) all &= QueueInfoJob(static_cast<CComputerNode&>(*child), true, text1, text2);
        } else {
            all &= InfoJobsOn(*child, false, text1, text2);
        }
    }
    return all;
}

bool CNodeManager::QueueComputerInfoJobs(uint32_t id, bool direct, const std::wstring& text1,
                                         const std::wstring& text2) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CNodeBase* node = m_container.FindNode(id);
    return node && InfoJobsOn(*node, direct, text1, text2);
}

bool CNodeManager::UpdateComputerConfig(const IdList& ids, uint32_t productId, uint32_t kind, bool full) {
    bool all = true;
    for (uint32_t id : ids) {
        CriticalSectionLock tree(m_container.GetTreeLock());
        CNodeBase* node = m_container.FindNode(id);
        if (!node) {
            all = false;
            continue;
        }
        if (node->IsHeldInSubtree()) throw CKvNodeException(KV_NODE_EXCEPTION_CODE);
        all &= m_container.NotifyConfigurationChange(id, productId, ConfigExecutor(), kind, full);
    }
    return all;
}

bool CNodeManager::CommandOn(CNodeBase& node, uint32_t productId, const CConfigTree& command) {
    if (!node.IsComputer()) {
        bool all = true;
        for (const auto& child : node.GetChildren()) all &= CommandOn(*child, productId, command);
        return all;
    }
    CComputerNode& computer = static_cast<CComputerNode&>(node);
    IComputerJobs* jobs = GetComputerJobs();
    const uint32_t id = computer.GetId();
    if (!computer.UsesPull()) {
        const bool queued =
            jobs && jobs->QueueComputerConfigJob(ConfigExecutor(), JobContext(), id, computer.GetNetName(),
                                                 IComputerJobs::kConfigKindCommand, command, productId, 0);
        if (!queued) {
            computer.GetNodeLog().Report(KvLogError, kMessageCommandRefused);
            throw MakeNodeException(kMessageCommandRefused);
        }
        return true;
    }
    if (!computer.HasSoftwareID(productId, true, true)) return true;
    std::unique_ptr<CPendingOperation> operation = jobs ? jobs->MakeCommandOperation(productId, command) : nullptr;
    if (!operation) {
        computer.GetNodeLog().Report(KvLogError, kMessageCommandRefused);
        throw MakeNodeException(kMessageCommandRefused);
    }
    m_container.AddPendingOperation(id, std::move(operation));
    m_container.RefreshPendingStatus(id);
    return true;
}

bool CNodeManager::SendCommandAsync(uint32_t id, uint32_t productId, const CConfigTree& command) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CNodeBase* node = m_container.FindNode(id);
    return node && CommandOn(*node, productId, command);
}

bool CNodeManager::InstallOn(CComputerNode& computer, uint32_t productId, bool modify, const std::wstring& text1,
                             const std::wstring& text2) {
    const uint32_t id = computer.GetId();
    if (productId != CNodeBase::kAgentProductId) {
        ProductInstallSettings automatic;
        computer.GetProductInstall(automatic, true);
        if (automatic.enabled) {
            if (!m_collectedErrors.empty()) m_collectedErrors += L", ";
            m_collectedErrors += computer.GetName();
            return false;
        }
    }
    ISoftwareRepositoryQueries* repository = GetSoftwareRepositoryQueries();
    if (!repository || !repository->HasSoftware(productId)) throw MakeNodeException(kMessageNoPackage);
    CConfigTree setup;
    if (!m_container.GetNodeSetupData(id, productId, setup, false)) {
        computer.GetNodeLog().Report(KvLogWarning, kMessageSetupDataUnreadable);
        throw MakeNodeException(kMessageSetupDataUnreadable);
    }
    const bool deployRight = m_session && m_container.HasPermission(m_session->GetUserId(), IdList{id}, gDeployAgents);
    IComputerJobs* jobs = GetComputerJobs();
    if (!computer.UsesPull() || productId == CNodeBase::kAgentProductId) {
        return jobs && jobs->QueueComputerSetupJob(SetupExecutor(), JobContext(), id, computer.GetNetName(), productId,
                                                   productId, setup, false, modify, text1, text2, deployRight, nullptr);
    }
    if (!computer.HasSoftwareID(productId, true, true) &&
        repository->IsOsSupported(productId, computer.GetOsVersion())) {
        if (auto operation = jobs ? jobs->MakeInstallOperation(productId, productId, true, nullptr, modify) : nullptr)
            m_container.AddPendingOperation(id, std::move(operation));
    }
    m_container.RefreshPendingStatus(id);
    return true;
}

bool CNodeManager::CollectComputersToWorkOn(uint32_t id, IdList& computers) {
    CNodeBase* node = m_container.FindNode(id);
    if (!node) return false;
    if (node->IsHeldInSubtree()) throw CKvNodeException(KV_NODE_EXCEPTION_CODE);
    m_container.CollectComputerIds(id, computers, false);
    return true;
}

CComputerNode* CNodeManager::FindComputerNode(uint32_t id) {
    CNodeBase* node = m_container.FindNode(id);
    return node && node->IsComputer() ? static_cast<CComputerNode*>(node) : nullptr;
}

bool CNodeManager::InstallComputers(uint32_t id, uint32_t productId, bool modify, const std::wstring& text1,
                                    const std::wstring& text2) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    IdList computers;
    if (!CollectComputersToWorkOn(id, computers)) return false;
    m_collectedErrors.clear();
    bool all = true;
    for (uint32_t computerId : computers)
        if (CComputerNode* computer = FindComputerNode(computerId))
            all &= InstallOn(*computer, productId, modify, text1, text2);
    if (!m_collectedErrors.empty()) throw MakeNodeException(kMessageLeftToAutomaticInstallation, m_collectedErrors);
    return all;
}

bool CNodeManager::UnInstallOn(CComputerNode& computer, uint32_t productId) {
    const uint32_t id = computer.GetId();
    CConfigTree setup;
    if (!m_container.GetNodeSetupData(id, productId, setup, false)) return true;
    const bool deployRight = m_session && m_container.HasPermission(m_session->GetUserId(), IdList{id}, gDeployAgents);
    IComputerJobs* jobs = GetComputerJobs();
    if (!computer.UsesPull() || productId == CNodeBase::kAgentProductId) {
        return jobs && jobs->QueueComputerSetupJob(SetupExecutor(), JobContext(), id, computer.GetNetName(), productId,
                                                   productId, setup, true, false, std::wstring(), std::wstring(),
                                                   deployRight, nullptr);
    }
    if (computer.HasSoftwareID(productId, true, true)) {
        if (auto operation = jobs ? jobs->MakeInstallOperation(productId, productId, false, nullptr, false) : nullptr)
            m_container.AddPendingOperation(id, std::move(operation));
    }
    m_container.RefreshPendingStatus(id);
    return true;
}

bool CNodeManager::UnInstallComputers(uint32_t id, uint32_t productId) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    IdList computers;
    if (!CollectComputersToWorkOn(id, computers)) return false;
    bool all = true;
    for (uint32_t computerId : computers)
        if (CComputerNode* computer = FindComputerNode(computerId)) all &= UnInstallOn(*computer, productId);
    return all;
}

bool CNodeManager::CopyFileToComputers(uint32_t id, uint32_t productId, uint32_t softwareId,
                                       const SetupFileParameters& fileParameters, const std::wstring& text1,
                                       const std::wstring& text2) {
    ISoftwareRepositoryQueries* repository = GetSoftwareRepositoryQueries();
    if (!repository || !repository->HasSoftware(softwareId) || repository->GetWithInstaller(softwareId)) return false;
    CriticalSectionLock tree(m_container.GetTreeLock());
    IdList computers;
    if (!CollectComputersToWorkOn(id, computers)) return false;
    IComputerJobs* jobs = GetComputerJobs();
    bool all = true;
    for (uint32_t computerId : computers) {
        CComputerNode* computer = FindComputerNode(computerId);
        if (!computer || !computer->HasSoftwareID(productId, true, true)) continue;
        if (computer->UsesPull()) {
            auto operation =
                jobs ? jobs->MakeInstallOperation(softwareId, productId, true, &fileParameters, false) : nullptr;
            if (operation) {
                m_container.AddPendingOperation(computerId, std::move(operation));
                m_container.RefreshPendingStatus(computerId);
            } else {
                all = false;
            }
            continue;
        }
        const bool deployRight =
            m_session && m_container.HasPermission(m_session->GetUserId(), IdList{computerId}, gDeployAgents);
        all &= jobs && jobs->QueueComputerSetupJob(SetupExecutor(), JobContext(), computerId, computer->GetNetName(),
                                                   productId, softwareId, CConfigTree(), false, false, text1, text2,
                                                   deployRight, &fileParameters);
    }
    return all;
}

// ---- Browsed computers -------------------------------------------------------

uint32_t CNodeManager::DropEntry(uint32_t groupId, const NetworkBrowseEntry& entry, IdList& inserted,
                                 bool createGroup) {
    if (entry.isContainer) {
        uint32_t target = groupId;
        if (createGroup) {
            target = InsertGroupNode(groupId, entry.displayName);
            if (target == CNodeContainer::kNoNode) return kDropFailed;
            m_container.OnNodeInserted(target);
        }
        std::vector<NetworkBrowseEntry> children;
        if (!m_session->GetChildBrowseEntries(entry.id, children)) return kDropFailed;
        uint32_t result = kDropDone;
        for (const NetworkBrowseEntry& child : children) {
            const uint32_t childResult = DropEntry(target, child, inserted, createGroup);
            if (childResult == kDropFailed) return childResult;
            if (childResult == kDropSkipped) result = kDropSkipped;
        }
        return result;
    }
    if (m_container.NetNameExists(entry.netName) || m_container.NodeNameExists(entry.displayName)) return kDropSkipped;
    const uint32_t id = InsertComputerNode(groupId, entry.displayName, entry.netName);
    if (id == CNodeContainer::kNoNode) return kDropFailed;
    // The insertion has re-evaluated the virtual groups for the new computer.
    inserted.push_back(id);
    return kDropDone;
}

uint32_t CNodeManager::DragDropNetworkNode(uint32_t groupId, uint32_t entryId, IdList& inserted, bool createGroup) {
    NetworkBrowseEntry entry;
    if (!m_session || !m_session->FindBrowseEntry(entryId, entry)) return kDropRefused;
    CriticalSectionLock tree(m_container.GetTreeLock());
    CNodeBase* target = m_container.FindNode(groupId);
    if (!target || target->IsComputer()) return kDropRefused;
    m_container.SetModified(true);
    return DropEntry(groupId, entry, inserted, createGroup);
}

uint32_t CNodeManager::DragDropNetworkNodes(uint32_t groupId, const IdList& entryIds) {
    uint32_t result = kDropDone;
    for (uint32_t entryId : entryIds) {
        IdList inserted;
        const uint32_t one = DragDropNetworkNode(groupId, entryId, inserted, true);
        if (one == kDropSkipped && result == kDropDone) result = kDropSkipped;
        if (one != kDropDone && one != kDropSkipped) return one;
    }
    return result;
}

// ---- The root's data sets ----------------------------------------------------

bool CNodeManager::MergeIntoRoot(uint32_t productId, const NodeDataTemplate& templ, bool setup) {
    CriticalSectionLock tree(m_container.GetTreeLock());
    CNodeBase& root = m_container.GetRoot();
    CConfigTree& data = setup ? root.EnsureSetupData(productId) : root.EnsureConfigData(productId);
    const CConfigTree before(data);
    MergeNodeData(data, templ, false);
    if (data != before) m_container.SetModified(true);
    return true;
}

bool CNodeManager::SetRootConfigData(uint32_t productId, const NodeDataTemplate& templ) {
    return MergeIntoRoot(productId, templ, false);
}

bool CNodeManager::SetRootSetupData(uint32_t productId, const NodeDataTemplate& templ) {
    return MergeIntoRoot(productId, templ, true);
}

bool CNodeManager::MergeRootConfigDefaults(uint32_t productId, const NodeDataTemplate& defaults) {
    return MergeIntoRoot(productId, defaults, false);
}

bool CNodeManager::MergeRootSetupDefaults(uint32_t productId, const NodeDataTemplate& defaults) {
    return MergeIntoRoot(productId, defaults, true);
}
