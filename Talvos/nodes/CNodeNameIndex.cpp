#include "nodes/CNodeNameIndex.h"

#include "corlibw/StringUtils.h"

#include <algorithm>

std::wstring CNodeNameIndex::Key(std::wstring_view name) { return getLower(name); }

void CNodeNameIndex::Add(const std::wstring& key, uint32_t id) {
    std::vector<uint32_t>& ids = m_ids[key];
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id) ids.insert(at, id);
}

void CNodeNameIndex::Remove(const std::wstring& key, uint32_t id) {
    auto entry = m_ids.find(key);
    if (entry == m_ids.end()) return;
    std::vector<uint32_t>& ids = entry->second;
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at != ids.end() && *at == id) ids.erase(at);
    if (ids.empty()) m_ids.erase(entry);
}

bool CNodeNameIndex::FindFirst(std::wstring_view name, uint32_t& id) const {
    auto entry = m_ids.find(Key(name));
    if (entry == m_ids.end()) return false;
    id = entry->second.front();
    return true;
}

bool CNodeNameIndex::Contains(std::wstring_view name) const { return m_ids.count(Key(name)) > 0; }
