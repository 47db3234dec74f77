// The container's structure: construction, the maps and indexes, and the
// read-only lookups.

#include "nodes/CNodeContainer.h"

#include "nodes/CStorage.h"
#include "nodes/ExpatXMLStorage.h"
#include "nodes/NodeTreeMessages.h"

#include "corlibw/StringUtils.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"

namespace {

constexpr uint32_t kMessageRootName = 37;
constexpr uint32_t kMessageUnknownNode = 7080;

}  // namespace

CNodeContainer::CNodeContainer(uint32_t jobContext)
    : m_root(std::make_unique<CGroupNode>(jobContext, ROOT_NODE_ID)), m_jobContext(jobContext) {
    SetNodeContainer(this);
    ResetRootName();
    RegisterNode(*m_root);
    m_modified.store(false);
    m_storage = std::make_unique<CStorage>(std::make_unique<ExpatXMLStorage>(*this));
}

CNodeContainer::~CNodeContainer() {
    m_storage.reset();
    {
        CriticalSectionLock maps(m_mapLock);
        m_idMap.clear();
        m_reverseMap.clear();
    }
    m_root.reset();
    if (GetNodeContainer() == this) SetNodeContainer(nullptr);
}

void CNodeContainer::SetModified(bool modified) {
    m_modified.store(modified);
    if (modified && !m_loading.load()) SetNodesModified();
}

void CNodeContainer::ResetRootName() { m_root->SetName(NodeMessageText(kMessageRootName)); }

// ---- Registration ----------------------------------------------------------

std::wstring CNodeContainer::NetNameOf(const CNodeBase& node) {
    if (!node.IsComputer()) return std::wstring();
    return static_cast<const CComputerNode&>(node).GetNetName();
}

std::wstring CNodeContainer::UuidOf(const CNodeBase& node) {
    if (!node.IsComputer()) return std::wstring();
    return static_cast<const CComputerNode&>(node).GetUUID();
}

void CNodeContainer::RegisterNode(CNodeBase& node, bool indexNames) {
    CriticalSectionLock maps(m_mapLock);
    const uint32_t id = node.GetId();
    if (m_idMap.count(id)) return;
    m_idMap.emplace(id, &node);
    if (m_reverseMap.count(&node)) return;
    m_reverseMap.emplace(&node, id);
    RaiseNodeIdCounter(id);
    const std::wstring uuid = UuidOf(node);
    if (!uuid.empty()) m_uuidIndex.emplace(uuid, id);
    if (indexNames) IndexNames(node);
}

void CNodeContainer::IndexNames(CNodeBase& node) {
    const uint32_t id = node.GetId();
    IndexedNames names;
    names.computer = node.IsComputer();
    names.name = CNodeNameIndex::Key(node.GetName());
    if (names.computer) names.netName = CNodeNameIndex::Key(NetNameOf(node));
    auto entry = m_indexedNames.find(id);
    if (entry != m_indexedNames.end()) {
        const IndexedNames& old = entry->second;
        if (old.computer == names.computer && old.name == names.name && old.netName == names.netName) return;
        UnindexNames(id);
    }
    if (names.computer) {
        m_netNameIndex.Add(names.netName, id);
        m_computerNameIndex.Add(names.name, id);
    } else {
        m_groupNameIndex.Add(names.name, id);
    }
    m_indexedNames.emplace(id, std::move(names));
}

void CNodeContainer::UnindexNames(uint32_t id) {
    auto entry = m_indexedNames.find(id);
    if (entry == m_indexedNames.end()) return;
    const IndexedNames& names = entry->second;
    if (names.computer) {
        m_netNameIndex.Remove(names.netName, id);
        m_computerNameIndex.Remove(names.name, id);
    } else {
        m_groupNameIndex.Remove(names.name, id);
    }
    m_indexedNames.erase(entry);
}

void CNodeContainer::UnregisterNode(CNodeBase& node) {
    CriticalSectionLock maps(m_mapLock);
    const uint32_t id = node.GetId();
    auto byId = m_idMap.find(id);
    auto byNode = m_reverseMap.find(&node);
    if (byId == m_idMap.end() || byNode == m_reverseMap.end()) return;
    UnindexNames(id);
    const std::wstring uuid = UuidOf(node);
    auto byUuid = m_uuidIndex.find(uuid);
    if (!uuid.empty() && byUuid != m_uuidIndex.end() && byUuid->second == id) m_uuidIndex.erase(byUuid);
    m_idMap.erase(byId);
    m_reverseMap.erase(byNode);
}

void CNodeContainer::UnregisterSubtree(CNodeBase& node) {
    CriticalSectionLock tree(m_treeLock);
    for (const auto& child : node.GetChildren()) UnregisterSubtree(*child);
    UnregisterNode(node);
}

void CNodeContainer::RegisterSubtree(CNodeBase& node) {
    CriticalSectionLock tree(m_treeLock);
    RegisterNode(node);
    for (const auto& child : node.GetChildren()) RegisterSubtree(*child);
}

// ---- Lookups ---------------------------------------------------------------

CNodeBase* CNodeContainer::FindNode(uint32_t id) {
    CriticalSectionLock maps(m_mapLock);
    auto it = m_idMap.find(id);
    return it == m_idMap.end() ? nullptr : it->second;
}

CComputerNode* CNodeContainer::FindComputer(uint32_t id) {
    CNodeBase* node = FindNode(id);
    return node && node->IsComputer() ? static_cast<CComputerNode*>(node) : nullptr;
}

CKvLocalizedLogFile* CNodeContainer::GetComputerNode(uint32_t id) {
    return WithComputer(id, [](CComputerNode& computer) -> CKvLocalizedLogFile* { return &computer.GetNodeLog(); });
}

bool CNodeContainer::IsComputer(uint32_t id) {
    return WithComputer(id, [](CComputerNode&) { return true; });
}

bool CNodeContainer::GetNodeName(uint32_t id, std::wstring& name) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    name = node->GetName();
    return true;
}

bool CNodeContainer::GetNodeNetName(uint32_t id, std::wstring& netName) {
    return WithComputer(id, [&](CComputerNode& computer) {
        netName = computer.GetNetName();
        return true;
    });
}

bool CNodeContainer::GetParentId(uint32_t id, uint32_t& parentId) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node || !node->GetParent()) return false;
    parentId = node->GetParent()->GetId();
    return true;
}

bool CNodeContainer::GetChildren(uint32_t id, ChildList& children) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    children.clear();
    for (const auto& child : node->GetChildren()) children.emplace_back(child->GetId(), child->GetName());
    return true;
}

bool CNodeContainer::FindChildByName(uint32_t parentId, const std::wstring& name, uint32_t& childId) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* parent = FindNode(parentId);
    if (!parent) return false;
    for (const auto& child : parent->GetChildren()) {
        if (EqualsNoCase(child->GetName(), name)) {
            childId = child->GetId();
            return true;
        }
    }
    return false;
}

bool CNodeContainer::NetNameExists(const std::wstring& netName) {
    CriticalSectionLock tree(m_treeLock);
    CriticalSectionLock maps(m_mapLock);
    return m_netNameIndex.Contains(netName);
}

bool CNodeContainer::NodeNameExists(const std::wstring& displayName) {
    CriticalSectionLock tree(m_treeLock);
    CriticalSectionLock maps(m_mapLock);
    return m_computerNameIndex.Contains(displayName);
}

bool CNodeContainer::FindNodeByUUID(const std::wstring& uuid, uint32_t& id) {
    CriticalSectionLock tree(m_treeLock);
    CriticalSectionLock maps(m_mapLock);
    auto it = m_uuidIndex.find(uuid);
    if (it == m_uuidIndex.end()) return false;
    id = it->second;
    return true;
}

bool CNodeContainer::FindNodeByName(const std::wstring& displayName, uint32_t& id) {
    CriticalSectionLock tree(m_treeLock);
    CriticalSectionLock maps(m_mapLock);
    uint32_t computer = kNoNode;
    uint32_t group = kNoNode;
    const bool isComputer = m_computerNameIndex.FindFirst(displayName, computer);
    const bool isGroup = m_groupNameIndex.FindFirst(displayName, group);
    if (!isComputer && !isGroup) return false;
    id = !isGroup || (isComputer && computer < group) ? computer : group;
    return true;
}

bool CNodeContainer::FindComputerByNetName(const std::wstring& netName, uint32_t& id) {
    CriticalSectionLock tree(m_treeLock);
    CriticalSectionLock maps(m_mapLock);
    return m_netNameIndex.FindFirst(netName, id);
}

bool CNodeContainer::GetNodeLogFileName(uint32_t id, std::wstring& name) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    name = node->GetLogFileName();
    return true;
}

bool CNodeContainer::SetNodeLogFileName(uint32_t id, const std::wstring& name) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) return false;
    node->SetLogFileName(name);
    return true;
}

void CNodeContainer::GetNodePath(uint32_t id, IdList& path) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) throw MakeNodeException(kMessageUnknownNode);
    path.clear();
    for (; node; node = node->GetParent()) path.push_back(node->GetId());
}

void CNodeContainer::GetNodePathText(uint32_t id, std::wstring& text) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) throw MakeNodeException(kMessageUnknownNode);
    std::vector<std::wstring> names;
    for (CNodeBase* ancestor = node->GetParent(); ancestor && ancestor->GetParent(); ancestor = ancestor->GetParent())
        names.push_back(ancestor->GetName());
    text.clear();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!text.empty()) text += L"/";
        text += *it;
    }
}

void CNodeContainer::CollectComputers(CNodeBase& node, IdList& ids, bool withGroups) {
    if (node.IsComputer()) {
        ids.push_back(node.GetId());
        return;
    }
    if (withGroups) ids.push_back(node.GetId());
    for (const auto& child : node.GetChildren()) CollectComputers(*child, ids, withGroups);
}

void CNodeContainer::CollectComputerNodes(CNodeBase& node, std::vector<CComputerNode*>& out) {
    if (node.IsComputer()) {
        out.push_back(static_cast<CComputerNode*>(&node));
        return;
    }
    for (const auto& child : node.GetChildren()) CollectComputerNodes(*child, out);
}

void CNodeContainer::CollectComputerIds(uint32_t id, IdList& ids, bool withGroups) {
    CriticalSectionLock tree(m_treeLock);
    CNodeBase* node = FindNode(id);
    if (!node) throw MakeNodeException(kMessageUnknownNode);
    CollectComputers(*node, ids, withGroups);
}

bool CNodeContainer::CollectSubtree(const IdList& ids, IdList& out, bool withGroups) {
    CriticalSectionLock tree(m_treeLock);
    bool all = true;
    for (uint32_t id : ids) {
        CNodeBase* node = FindNode(id);
        if (!node) {
            all = false;
            continue;
        }
        CollectComputers(*node, out, withGroups);
    }
    return all;
}

uint32_t CNodeContainer::CountComputers() {
    CriticalSectionLock tree(m_treeLock);
    uint32_t count = 0;
    for (const auto& entry : m_idMap)
        if (entry.second->IsComputer()) ++count;
    return count;
}

bool CNodeContainer::IsInSubtreeOf(const CNodeBase& candidate, const CNodeBase& ancestor) const {
    for (const CNodeBase* node = &candidate; node; node = node->GetParent())
        if (node == &ancestor) return true;
    return false;
}

// ---- Start-up messages and log directory -----------------------------------

std::vector<std::wstring> CNodeContainer::GetStartupMessages() {
    CriticalSectionLock hold(m_startupLock);
    return m_startupMessages;
}

void CNodeContainer::ClearStartupMessages() {
    CriticalSectionLock hold(m_startupLock);
    m_startupMessages.clear();
}

void CNodeContainer::AddStartupMessage(const std::wstring& text) {
    CriticalSectionLock hold(m_startupLock);
    m_startupMessages.push_back(text);
}

void CNodeContainer::SetLogDirectory(const std::wstring& directory) {
    CriticalSectionLock tree(m_treeLock);
    m_logDirectory = directory;
}

std::wstring CNodeContainer::GetLogDirectory() {
    CriticalSectionLock tree(m_treeLock);
    return m_logDirectory.empty() ? GetLogsDirectory() : m_logDirectory;
}
