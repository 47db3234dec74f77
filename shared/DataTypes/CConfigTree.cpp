#include "DataTypes/CConfigTree.h"

#include "corlibw/BasicConfig.h"

#include <utility>

CConfigTree::CConfigTree(std::wstring value) : m_value(std::move(value)) {}

CConfigTree::CConfigTree(const CConfigTree& other) : m_value(other.m_value) { AppendCopyOf(other); }

CConfigTree& CConfigTree::operator=(const CConfigTree& other) {
    CopyFrom(other);
    return *this;
}

CConfigTree::~CConfigTree() { DeleteChildren(); }

CConfigTree* CConfigTree::AddChild(const std::wstring& name, const std::wstring& value) {
    // A multimap inserts an equal key after the existing ones, so children of
    // one name keep the order in which they were added.
    auto it = m_children.emplace(name, std::make_unique<CConfigTree>(value));
    return it->second.get();
}

CConfigTree* CConfigTree::SetChild(const std::wstring& name, const std::wstring& value) {
    if (CConfigTree* child = GetChild(name)) {
        child->m_value = value;
        return child;
    }
    return AddChild(name, value);
}

bool CConfigTree::HasKey(const std::wstring& name) const { return m_children.find(name) != m_children.end(); }

CConfigTree* CConfigTree::GetChild(const std::wstring& name) {
    // lower_bound gives the first of several equal names (find may not).
    auto it = m_children.lower_bound(name);
    return it != m_children.end() && it->first == name ? it->second.get() : nullptr;
}

const CConfigTree* CConfigTree::GetChild(const std::wstring& name) const {
    auto it = m_children.lower_bound(name);
    return it != m_children.end() && it->first == name ? it->second.get() : nullptr;
}

bool CConfigTree::HasKey(const wchar_t* name) const {
    return m_children.find(std::wstring_view(name)) != m_children.end();
}

CConfigTree* CConfigTree::GetChild(const wchar_t* name) {
    return const_cast<CConfigTree*>(static_cast<const CConfigTree*>(this)->GetChild(name));
}

const CConfigTree* CConfigTree::GetChild(const wchar_t* name) const {
    const std::wstring_view key(name);
    auto it = m_children.lower_bound(key);
    return it != m_children.end() && it->first == key ? it->second.get() : nullptr;
}

CConfigTree* CConfigTree::GetValue(const std::wstring& name) {
    CConfigTree* child = GetChild(name);
    return child ? child : this;
}

const CConfigTree* CConfigTree::GetValue(const std::wstring& name) const {
    const CConfigTree* child = GetChild(name);
    return child ? child : this;
}

bool CConfigTree::RemoveChild(const std::wstring& name) { return m_children.erase(name) > 0; }

bool CConfigTree::DeleteChildren() {
    if (m_children.empty()) return false;
    // Detach first, so that the subtree is gone from this node before its
    // destructors run.
    Children doomed;
    doomed.swap(m_children);
    return true;
}

void CConfigTree::AppendCopyOf(const CConfigTree& other) {
    for (const auto& [name, child] : other.m_children) {
        CConfigTree* copy = AddChild(name, child->m_value);
        copy->AppendCopyOf(*child);
    }
}

void CConfigTree::CopyFrom(const CConfigTree& other) {
    if (&other == this) return;
    // Built aside first: other may lie inside this tree and would be
    // destroyed by clearing this node.
    CConfigTree copy(other);
    m_value = std::move(copy.m_value);
    m_children.swap(copy.m_children);
}

void CConfigTree::Swap(CConfigTree& other) {
    m_value.swap(other.m_value);
    m_children.swap(other.m_children);
}

void CConfigTree::Merge(const CConfigTree& other) {
    if (&other == this) return;
    // other may lie inside this tree, or this inside other; merging from a
    // private copy keeps the walk from meeting the children it adds.
    const CConfigTree source(other);
    MergeFrom(source);
}

void CConfigTree::MergeFrom(const CConfigTree& source) {
    for (const auto& [name, child] : source.m_children) {
        CConfigTree* target = SetChild(name, child->m_value);
        target->MergeFrom(*child);
    }
}

bool CConfigTree::operator==(const CConfigTree& other) const {
    if (&other == this) return true;
    if (m_value != other.m_value) return false;
    if (m_children.size() != other.m_children.size()) return false;
    // Both maps are in name order, children of one name in the order they
    // were added, so the k-th child of a name is compared with the k-th child
    // of that name on the other side. (Comparing each child with the first
    // of its name only would make a tree with duplicate names differ from
    // its own copy.)
    auto it = other.m_children.begin();
    for (const auto& [name, child] : m_children) {
        if (it->first != name || !(*child == *it->second)) return false;
        ++it;
    }
    return true;
}

void CConfigTree::LoadFromBasicConfig(const BasicConfig& config) {
    for (const BasicConfig::Section& section : config.getConfig()) {
        CConfigTree* sectionNode = AddChild(section.name);
        for (const auto& [key, value] : section.keys) sectionNode->AddChild(key, value);
    }
}

void CConfigTree::SaveToBasicConfig(BasicConfig& config) const {
    for (const auto& [sectionName, section] : m_children) {
        for (const auto& [key, child] : section->m_children) config.manual_set(sectionName, key, child->m_value);
    }
}

void CConfigTree::LoadFromSectionMap(const CPluginConfigData& map) {
    DeleteChildren();
    for (const auto& [sectionName, keys] : map) {
        CConfigTree* sectionNode = AddChild(sectionName);
        for (const auto& [key, value] : keys) sectionNode->AddChild(key, value);
    }
}

void CConfigTree::SaveToSectionMap(CPluginConfigData& map) const {
    map.clear();
    for (const auto& [sectionName, section] : m_children) {
        CPluginConfigSection& keys = map[sectionName];
        // emplace keeps an entry already present: the first in tree order wins.
        for (const auto& [key, child] : section->m_children) keys.emplace(key, child->m_value);
    }
}
