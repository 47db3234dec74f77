#include "CClientManager.h"

#include <algorithm>

void CClientManager::AddPrimary(uint32_t id, CIDNode* node) { m_primary[id] = node; }

void CClientManager::Add(uint32_t id, CIDNode* node, bool virtualGroupMember) {
    m_further[id].push_back(Entry{node, virtualGroupMember});
}

void CClientManager::Remove(CIDNode* node) {
    for (auto it = m_primary.begin(); it != m_primary.end();)
        it = it->second == node ? m_primary.erase(it) : std::next(it);
    for (auto it = m_further.begin(); it != m_further.end();) {
        auto& entries = it->second;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.node == node; }),
                      entries.end());
        it = entries.empty() ? m_further.erase(it) : std::next(it);
    }
}

CIDNode* CClientManager::Find(uint32_t id) const {
    const auto found = m_primary.find(id);
    return found == m_primary.end() ? nullptr : found->second;
}

CIDNode* CClientManager::FindReal(uint32_t id) const {
    const auto found = m_further.find(id);
    if (found == m_further.end()) return nullptr;
    for (const Entry& entry : found->second)
        if (!entry.member) return entry.node;
    return nullptr;
}

std::vector<CIDNode*> CClientManager::FindAll(uint32_t id) const {
    std::vector<CIDNode*> nodes;
    const auto found = m_further.find(id);
    if (found != m_further.end())
        for (const Entry& entry : found->second) nodes.push_back(entry.node);
    return nodes;
}
