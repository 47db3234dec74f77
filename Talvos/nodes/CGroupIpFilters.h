#pragma once
// The IP filters of all groups: when an agent registers, the new computer
// goes into the group whose filter matches the agent's address. Kept in
// "IpFilter.ini" (section "IpFilters", keys "GroupId<n>" and "Filter<n>"
// numbered from 0 without gaps, one pair per filter, groups in ascending id
// order). Every operation takes the object's own lock.

#include "DataTypes/CIpFilter.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CGroupIpFilters {
public:
    // The display name of a group (for message 7706); false when unknown.
    using GroupNameLookup = std::function<bool(uint32_t groupId, std::wstring& name)>;

    // "IpFilter.ini" in the server data directory; group names from the
    // process-wide node container.
    CGroupIpFilters();
    // A given file and name lookup.
    CGroupIpFilters(std::wstring path, GroupNameLookup groupName);
    ~CGroupIpFilters();

    CGroupIpFilters(const CGroupIpFilters&) = delete;
    CGroupIpFilters& operator=(const CGroupIpFilters&) = delete;

    // The group's filters joined by ","; empty for none.
    std::wstring GetFilterString(uint32_t groupId) const;
    // Replaces the group's filters by those of the comma-separated text and
    // rewrites the file. Throws CKvLocalizedException: 7708 for an invalid
    // filter, 7706 when one overlaps a filter of another group, 7707 when two
    // of the new ones overlap; then nothing changes.
    void SetFilterString(uint32_t groupId, const std::wstring& text);
    // The first group (ascending id, then filter order) with a filter that
    // matches the address.
    bool FindGroupForAddress(const std::wstring& address, uint32_t& groupId) const;

    const std::wstring& GetFilePath() const { return m_path; }

private:
    void Read();

    std::wstring m_path;
    GroupNameLookup m_groupName;
    std::multimap<uint32_t, CIpFilter> m_filters;
    mutable CriticalSection m_lock;
};

// The server's filters (set at start, before the listeners run).
void SetGroupIpFilters(CGroupIpFilters* filters);
CGroupIpFilters* GetGroupIpFilters();
