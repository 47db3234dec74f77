#include "nodes/CNodeUserPermissions.h"

#include "nodes/PermissionNames.h"

#include "DataTypes/CConfigTree.h"
#include "corlibw/StringUtils.h"

#include <limits>

namespace {

// A user id written as a 32-bit decimal: optional minus, then digits only;
// "-1" is the all-users id. False for any other text.
bool ParseUserId(const std::wstring& text, uint32_t& id) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == L'-') {
        negative = true;
        ++i;
    }
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return false;
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return false;
    }
    if (negative) {
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
        value = -value;
    }
    id = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

CNodeUserPermissions::CNodeUserPermissions(const CNodeUserPermissions& other) : m_entries(other.GetEntries()) {}

CNodeUserPermissions& CNodeUserPermissions::operator=(const CNodeUserPermissions& other) {
    if (this == &other) return *this;
    Entries copy = other.GetEntries();
    CriticalSectionLock hold(m_lock);
    m_entries = std::move(copy);
    return *this;
}

CNodeUserPermissions::~CNodeUserPermissions() = default;

bool CNodeUserPermissions::Contains(uint32_t userId) const {
    CriticalSectionLock hold(m_lock);
    return m_entries.count(userId) != 0;
}

bool CNodeUserPermissions::Get(uint32_t userId, CUserPermissions& set) const {
    CriticalSectionLock hold(m_lock);
    auto it = m_entries.find(userId);
    if (it == m_entries.end()) {
        set.Clear();
        return false;
    }
    set = it->second;
    return true;
}

bool CNodeUserPermissions::Set(uint32_t userId, const CUserPermissions& set) {
    CriticalSectionLock hold(m_lock);
    auto it = m_entries.find(userId);
    if (it == m_entries.end()) return false;
    it->second = set;
    return true;
}

bool CNodeUserPermissions::Insert(uint32_t userId, const CUserPermissions& set) {
    CriticalSectionLock hold(m_lock);
    return m_entries.emplace(userId, set).second;
}

bool CNodeUserPermissions::Remove(uint32_t userId) {
    CriticalSectionLock hold(m_lock);
    return m_entries.erase(userId) != 0;
}

bool CNodeUserPermissions::IsEmpty() const {
    CriticalSectionLock hold(m_lock);
    return m_entries.empty();
}

void CNodeUserPermissions::Clear() {
    CriticalSectionLock hold(m_lock);
    m_entries.clear();
}

CNodeUserPermissions::Entries CNodeUserPermissions::GetEntries() const {
    CriticalSectionLock hold(m_lock);
    return m_entries;
}

CUserPermissions CNodeUserPermissions::GetUserRights(uint32_t userId) const {
    CriticalSectionLock hold(m_lock);
    auto it = m_entries.find(userId);
    if (it == m_entries.end()) it = m_entries.find(ALL_USERS);
    return it == m_entries.end() ? CUserPermissions() : it->second;
}

void CNodeUserPermissions::LoadFromNodeData(const CConfigTree& users) {
    CriticalSectionLock hold(m_lock);
    for (const auto& [name, child] : users.GetChildren()) {
        uint32_t id = 0;
        if (!ParseUserId(name, id)) continue;
        CUserPermissions set;
        set.FromString(child->GetString());
        m_entries.emplace(id, set);
    }
}

void CNodeUserPermissions::SaveToNodeData(CConfigTree& users) const {
    Entries entries = GetEntries();
    users.DeleteChildren();
    for (const auto& [id, set] : entries) users.AddChild(Num2Str(id), set.ToString());
}

void CNodeUserPermissions::SetRootDefaults(uint32_t nodeId, bool& changed) {
    changed = false;
    if (nodeId != 0) return;
    CUserPermissions all;
    all.Add(gAll);
    changed = Insert(ALL_USERS, all);
}

void CNodeUserPermissions::GrantAdministrator() {
    CUserPermissions all;
    all.Add(gAll);
    CriticalSectionLock hold(m_lock);
    m_entries[ADMINISTRATOR] = all;
}
