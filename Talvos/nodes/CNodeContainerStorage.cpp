// Loading and saving the tree through the storage, and the bulk changes of
// imports: comparing an import list with the tree and applying additions and
// removals.

#include "nodes/CNodeContainer.h"

#include "nodes/CStorage.h"
#include "nodes/CVirtualGroupsHandler.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"
#include "service/CKvLocalizedException.h"
#include "service/ServerGlobals.h"

#include <map>

namespace {

constexpr uint32_t kFirstCurrentStatusRevision = 4;

// A group path in one form: pieces between "/" without empty ones.
std::wstring NormalPath(const std::wstring& path) {
    std::vector<std::wstring> pieces;
    Tokenize(path, pieces, L"/", true);
    std::wstring text;
    for (const std::wstring& piece : pieces) {
        if (!text.empty()) text += L"/";
        text += piece;
    }
    return text;
}

}  // namespace

bool CNodeContainer::Load(const std::wstring& path, const std::wstring& logDirectory) {
    CriticalSectionLock tree(m_treeLock);
    m_logDirectory = logDirectory;
    TestAndClearNodesModified();
    bool intact = true;
    m_loading.store(true);
    try {
        m_storage->Load(path);
    } catch (const CKvLocalizedException& e) {
        // A repaired load: the tree is what could be had (a backup's, or the
        // root alone); the console shows the reason after login.
        AddStartupMessage(e.text());
        KVLOG(KvLogWarning, L"The node tree was loaded with a repair: " << e.text());
        intact = false;
    } catch (...) {
        m_loading.store(false);
        throw;
    }
    m_loading.store(false);
    // Loading itself marks every node it creates; what counts is whether the
    // loaded data had to change. A repaired tree is written anew in any case,
    // so that a valid file with its trailer exists again.
    const bool changed = TestAndClearNodesModified() || !intact;
    SetModified(changed);
    InitLogFiles(*m_root, logDirectory);
    MigrateStatusRecords();
    return intact;
}

bool CNodeContainer::Save(const std::wstring& path) {
    CriticalSectionLock tree(m_treeLock);
    return m_storage->Save(path);
}

bool CNodeContainer::Clear() {
    CriticalSectionLock tree(m_treeLock);
    const bool hadChildren = !m_root->GetChildren().empty();
    {
        CriticalSectionLock maps(m_mapLock);
        m_idMap.clear();
        m_reverseMap.clear();
        m_netNameIndex.Clear();
        m_computerNameIndex.Clear();
        m_groupNameIndex.Clear();
        m_indexedNames.clear();
        m_uuidIndex.clear();
    }
    m_root = std::make_unique<CGroupNode>(m_jobContext, ROOT_NODE_ID);
    ResetRootName();
    RegisterNode(*m_root);
    return hadChildren;
}

bool CNodeContainer::LoadNodeData(uint32_t id, const CConfigTree& data) { return LoadNodeData(id, CConfigTree(data)); }

bool CNodeContainer::LoadNodeData(uint32_t id, CConfigTree&& data) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    SetModified(true);
    // The stored data may name the node differently from the element that
    // created it; the indexes follow what the node finally holds.
    const std::wstring oldUuid = UuidOf(*node);
    node->LoadData(std::move(data));
    CriticalSectionLock maps(m_mapLock);
    const std::wstring uuid = UuidOf(*node);
    if (uuid != oldUuid) {
        auto old = m_uuidIndex.find(oldUuid);
        if (!oldUuid.empty() && old != m_uuidIndex.end() && old->second == id) m_uuidIndex.erase(old);
        if (!uuid.empty()) m_uuidIndex.emplace(uuid, id);
    }
    IndexNames(*node);
    return true;
}

void CNodeContainer::EnsureRootPermissions() {
    CriticalSectionLock tree(m_treeLock);
    m_root->ResetDefaultPermissions();
}

void CNodeContainer::InitLogFiles(CNodeBase& node, const std::wstring& logDirectory) {
    // A whole tree's logs: the directory is listed once for all of them.
    InitLogFiles(node, logDirectory, CKvLogDirectory(logDirectory, true));
}

void CNodeContainer::InitLogFiles(CNodeBase& node, const std::wstring& logDirectory,
                                  const CKvLogDirectory& openDirectory) {
    node.InitLogFile(logDirectory, openDirectory);
    for (const auto& child : node.GetChildren()) InitLogFiles(*child, logDirectory, openDirectory);
}

void CNodeContainer::MigrateStatusRecords() {
    CriticalSectionLock tree(m_treeLock);
    std::vector<CComputerNode*> computers;
    CollectComputerNodes(*m_root, computers);
    for (CComputerNode* computer : computers) {
        if (computer->UsesPull() || computer->GetAgentRevision() >= kFirstCurrentStatusRevision) continue;
        std::vector<NodeProductStatus> products;
        std::vector<NodeModuleStatus> modules;
        std::vector<NodeVersionInfo> productVersions, moduleVersions;
        bool rewritten = false;
        if (computer->GetStatusInfo(products, modules) && (!products.empty() || !modules.empty())) {
            computer->SetStatusInfo(products, modules);
            rewritten = true;
        }
        if (computer->GetVersionInfo(productVersions, moduleVersions) &&
            (!productVersions.empty() || !moduleVersions.empty())) {
            computer->SetVersionInfo(productVersions, moduleVersions);
            rewritten = true;
        }
        if (rewritten) SetModified(true);
    }
}

void CNodeContainer::ImportHosts(const std::vector<ImportHostEntry>& hosts, std::vector<ImportHostEntry>& out) {
    CriticalSectionLock tree(m_treeLock);
    std::map<std::wstring, uint32_t> byName;
    std::map<std::wstring, uint32_t> byNetName;
    for (const auto& [id, node] : m_idMap) {
        if (!node->IsComputer()) continue;
        byName.emplace(getLower(node->GetName()), id);
        byNetName.emplace(getLower(NetNameOf(*node)), id);
    }
    auto takeOut = [&](uint32_t id) {
        CNodeBase* node = FindNode(id);
        if (!node) return;
        auto name = byName.find(getLower(node->GetName()));
        if (name != byName.end() && name->second == id) byName.erase(name);
        auto net = byNetName.find(getLower(NetNameOf(*node)));
        if (net != byNetName.end() && net->second == id) byNetName.erase(net);
    };

    for (const ImportHostEntry& host : hosts) {
        uint32_t id = kNoNode;
        auto name = byName.find(getLower(host.displayName));
        if (name != byName.end()) {
            id = name->second;
        } else {
            auto net = byNetName.find(getLower(host.netName));
            if (net != byNetName.end()) id = net->second;
        }
        ImportHostEntry addition = host;
        addition.state = ImportHostEntry::NotInTree;
        addition.nodeId = kNoNode;
        if (id != kNoNode) {
            CNodeBase* node = FindNode(id);
            std::wstring currentPath;
            GetNodePathText(id, currentPath);
            takeOut(id);
            if (EqualsNoCase(NormalPath(currentPath), NormalPath(host.groupPath))) continue;
            ImportHostEntry present;
            present.groupPath = currentPath;
            present.displayName = node->GetName();
            present.netName = NetNameOf(*node);
            present.state = ImportHostEntry::InTree;
            present.nodeId = id;
            out.push_back(present);
            out.push_back(addition);
            continue;
        }
        bool listed = false;
        for (const ImportHostEntry& entry : out)
            listed |= entry.state == ImportHostEntry::NotInTree && EqualsNoCase(entry.netName, host.netName);
        if (!listed) out.push_back(addition);
    }
}

void CNodeContainer::AddRemoveComputers(const std::vector<ImportHostEntry>& entries, bool move) {
    CriticalSectionLock tree(m_treeLock);
    struct Bulk {
        int& count;
        explicit Bulk(int& c) : count(c) { ++count; }
        ~Bulk() { --count; }
    } bulk(m_bulkChanges);
    // The same computer listed for removal here and for addition elsewhere
    // is one computer changing its place: it is moved (with move set) or
    // left where it is, never added a second time.
    auto partner = [&](const ImportHostEntry& entry, uint32_t kind) -> const ImportHostEntry* {
        for (const ImportHostEntry& other : entries)
            if (other.kind == kind && &other != &entry && EqualsNoCase(other.displayName, entry.displayName))
                return &other;
        return nullptr;
    };
    try {
        for (const ImportHostEntry& entry : entries) {
            if (entry.kind == ImportHostEntry::Add) {
                if (partner(entry, ImportHostEntry::Remove)) continue;
                uint32_t groupId = kRootId;
                if (!EnsureGroupPath(entry.groupPath, groupId)) continue;
                const uint32_t id =
                    AddComputerNode(groupId, entry.displayName, entry.netName, kNoNode, std::wstring(), false);
                if (id == kNoNode) continue;
                CComputerNode* computer = FindComputer(id);
                computer->InitLogFile(GetLogDirectory());
                OnNodeInserted(id);
                QueueInfoJob(*computer);
            } else if (entry.kind == ImportHostEntry::Remove) {
                const ImportHostEntry* addition = partner(entry, ImportHostEntry::Add);
                if (!addition) {
                    uint32_t parentId = kNoNode;
                    const bool hasParent = GetParentId(entry.nodeId, parentId);
                    IdList removed;
                    if (DeleteNode(entry.nodeId, removed) && hasParent)
                        PostNodeLeftGroupNotification(entry.nodeId, parentId);
                } else if (move) {
                    uint32_t groupId = kRootId;
                    if (EnsureGroupPath(addition->groupPath, groupId)) MoveNode(entry.nodeId, groupId);
                }
            }
        }
    } catch (...) {
        ReevaluateVirtualGroups(kRootId, true);
        throw;
    }
    ReevaluateVirtualGroups(kRootId, true);
}
