// Node data and its propagation: product setup and configuration data sets,
// pushing configuration as jobs or pending operations, server-task versions,
// automatic update and automatic product installation, user rights, and the
// software information over sets of nodes.

#include "nodes/CNodeContainer.h"

#include "nodes/AgentStates.h"
#include "nodes/AsyncReplies.h"
#include "nodes/IServerTaskSource.h"
#include "nodes/ISoftwareRepositoryQueries.h"
#include "nodes/IUpdateMirrorSettings.h"
#include "nodes/NodeTreeMessages.h"
#include "nodes/PermissionNames.h"

#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/StringUtils.h"
#include "service/ServerGlobals.h"

#include <algorithm>
#include <set>

namespace {

constexpr uint32_t kMessageNoConfiguration = 3500;
constexpr uint32_t kMessageConfigJobRefused = 3501;
constexpr uint32_t kMessageNodeDataUnreadable = 1504;
constexpr uint32_t kAllProducts = 0xFFFFFFFF;

const wchar_t* const kInheritable = L"inheritable";
const wchar_t* const kInheritableSetup = L"inheritablesetup";
const wchar_t* const kInheritableConfig = L"inheritableconfig";
const wchar_t* const kFirewallMark = L"#Firewall#";

bool Contains(const std::vector<uint32_t>& ids, uint32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The data set of a product in a node's effective data; null when absent.
const CConfigTree* EffectiveSet(const CConfigTree& effective, uint32_t productId, bool setup) {
    const CConfigTree* inheritable = effective.GetChild(kInheritable);
    const CConfigTree* sets =
        inheritable ? inheritable->GetChild(setup ? kInheritableSetup : kInheritableConfig) : nullptr;
    return sets ? sets->GetChild(Num2Str(productId)) : nullptr;
}

// Every value of the tree that holds the firewall mark becomes "empty".
void BlankFirewallValues(CConfigTree& node) {
    if (node.GetString().find(kFirewallMark) != std::wstring::npos) node.SetString(L"empty");
    for (const auto& [name, child] : node.GetChildren()) BlankFirewallValues(*child);
}

bool IsAgentAnswering(int32_t state) {
    return state == AGENT_STATE_AGENT_REACHABLE || state == AGENT_STATE_BUSY_AGENT_REACHABLE;
}

}  // namespace

// ---- Setup and configuration data --------------------------------------------

bool CNodeContainer::GetNodeSetupData(uint32_t id, uint32_t productId, CConfigTree& out, bool ownOnly) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    if (ownOnly) {
        if (const CConfigTree* set = node->GetSetupData(productId)) out.CopyFrom(*set);
        return true;
    }
    CConfigTree effective;
    node->GetEffectiveData(effective);
    if (const CConfigTree* set = EffectiveSet(effective, productId, true)) out.CopyFrom(*set);
    return true;
}

bool CNodeContainer::GetNodeConfigData(uint32_t id, uint32_t productId, CConfigTree& out, bool ownOnly) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    if (ownOnly) {
        if (const CConfigTree* set = node->GetConfigData(productId)) out.CopyFrom(*set);
        return true;
    }
    CConfigTree effective;
    node->GetEffectiveData(effective);
    if (const CConfigTree* set = EffectiveSet(effective, productId, false)) out.CopyFrom(*set);
    return true;
}

bool CNodeContainer::SetNodesSetupData(const IdList& ids, uint32_t productId, const CConfigTree& data) {
    CriticalSectionLock tree(m_treeLock);
    for (uint32_t id : ids) {
        CNodeBase* node = FindNode(id);
        if (!node) return false;
        node->EnsureSetupData(productId).CopyFrom(data);
        SetModified(true);
    }
    return true;
}

bool CNodeContainer::SetNodesConfigData(const IdList& ids, uint32_t productId, const CConfigTree& data) {
    for (uint32_t id : ids) {
        CriticalSectionLock tree(m_treeLock);
        CNodeBase* node = FindNode(id);
        if (!node) return false;
        node->EnsureConfigData(productId).CopyFrom(data);
        SetModified(true);
        CConfigTree detail;
        const int32_t state = node->GetStatus(detail);
        PostNodeStateNotification(id, static_cast<uint32_t>(state), &detail, std::wstring());
    }
    return true;
}

bool CNodeContainer::ResetAllChildren(const IdList& ids, uint32_t productId) {
    IdList all;
    {
        CriticalSectionLock tree(m_treeLock);
        CollectSubtree(ids, all, true);
    }
    return SetNodesConfigData(all, productId, CConfigTree());
}

bool CNodeContainer::HasProductSettings(uint32_t productId) {
    CriticalSectionLock tree(m_treeLock);
    for (const auto& [id, node] : m_idMap)
        if (node->GetSetupData(productId) || node->GetConfigData(productId)) return true;
    return false;
}

void CNodeContainer::RemoveProductSettings(uint32_t productId) {
    CriticalSectionLock tree(m_treeLock);
    bool removed = false;
    for (const auto& [id, node] : m_idMap) {
        if (!node->HasProductData(productId)) continue;
        node->RemoveProductData(productId);
        removed = true;
    }
    if (removed) SetModified(true);
}

void CNodeContainer::CopyProductSettings(uint32_t packedSources, uint32_t targetProductId) {
    CriticalSectionLock tree(m_treeLock);
    const uint32_t first = packedSources & 0xFFFF;
    const uint32_t second = packedSources >> 16;
    auto pick = [&](CNodeBase& node, bool setup) -> const CConfigTree* {
        auto get = [&](uint32_t product) -> const CConfigTree* {
            if (product == 0) return nullptr;
            return setup ? node.GetSetupData(product) : node.GetConfigData(product);
        };
        const CConfigTree* fromSecond = get(second);
        return fromSecond ? fromSecond : get(first);
    };
    for (const auto& [id, node] : m_idMap) {
        if (const CConfigTree* setup = pick(*node, true)) {
            const CConfigTree copy(*setup);
            node->EnsureSetupData(targetProductId).CopyFrom(copy);
        }
        if (const CConfigTree* config = pick(*node, false)) {
            CConfigTree copy(*config);
            BlankFirewallValues(copy);
            node->EnsureConfigData(targetProductId).CopyFrom(copy);
        }
    }
    SetModified(true);
}

bool CNodeContainer::IsPullModeConfigured(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node && node->UsesPullMode();
}

bool CNodeContainer::GetNodeCommands(uint32_t id, CConfigTree& commands) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    const CConfigTree* specific = node->GetSpecificData();
    const CConfigTree* stored = specific ? specific->GetChild(L"commands") : nullptr;
    if (!stored) return false;
    commands.CopyFrom(*stored);
    return true;
}

bool CNodeContainer::GetNodeCommand(uint32_t id, const std::wstring& commandName, CConfigTree& command) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node && node->GetCommand(commandName, command);
}

// ---- Pushing configuration ---------------------------------------------------

bool CNodeContainer::QueueProductConfiguration(uint32_t id, uint32_t productId, CJobExecutor* executor, uint32_t kind,
                                               bool forcePending) {
    CriticalSectionLock tree(m_treeLock);
    CComputerNode* computer = FindComputer(id);
    if (!computer) return false;
    CConfigTree effective;
    computer->GetEffectiveData(effective);
    const CConfigTree* config = EffectiveSet(effective, productId, false);
    if (!config || config->HasNoChildren()) {
        computer->GetNodeLog().Report(KvLogWarning, kMessageNoConfiguration);
        return false;
    }
    IComputerJobs* jobs = GetComputerJobs();
    if (!computer->UsesPull() && !forcePending) {
        const bool queued =
            jobs && jobs->QueueComputerConfigJob(executor, m_jobContext, id, computer->GetNetName(),
                                                 IComputerJobs::kConfigKindConfiguration, *config, productId, kind);
        if (!queued) computer->GetNodeLog().Report(KvLogError, kMessageConfigJobRefused);
    } else if (computer->HasSoftwareID(productId, true, true)) {
        std::unique_ptr<CPendingOperation> operation = jobs ? jobs->MakeConfigOperation(productId) : nullptr;
        if (operation) {
            AddPendingOperation(id, std::move(operation));
            RefreshPendingStatus(id);
        } else {
            computer->GetNodeLog().Report(KvLogError, kMessageConfigJobRefused);
        }
    }
    return true;
}

bool CNodeContainer::NotifyConfigurationChange(uint32_t id, uint32_t productId, CJobExecutor* executor, uint32_t kind,
                                               bool full) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    IdList computers;
    CollectComputers(*node, computers, false);
    for (uint32_t computerId : computers) {
        if (full) {
            ApplyAutomaticProductInstallation(computerId, false);
            RefreshPendingStatus(computerId);
        }
        QueueProductConfiguration(computerId, productId, executor, kind, full);
        if (full) {
            CComputerNode* computer = FindComputer(computerId);
            CConfigTree detail;
            if (computer && !computer->UsesPull() && IsAgentAnswering(computer->GetStatus(detail)))
                FlushPendingOperations(computerId);
        }
    }
    return true;
}

// ---- Server tasks ------------------------------------------------------------

uint32_t CNodeContainer::GetTaskVersion(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    return node ? static_cast<uint32_t>(node->GetTaskVersion()) : kNoNode;
}

uint32_t CNodeContainer::NewTaskVersion(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return kNoNode;
    const int32_t version = node->NewTaskVersion();
    SetModified(true);
    return static_cast<uint32_t>(version);
}

void CNodeContainer::NotifyTasksChanged(uint32_t id, bool upwards) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return;
    for (; node; node = upwards ? node->GetParent() : nullptr) PostNodeChangedNotification(node->GetId());
}

void CNodeContainer::ScheduleServerTaskSync(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    IComputerJobs* jobs = GetComputerJobs();
    if (!node || !jobs) return;
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*node, computers);
    const CConfigTree empty;
    for (CComputerNode* computer : computers) {
        CConfigTree detail;
        if (!IsAgentInstalledState(computer->GetStatus(detail))) continue;
        if (computer->UsesPull() || computer->GetAgentRevision() < 2) continue;
        jobs->QueueComputerConfigJob(GetJobExecutor(), m_jobContext, computer->GetId(), computer->GetNetName(),
                                     IComputerJobs::kConfigKindServerTasks, empty, kAllProducts, 0);
    }
}

bool CNodeContainer::CollectServerTasksOnPath(uint32_t id, ServerTaskList& out) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    IServerTaskSource* source = GetServerTaskSource();
    if (!source) return true;
    for (; node; node = node->GetParent()) source->GetNodeTasks(node->GetId(), out);
    return true;
}

// ---- Automatic update --------------------------------------------------------

AutoUpdateSettings CNodeContainer::GetAutomaticUpdateSettings(uint32_t id) {
    CriticalSectionLock tree(m_treeLock);
    AutoUpdateSettings result;
    CNodeBase* node = FindNode(id);
    if (!node) return result;
    result = node->GetAutoUpdateSettings();
    if (result.inherit) {
        CNodeBase* source = node->GetParent();
        while (source && source->GetAutoUpdateSettings().inherit && source->GetParent()) source = source->GetParent();
        if (source) {
            const AutoUpdateSettings inherited = source->GetAutoUpdateSettings();
            result.server = inherited.server;
            result.testMode = inherited.testMode;
            result.testModeActivated = inherited.testModeActivated;
        }
        result.inherit = true;
    }
    if (!result.server.empty()) {
        if (IUpdateMirrorSettings* mirror = GetUpdateMirrorSettings()) {
            std::vector<std::wstring> servers;
            mirror->GetAutomaticUpdateMode(servers);
            if (std::find(servers.begin(), servers.end(), result.server) != servers.end())
                result.testMode = mirror->IsTestMode(result.server);
        }
    }
    return result;
}

bool CNodeContainer::SetAutomaticUpdateSettings(uint32_t id, const AutoUpdateSettings& settings) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    AutoUpdateSettings stored = settings;
    // The root has nothing to inherit from.
    if (!node->GetParent()) stored.inherit = false;
    node->SetAutoUpdateSettings(stored);
    return true;
}

void CNodeContainer::IsGuxUsed(const std::wstring& serverName, bool& used) {
    CriticalSectionLock tree(m_treeLock);
    for (const auto& [id, node] : m_idMap) {
        const AutoUpdateSettings settings = node->GetAutoUpdateSettings();
        if (!settings.inherit && EqualsNoCase(settings.server, serverName)) {
            used = true;
            return;
        }
    }
}

// ---- Automatic product installation ------------------------------------------

bool CNodeContainer::SetAutomaticProductInstallData(uint32_t id, const CConfigTree& data) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    CConfigTree& specific = node->EnsureSpecificData();
    CConfigTree* install = specific.GetChild(L"ProductInstall");
    if (!install) install = specific.AddChild(L"ProductInstall");
    install->CopyFrom(data);
    SetModified(true);
    return true;
}

bool CNodeContainer::SetAutomaticProductInstallationConfig(uint32_t id, const ProductInstallSettings& settings) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    node->SetProductInstall(settings);
    ApplyAutomaticProductInstallation(id, true);
    return true;
}

void CNodeContainer::ApplyAutomaticProductInstallation(uint32_t id, bool push) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return;
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*node, computers);
    for (CComputerNode* computer : computers) ApplyAutomaticProductInstallationTo(*computer, push);
}

void CNodeContainer::ApplyAutomaticProductInstallationTo(CComputerNode& computer, bool push) {
    ProductInstallSettings settings;
    computer.GetProductInstall(settings, true);
    if (!settings.enabled) return;
    std::vector<uint32_t> configured = settings.productIds;
    std::sort(configured.begin(), configured.end());

    CConfigTree detail;
    const int32_t state = computer.GetStatus(detail);
    std::vector<uint32_t> installed;
    computer.GetSoftwareIDs(installed, true, false);
    std::sort(installed.begin(), installed.end());
    if (installed == configured) return;

    const uint32_t id = computer.GetId();
    IComputerJobs* jobs = GetComputerJobs();
    if (settings.agent && !IsAgentInstalledState(state) && Contains(configured, kAgentProductId)) {
        CConfigTree effective;
        computer.GetEffectiveData(effective);
        const CConfigTree* found = EffectiveSet(effective, kAgentProductId, true);
        const CConfigTree setup = found ? *found : CConfigTree();
        if (jobs)
            jobs->QueueComputerSetupJob(GetJobExecutor(), m_jobContext, id, computer.GetNetName(), kAgentProductId,
                                        kAgentProductId, setup, false, false, std::wstring(), std::wstring(), true,
                                        nullptr);
        return;
    }
    if (settings.uninstall && jobs) {
        for (uint32_t softwareId : installed) {
            if (softwareId == kAgentProductId || Contains(configured, softwareId)) continue;
            if (auto operation = jobs->MakeInstallOperation(softwareId, softwareId, false, nullptr, false))
                AddPendingOperation(id, std::move(operation));
        }
    }
    if (IsAgentInstalledState(state) && jobs) {
        ISoftwareRepositoryQueries* repository = GetSoftwareRepositoryQueries();
        for (uint32_t softwareId : configured) {
            if (softwareId == kAgentProductId || Contains(installed, softwareId)) continue;
            if (!repository || !repository->IsOsSupported(softwareId, computer.GetOsVersion())) continue;
            if (auto operation = jobs->MakeInstallOperation(softwareId, softwareId, true, nullptr, false))
                AddPendingOperation(id, std::move(operation));
        }
    }
    RefreshPendingStatus(id);
    CConfigTree after;
    if (push && !computer.UsesPull() && IsAgentAnswering(computer.GetStatus(after))) FlushPendingOperations(id);
}

// ---- Permissions -------------------------------------------------------------

const CNodeUserPermissions* CNodeContainer::ApplicableTable(CNodeBase& node, bool* inherited) {
    for (CNodeBase* current = &node; current; current = current->GetParent()) {
        if (!current->GetPermissions().IsEmpty()) {
            if (inherited) *inherited = current != &node;
            return &current->GetPermissions();
        }
    }
    return nullptr;
}

bool CNodeContainer::GetNodeUserPermissions(uint32_t id, CNodeUserPermissions& table, bool& inherited) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    bool fromAncestor = false;
    if (const CNodeUserPermissions* found = ApplicableTable(*node, &fromAncestor)) {
        table = *found;
        inherited = fromAncestor;
    }
    return true;
}

bool CNodeContainer::SetNodeUserPermissions(uint32_t id, const CNodeUserPermissions& table) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    const auto current = node->GetPermissions().GetEntries();
    const auto wanted = table.GetEntries();
    bool same = current.size() == wanted.size();
    for (auto a = current.begin(), b = wanted.begin(); same && a != current.end(); ++a, ++b)
        same = a->first == b->first && a->second.Equals(b->second);
    if (!same) node->GetPermissions() = table;
    PostPermissionsChangeNotification();
    return true;
}

void CNodeContainer::RemoveUserFromPermissions(uint32_t userId) {
    CriticalSectionLock tree(m_treeLock);
    bool removed = false;
    for (const auto& [id, node] : m_idMap) removed |= node->GetPermissions().Remove(userId);
    if (removed) SetModified(true);
}

CUserPermissions CNodeContainer::MergedPermissions(uint32_t userId, const std::vector<CNodeBase*>& nodes) {
    CUserPermissions merged;
    bool first = true;
    for (CNodeBase* node : nodes) {
        const CNodeUserPermissions* table = ApplicableTable(*node, nullptr);
        const CUserPermissions rights = table ? table->GetUserRights(userId) : CUserPermissions();
        if (first) {
            merged = rights;
            first = false;
        } else {
            merged.Intersect(rights);
        }
    }
    return merged;
}

void CNodeContainer::GetEffectivePermissions(uint32_t userId, const IdList& ids, CUserPermissions& out) {
    CriticalSectionLock tree(m_treeLock);
    std::vector<CNodeBase*> listed;
    std::vector<CNodeBase*> withDescendants;
    for (uint32_t id : ids) {
        CNodeBase* node = FindNode(id);
        if (!node) continue;
        listed.push_back(node);
        IdList subtree;
        CollectComputers(*node, subtree, true);
        for (uint32_t member : subtree)
            if (CNodeBase* found = FindNode(member)) withDescendants.push_back(found);
    }
    out.Clear();
    if (listed.empty()) return;
    CUserPermissions local = MergedPermissions(userId, listed);
    CUserPermissions everywhere = MergedPermissions(userId, withDescendants);
    CUserPermissions nodeLocal;
    for (const wchar_t* name : gNodeLocalPermissions) nodeLocal.Add(name);
    everywhere.AddAll(nodeLocal);
    local.Intersect(everywhere);
    out = local;
}

bool CNodeContainer::HasPermission(uint32_t userId, const IdList& ids, const std::wstring& permission) {
    if (ids.empty()) return true;
    CUserPermissions rights;
    GetEffectivePermissions(userId, ids, rights);
    return rights.HasPermission(permission);
}

// ---- Software information ----------------------------------------------------

bool CNodeContainer::GetNodesSoftwareInfo(const IdList& ids, IdList& unionIds, IdList& intersection, IdList* modifiable,
                                          bool includeUnavailable) {
    CriticalSectionLock tree(m_treeLock);
    std::vector<CComputerNode*> computers;
    for (uint32_t id : ids) {
        CNodeBase* node = FindNode(id);
        if (!node) return false;
        CollectComputerNodes(*node, computers);
    }
    unionIds.clear();
    intersection.clear();
    ISoftwareRepositoryQueries* repository = modifiable ? GetSoftwareRepositoryQueries() : nullptr;
    bool first = true;
    for (CComputerNode* computer : computers) {
        IdList softwareIds;
        computer->GetSoftwareIDs(softwareIds, includeUnavailable, false);
        for (uint32_t softwareId : softwareIds)
            if (!Contains(unionIds, softwareId)) unionIds.push_back(softwareId);
        if (first) {
            intersection = softwareIds;
            first = false;
        } else {
            intersection.erase(std::remove_if(intersection.begin(), intersection.end(),
                                              [&](uint32_t softwareId) { return !Contains(softwareIds, softwareId); }),
                               intersection.end());
        }
        if (repository) {
            IdList offered;
            repository->GetModifiableSoftware(computer->GetOsVersion(), offered);
            for (uint32_t softwareId : offered)
                if (!Contains(*modifiable, softwareId)) modifiable->push_back(softwareId);
        }
    }
    return true;
}

void CNodeContainer::GetGroupComputerInfo(const IdList& ids, GroupComputerInfo& out) {
    CriticalSectionLock tree(m_treeLock);
    bool unknown = false;
    for (uint32_t id : ids) {
        CNodeBase* node = FindNode(id);
        if (!node) {
            unknown = true;
            continue;
        }
        std::vector<CComputerNode*> computers;
        CollectComputerNodes(*node, computers);
        for (CComputerNode* computer : computers) {
            ++out.computers;
            if (computer->IsAgentAvailable()) ++out.agentsAvailable;
            IdList softwareIds;
            computer->GetSoftwareIDs(softwareIds, true, true);
            for (uint32_t softwareId : softwareIds) ++out.computersPerSoftware[softwareId];
        }
    }
    if (unknown) throw MakeNodeException(kMessageNodeDataUnreadable);
}
