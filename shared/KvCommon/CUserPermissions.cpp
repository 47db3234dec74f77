#include "KvCommon/CUserPermissions.h"

#include "KvCommon/PermissionNames.h"

CUserPermissions::~CUserPermissions() = default;

void CUserPermissions::Add(const std::wstring& name) { m_names.insert(name); }

bool CUserPermissions::HasPermission(const std::wstring& name) const {
    return m_names.count(name) != 0 || m_names.count(gAll) != 0;
}

void CUserPermissions::AddAll(const CUserPermissions& other) {
    if (m_names.count(gAll) != 0) return;
    m_names.insert(other.m_names.begin(), other.m_names.end());
}

void CUserPermissions::Intersect(const CUserPermissions& other) {
    if (m_names.count(gAll) != 0) {
        m_names = other.m_names;
        return;
    }
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (other.HasPermission(*it))
            ++it;
        else
            it = m_names.erase(it);
    }
}

bool CUserPermissions::Equals(const CUserPermissions& other) const { return m_names == other.m_names; }

void CUserPermissions::Clear() { m_names.clear(); }

std::wstring CUserPermissions::ToString() const {
    std::wstring text;
    for (const auto& name : m_names) {
        if (!text.empty()) text += L',';
        text += name;
    }
    return text;
}

void CUserPermissions::FromString(const std::wstring& text) {
    m_names.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        if (comma == std::wstring::npos) comma = text.size();
        if (comma > start) m_names.insert(text.substr(start, comma - start));
        start = comma + 1;
    }
}
