/*
 * Assigns IP filters to groups, so that a computer's address can be turned into the group it
 * belongs to. The filters are read once from an ini file into a map ordered by group id, and
 * lookups use only that map. Setting a group's filters checks them against each other and against
 * those of the other groups, writes the file, and then replaces the map. One lock guards the map
 * and the file access, and it must not be held while a group name is looked up.
 */
#include "nodes/CGroupIpFilters.h"

#include "nodes/CNodeContainer.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringUtils.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"
#include "service/ServerGlobals.h"
#include "service/ServerPaths.h"

#include <optional>
#include <vector>

namespace {

constexpr const wchar_t* kSection = L"IpFilters";
// Returned by the ini file when a key is missing; this marks the end of the numbered entries,
// which an ordinary value could not do reliably.
constexpr const wchar_t* kSentinel = L"##default###";

// Only a pointer to an object owned elsewhere: null until SetGroupIpFilters is called, and its
// owner must clear it before destroying the object.
CGroupIpFilters* g_filters = nullptr;

// Without a node container the result is false and name stays as it was.
bool ContainerGroupName(uint32_t groupId, std::wstring& name) {
    CNodeContainer* container = GetNodeContainer();
    return container && container->GetNodeName(groupId, name);
}

[[noreturn]] void ThrowOverlap(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(id, p1, p2);
    throw e;
}

// The filter of a text; a text that is no filter is refused with its
// message to the caller.
CIpFilter CheckedFilter(const std::wstring& text) {
    // Turns the parser's exception into the localized one that callers of SetFilterString also get
    // for overlaps, so they handle a single type.
    try {
        return CIpFilter(text);
    } catch (const CIpFilterError& invalid) {
        CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
        e.ReportPortable(kInvalidIpFilterMessage, invalid.GetText());
        throw e;
    }
}

}  // namespace

CGroupIpFilters::CGroupIpFilters() : CGroupIpFilters(GetDataFilePath(L"IpFilter.ini"), ContainerGroupName) {}

CGroupIpFilters::CGroupIpFilters(std::wstring path, GroupNameLookup groupName)
    : m_path(std::move(path)), m_groupName(std::move(groupName)) {
    Read();
}

CGroupIpFilters::~CGroupIpFilters() = default;

void CGroupIpFilters::Read() {
    CriticalSectionLock hold(m_lock);
    IniFile file;
    file.Load(m_path);
    // The numbers must run from 0 without a gap: with GroupId0, GroupId1 and GroupId3, reading
    // ends after the second entry.
    for (int n = 0;; ++n) {
        const std::wstring number = Num2Str(n);
        const std::wstring group = file.GetString(kSection, L"GroupId" + number, kSentinel);
        if (group == kSentinel) break;
        const std::wstring text = file.GetString(kSection, L"Filter" + number);
        try {
            // A multimap, so a group with several filters has one numbered entry for each of them.
            m_filters.emplace(static_cast<uint32_t>(Str2Num(group)), CIpFilter(text));
        } catch (const CIpFilterError& e) {
            // A hand-edited entry that is no filter must not stop the server.
            KVLOG(KvLogWarning,
                  L"IP filter " << n << L" of " << m_path << L" is skipped: \"" << e.GetText() << L"\" is no filter");
        }
    }
}

// Joined with commas, the form SetFilterString splits again; a group without filters gives an
// empty text.
std::wstring CGroupIpFilters::GetFilterString(uint32_t groupId) const {
    CriticalSectionLock hold(m_lock);
    std::wstring text;
    auto range = m_filters.equal_range(groupId);
    for (auto it = range.first; it != range.second; ++it) {
        if (!text.empty()) text += L',';
        text += it->second.GetText();
    }
    return text;
}

void CGroupIpFilters::SetFilterString(uint32_t groupId, const std::wstring& text) {
    std::vector<std::wstring> pieces;
    Tokenize(text, pieces, L",", true);
    std::vector<CIpFilter> filters;
    // All pieces are parsed before the lock is taken, so one bad piece refuses the whole text and
    // changes nothing.
    for (const auto& piece : pieces) filters.push_back(CheckedFilter(piece));

    // An overlap with another group's filter is found under the lock, but the
    // group's name is looked up after leaving it: the lookup takes the node
    // tree's lock, which always comes before this one.
    struct Conflict {
        // Copies of the texts, since another thread may replace the map once the lock is left.
        std::wstring filter;
        std::wstring other;
        uint32_t group;
    };
    std::optional<Conflict> conflict;
    {
        CriticalSectionLock hold(m_lock);
        for (const auto& filter : filters) {
            for (const auto& [otherGroup, other] : m_filters) {
                // The group's own present filters are passed over because the new ones replace
                // them; otherwise a slightly changed filter would collide with its predecessor.
                if (otherGroup != groupId && filter.Overlaps(other)) {
                    conflict = Conflict{filter.GetText(), other.GetText(), otherGroup};
                    break;
                }
            }
            if (conflict) break;
        }
        if (!conflict) {
            for (size_t i = 0; i < filters.size(); ++i) {
                // Starting at i + 1 compares each pair once and no filter with itself. This
                // message needs no group name, so it can be thrown under the lock.
                for (size_t j = i + 1; j < filters.size(); ++j) {
                    if (filters[i].Overlaps(filters[j])) ThrowOverlap(7707, filters[i].GetText(), filters[j].GetText());
                }
            }

            // Works on a copy, so an exception on the way leaves the map as it was. With no pieces
            // only the erase takes effect, which removes the group's filters.
            std::multimap<uint32_t, CIpFilter> updated = m_filters;
            updated.erase(groupId);
            for (const auto& filter : filters) updated.emplace(groupId, filter);

            // The section is written anew in one replacement of the file;
            // other sections stay. Only a written file changes the filters
            // in memory.
            IniFile file;
            file.Load(m_path);
            file.DeleteSection(kSection);
            int n = 0;
            // Numbered anew from 0, as Read requires: two filters of group 5 and one of group 9
            // become GroupId0=5, GroupId1=5 and GroupId2=9.
            for (const auto& [id, filter] : updated) {
                const std::wstring number = Num2Str(n++);
                file.WriteString(kSection, L"GroupId" + number, Num2Str(id));
                file.WriteString(kSection, L"Filter" + number, filter.GetText());
            }
            file.Save(m_path);
            m_filters = std::move(updated);
            return;
        }
    }
    std::wstring name;
    // The lookup function may be unset or find nothing; the message then carries an empty group
    // name.
    if (m_groupName) m_groupName(conflict->group, name);
    CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
    e.ReportPortable(7706, conflict->filter, conflict->other, name);
    throw e;
}

// Takes the first match in ascending order of group id; without a match groupId is left unchanged.
bool CGroupIpFilters::FindGroupForAddress(const std::wstring& address, uint32_t& groupId) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& [id, filter] : m_filters) {
        if (filter.Match(address)) {
            groupId = id;
            return true;
        }
    }
    return false;
}

void SetGroupIpFilters(CGroupIpFilters* filters) { g_filters = filters; }

CGroupIpFilters* GetGroupIpFilters() { return g_filters; }
