// The state of computers: agent state and its busy forms, agent data, UUIDs,
// registrations, software ids, pending operations and error states with the
// error levels that roll up through the groups.

#include "nodes/CNodeContainer.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "nodes/IProductStateNotifier.h"

#include "service/CServerServiceConfig.h"
#include "service/FileTools.h"
#include "service/ServerGlobals.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr uint32_t kAllProducts = 0xFFFFFFFF;
constexpr uint32_t kNoErrorId = 0xFFFFFFFF;
constexpr uint32_t kFirstCurrentStatusRevision = 4;

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Tells the consoles a computer's error levels after one of its errors
// changed: the overall level (unless the change was to the overall one),
// then the product's own.
void PostComputerErrorLevels(CComputerNode& computer, uint32_t productId, uint32_t errorId, const std::wstring& text) {
    if (productId != kAllProducts)
        PostNodeErrorNotification(computer.GetId(), kAllProducts, kNoErrorId, computer.GetErrorLevel(kAllProducts),
                                  std::wstring());
    PostNodeErrorNotification(computer.GetId(), productId, errorId, computer.GetErrorLevel(productId), text);
}

}  // namespace

void CNodeContainer::ReevaluateVirtualGroups(uint32_t id, bool wholeGroups) {
    if (CVirtualGroupsHandler* handler = GetVirtualGroupsHandler()) handler->ReevaluateNode(id, wholeGroups);
}

void CNodeContainer::ReevaluateAfterStructuralChange(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    if (m_bulkChanges == 0) ReevaluateVirtualGroups(id, true);
}

// ---- State -------------------------------------------------------------------

int32_t CNodeContainer::GetNodeStatus(uint32_t id, CConfigTree& detail) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node ? node->GetStatus(detail) : 0;
}

bool CNodeContainer::SetComputerStatus(uint32_t id, int32_t state, bool updateTime, const CConfigTree* detail) {
    return WithComputer(id, [&](CComputerNode& computer) {
        SetModified(true);
        computer.SetStatus(state, detail, updateTime);
        // The flag follows the state as loading derives it: an agent-reachable
        // code (also its busy form) means the agent answers.
        computer.SetAgentAvailable(IsAgentReachableState(state));
        ReevaluateVirtualGroups(id, false);
        return true;
    });
}

void CNodeContainer::RefreshPendingStatus(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CComputerNode* computer = FindComputer(id);
    if (!computer) return;
    CConfigTree detail;
    const int32_t state = computer->GetStatus(detail);
    const int32_t newState = computer->HasPendingOperations() ? ToBusyAgentState(state) : FromBusyAgentState(state);
    if (newState == state) return;
    SetComputerStatus(id, newState, false, &detail);
    PostNodeStateNotification(id, static_cast<uint32_t>(newState), &detail, std::wstring());
}

bool CNodeContainer::SetAgentAvailable(uint32_t id, bool available) {
    return WithComputer(id, [&](CComputerNode& computer) {
        computer.SetAgentAvailable(available);
        return true;
    });
}

bool CNodeContainer::AllAgentsAvailable(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*node, computers);
    for (CComputerNode* computer : computers)
        if (!computer->IsAgentAvailable()) return false;
    return true;
}

bool CNodeContainer::IsNodeBusy(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node && node->IsHeldInSubtree();
}

bool CNodeContainer::GetUsePull(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) { return computer.UsesPull(); });
}

bool CNodeContainer::SetUsePull(uint32_t id, bool usePull) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (computer.UsesPull() != usePull) {
            computer.SetUsesPull(usePull);
            SetModified(true);
        }
        return true;
    });
}

uint32_t CNodeContainer::GetOsVersion(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) { return computer.GetOsVersion(); });
}

bool CNodeContainer::SetOsVersion(uint32_t id, uint32_t version) {
    return WithComputer(id, [&](CComputerNode& computer) {
        computer.SetOsVersion(version);
        SetModified(true);
        return true;
    });
}

uint32_t CNodeContainer::GetAgentRevision(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) { return computer.GetAgentRevision(); });
}

bool CNodeContainer::SetAgentRevision(uint32_t id, uint32_t revision) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (computer.GetAgentRevision() != revision) {
            computer.SetAgentRevision(revision);
            SetModified(true);
        }
        return true;
    });
}

bool CNodeContainer::GetComputerUUID(uint32_t id, std::wstring& uuid, bool create) {
    return WithComputer(id, [&](CComputerNode& computer) {
        uuid = computer.GetUUID();
        if (uuid.empty() && create) {
            uuid = CreateUuidString();
            computer.SetUUID(uuid);
            {
                CriticalSectionLock maps(m_mapLock);
                m_uuidIndex[uuid] = id;
            }
            SetModified(true);
        }
        return true;
    });
}

std::wstring CNodeContainer::GetComputerUUIDString(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) { return computer.GetUUID(); });
}

bool CNodeContainer::SetComputerUUID(uint32_t id, const std::wstring& uuid) {
    return WithComputer(id, [&](CComputerNode& computer) {
        CriticalSectionLock maps(m_mapLock);
        auto old = m_uuidIndex.find(computer.GetUUID());
        if (old != m_uuidIndex.end() && old->second == id) m_uuidIndex.erase(old);
        computer.SetUUID(uuid);
        if (!uuid.empty()) m_uuidIndex[uuid] = id;
        return true;
    });
}

bool CNodeContainer::ClearComputerUUID(uint32_t id) {
    return WithComputer(id, [&](CComputerNode& computer) {
        {
            CriticalSectionLock maps(m_mapLock);
            auto old = m_uuidIndex.find(computer.GetUUID());
            if (old != m_uuidIndex.end() && old->second == id) m_uuidIndex.erase(old);
        }
        computer.SetUUID(std::wstring());
        SetModified(true);
        return true;
    });
}

bool CNodeContainer::SetClientServiceState(uint32_t id, const std::wstring& text) {
    return WithComputer(id, [&](CComputerNode& computer) {
        CConfigTree detail;
        const int32_t state = computer.GetStatus(detail);
        if (state == AGENT_STATE_NONE) return true;
        detail.SetChild(L"ClientService", text);
        computer.SetStatus(state, &detail, true);
        SetModified(true);
        return true;
    });
}

bool CNodeContainer::UpdateRegisteredComputer(uint32_t id, const AgentRegistrationInfo& info, bool usePull,
                                              uint32_t agentRevision) {
    CriticalSectionLock tree(m_treeLock);
    CComputerNode* computer = FindComputer(id);
    if (!computer) return false;
    if (!info.softwareIds.empty()) UpdateNodeSoftware(id, info.softwareIds);
    if (computer->GetPort() != info.port) {
        computer->SetPort(info.port);
        SetModified(true);
    }
    if (computer->GetOsVersion() != info.osVersion) {
        computer->SetOsVersion(info.osVersion);
        SetModified(true);
    }
    SetAgentRevision(id, agentRevision);

    if (const CServerServiceConfig* config = GetServerConfig()) {
        if (config->GetUpdateHostnameFromAgent()) {
            const std::wstring& name = config->GetUseAgentHostname() ? info.hostName : info.netName;
            if (!name.empty()) SetNetName(id, name);
        }
        if (config->GetUseAgentHostnameAsDisplayName() && !info.hostName.empty() &&
            computer->GetName() != info.hostName)
            RenameNode(id, info.hostName);
    }

    SetClientServiceState(id, info.serviceText);
    SetUsePull(id, usePull);

    if (!usePull && agentRevision < kFirstCurrentStatusRevision) {
        std::vector<NodeProductStatus> products;
        std::vector<NodeModuleStatus> modules;
        std::vector<NodeVersionInfo> productVersions, moduleVersions;
        const bool hasStatus = computer->GetStatusInfo(products, modules);
        const bool hasVersions = computer->GetVersionInfo(productVersions, moduleVersions);
        if (hasStatus) computer->SetStatusInfo(products, modules);
        if (hasVersions) computer->SetVersionInfo(productVersions, moduleVersions);
        SetModified(true);
    }
    return true;
}

// ---- Software ids ------------------------------------------------------------

bool CNodeContainer::SetNodeSoftwareID(uint32_t id, uint32_t softwareId, bool toChildren) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    return node->AddSoftwareID(softwareId, toChildren);
}

bool CNodeContainer::RemoveSoftwareIdFrom(CNodeBase& node, uint32_t softwareId, bool toChildren) {
    const uint32_t level = node.GetErrorLevel(kAllProducts);
    const bool removed = node.RemoveSoftwareID(softwareId, toChildren);
    if (level != ERROR_LEVEL_NONE) RollUpErrorLevel(node.GetId(), ERROR_LEVEL_NONE);
    return removed;
}

bool CNodeContainer::RemoveNodeSoftwareID(uint32_t id, uint32_t softwareId, bool toChildren) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    return RemoveSoftwareIdFrom(*node, softwareId, toChildren);
}

bool CNodeContainer::NodeHasSoftwareID(uint32_t id, uint32_t softwareId, bool includeUnavailable, bool unadjusted) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node && node->HasSoftwareID(softwareId, includeUnavailable, unadjusted);
}

bool CNodeContainer::GetNodeSoftwareIDs(uint32_t id, IdList& ids, bool includeUnavailable, bool unadjusted) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    ids.clear();
    node->GetSoftwareIDs(ids, includeUnavailable, unadjusted);
    return true;
}

bool CNodeContainer::UpdateNodeSoftware(uint32_t id, const IdList& softwareIds) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    IdList current;
    node->GetSoftwareIDs(current, true, true);
    bool changed = false;
    for (uint32_t softwareId : current)
        if (!Contains(softwareIds, softwareId)) changed |= RemoveSoftwareIdFrom(*node, softwareId, false);
    for (uint32_t softwareId : softwareIds) changed |= node->AddSoftwareID(softwareId, false);
    if (changed) SetModified(true);
    return true;
}

// ---- Pending operations ------------------------------------------------------

bool CNodeContainer::QueueInfoJob(CComputerNode& computer) {
    IComputerJobs* jobs = GetComputerJobs();
    return jobs &&
           jobs->QueueComputerInfoJob(GetJobExecutor(), m_jobContext, IComputerJobs::kInfoModeProbe, computer.GetId(),
                                      computer.GetNetName(), true, std::wstring(), std::wstring());
}

bool CNodeContainer::AddPendingOperation(uint32_t id, std::unique_ptr<CPendingOperation> operation) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (!operation) return false;
        SetModified(true);
        operation->SetCreated(static_cast<int64_t>(std::time(nullptr)));
        return computer.AddPendingOperation(std::move(operation));
    });
}

bool CNodeContainer::HasPendingOperations(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) { return computer.HasPendingOperations(); });
}

bool CNodeContainer::GetAllPendingOperations(uint32_t id, std::vector<CConfigTree>& operations, IdList* nodeIds) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*node, computers);
    for (CComputerNode* computer : computers) {
        CConfigTree stored;
        computer->GetPendingOperations().Save(stored);
        for (const auto& [name, item] : stored.GetChildren()) {
            operations.emplace_back(*item);
            if (nodeIds) nodeIds->push_back(computer->GetId());
        }
    }
    return true;
}

bool CNodeContainer::FlushPendingOperations(uint32_t id) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (!computer.HasPendingOperations()) return false;
        computer.GetPendingOperations().ExecuteFirst();
        SetModified(true);
        return true;
    });
}

bool CNodeContainer::RemovePendingOperation(uint32_t id, uint32_t operationId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        return computer.GetPendingOperations().RemoveById(operationId);
    });
}

bool CNodeContainer::DropPendingOperations(uint32_t id, bool requery) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (!computer.ClearPendingOperations()) return false;
        SetModified(true);
        if (requery) QueueInfoJob(computer);
        return true;
    });
}

bool CNodeContainer::RemovePendingOperationById(uint32_t id, uint32_t operationId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (!computer.GetPendingOperations().RemoveById(operationId)) return false;
        SetModified(true);
        if (!computer.HasPendingOperations()) RefreshPendingStatus(id);
        return true;
    });
}

bool CNodeContainer::RemovePendingOperationsOf(uint32_t id, uint32_t softwareId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (!computer.GetPendingOperations().RemoveByProduct(softwareId)) return false;
        SetModified(true);
        RefreshPendingStatus(id);
        return true;
    });
}

bool CNodeContainer::DeletePendingOperation(uint32_t id, uint32_t operationId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        SetModified(true);
        const bool removed = computer.GetPendingOperations().RemoveById(operationId);
        if (computer.HasPendingOperations()) {
            CConfigTree detail;
            const int32_t state = computer.GetStatus(detail);
            PostNodeStateNotification(id, static_cast<uint32_t>(state), &detail, std::wstring());
        } else if (!computer.UsesPull()) {
            // The busy state no longer says anything: ask the agent for the real one.
            QueueInfoJob(computer);
        } else {
            RefreshPendingStatus(id);
        }
        return removed;
    });
}

// ---- Error states ------------------------------------------------------------

void CNodeContainer::RollUpErrorLevel(uint32_t id, uint32_t level) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return;
    std::vector<CNodeBase*> path;
    for (; node; node = node->GetParent()) path.push_back(node);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        // An error (level 1) below makes every node above it an error node.
        const uint32_t nodeLevel = level == ERROR_LEVEL_ERROR ? ERROR_LEVEL_ERROR : (*it)->GetErrorLevel(kAllProducts);
        PostNodeErrorNotification((*it)->GetId(), kAllProducts, kNoErrorId, nodeLevel, std::wstring());
    }
}

uint32_t CNodeContainer::AddNodeError(uint32_t id, uint32_t productId, const std::wstring& text, uint32_t level,
                                      bool rollUp) {
    return WithComputer(
        id,
        [&](CComputerNode& computer) {
            SetModified(true);
            const uint32_t errorId = computer.AddError(productId, text, level);
            if (rollUp) {
                if (CNodeBase* parent = computer.GetParent()) RollUpErrorLevel(parent->GetId(), level);
                PostComputerErrorLevels(computer, productId, errorId, text);
            }
            return errorId;
        },
        kNoErrorId);
}

bool CNodeContainer::GetNodeErrorStateInfo(uint32_t id, uint32_t productId, std::vector<NodeErrorStateInfo>& out) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*node, computers);
    for (CComputerNode* computer : computers) computer->GetErrorStateInfos(out, productId);
    return true;
}

bool CNodeContainer::GetProductErrorStates(uint32_t id, IdList& productIds) {
    return WithComputer(id, [&](CComputerNode& computer) {
        productIds.clear();
        computer.GetProductErrors(productIds);
        return true;
    });
}

bool CNodeContainer::HasProductErrorState(uint32_t id, uint32_t productId) {
    return WithComputer(id,
                        [&](CComputerNode& computer) { return computer.GetErrorStates().HasProductError(productId); });
}

bool CNodeContainer::EnterProductErrorState(uint32_t id, uint32_t productId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        SetModified(true);
        computer.AddProductError(productId);
        if (CNodeBase* parent = computer.GetParent()) RollUpErrorLevel(parent->GetId(), ERROR_LEVEL_NONE);
        PostComputerErrorLevels(computer, productId, kNoErrorId, std::wstring());
        return true;
    });
}

bool CNodeContainer::LeaveProductErrorState(uint32_t id, uint32_t productId) {
    return WithComputer(id, [&](CComputerNode& computer) {
        SetModified(true);
        computer.RemoveProductError(productId);
        if (CNodeBase* parent = computer.GetParent()) RollUpErrorLevel(parent->GetId(), ERROR_LEVEL_NONE);
        PostComputerErrorLevels(computer, productId, kNoErrorId, std::wstring());
        return true;
    });
}

bool CNodeContainer::SetProductState(uint32_t id, uint32_t productId, bool inError) {
    return WithComputer(id, [&](CComputerNode& computer) {
        if (computer.GetErrorStates().HasProductError(productId) == inError) return false;
        if (inError)
            EnterProductErrorState(id, productId);
        else
            LeaveProductErrorState(id, productId);
        if (m_productStateNotifier) m_productStateNotifier->OnProductStateChanged(id, productId, inError);
        return true;
    });
}

void CNodeContainer::NotifyProductErrorLevels(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return;
    IdList softwareIds;
    node->GetSoftwareIDs(softwareIds, true, true);
    for (uint32_t softwareId : softwareIds)
        PostNodeErrorNotification(id, softwareId, kNoErrorId, node->GetErrorLevel(softwareId), std::wstring());
}

bool CNodeContainer::ResetErrorState(uint32_t id, uint32_t productId, uint32_t errorId) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    IdList changed;
    if (!node->ResetErrorStates(productId, errorId, changed)) return false;
    SetModified(true);
    for (uint32_t changedId : changed) {
        CNodeBase* changedNode = FindNode(changedId);
        if (!changedNode) continue;
        const uint32_t level = changedNode->GetErrorLevel(kAllProducts);
        PostNodeErrorNotification(changedId, kAllProducts, kNoErrorId, level, std::wstring());
        if (changedNode->IsComputer() && level != ERROR_LEVEL_NONE) NotifyProductErrorLevels(changedId);
    }
    if (CNodeBase* parent = node->GetParent()) RollUpErrorLevel(parent->GetId(), ERROR_LEVEL_NONE);
    return true;
}

void CNodeContainer::AgeErrorStates(uint32_t maximumAgeSeconds) {
    CriticalSectionLock tree(m_treeLock);
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t limit = now - static_cast<int64_t>(maximumAgeSeconds);
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*m_root, computers);
    for (CComputerNode* computer : computers) {
        std::vector<NodeErrorEntry> entries;
        computer->GetErrorStates().CollectErrors(entries, ERROR_ANY);
        bool removed = false;
        for (const NodeErrorEntry& entry : entries) {
            if (static_cast<int64_t>(entry.creationTime) > limit) continue;
            removed |= computer->GetErrorStates().RemoveErrors(entry.productId, entry.errorId);
        }
        if (!removed) continue;
        SetModified(true);
        const uint32_t id = computer->GetId();
        PostNodeErrorNotification(id, kAllProducts, kNoErrorId, computer->GetErrorLevel(kAllProducts), std::wstring());
        if (!computer->HasErrorState()) {
            NotifyProductErrorLevels(id);
            if (CNodeBase* parent = computer->GetParent()) RollUpErrorLevel(parent->GetId(), ERROR_LEVEL_NONE);
        }
        ReevaluateVirtualGroups(id, false);
    }
}
