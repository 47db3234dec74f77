#pragma once
// A set of right names. The set is ordered; its text form is the names in
// set order joined by "," without blanks (the empty set gives the empty
// text). A set that holds "All" grants every right. Names the server does not
// check (the console's own menu rights) are kept unchanged.
// No lock: each holder guards its sets.

#include <set>
#include <string>

class CUserPermissions {
public:
    CUserPermissions() = default;
    CUserPermissions(const CUserPermissions&) = default;
    CUserPermissions& operator=(const CUserPermissions&) = default;
    virtual ~CUserPermissions();

    void Add(const std::wstring& name);
    // True when the set holds the name or "All".
    bool HasPermission(const std::wstring& name) const;
    // When this set holds "All", nothing; else every name of other is added.
    void AddAll(const CUserPermissions& other);
    // When this set holds "All", it becomes a copy of other; else every name
    // that other does not grant is removed.
    void Intersect(const CUserPermissions& other);
    // The same names.
    bool Equals(const CUserPermissions& other) const;
    void Clear();
    bool IsEmpty() const { return m_names.empty(); }

    std::wstring ToString() const;
    // Clears, then takes each non-empty piece between commas as it stands.
    void FromString(const std::wstring& text);

    const std::set<std::wstring>& GetNames() const { return m_names; }

private:
    std::set<std::wstring> m_names;
};
