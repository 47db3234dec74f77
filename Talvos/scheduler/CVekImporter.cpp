/*
 * Turns computers found in a directory service or on the browsed network into ImportHostEntry
 * rows, each with a display name, a network name and a slash-separated group path. The directory
 * side searches through IDirectory and derives the group path from a fixed message text, the DNS
 * name or the organizational units, as the setting says. The network side walks a NetworkManager's
 * entries. Both append to the caller's vector without clearing it, so entries made before an
 * exception stay there.
 */
#include "scheduler/CVekImporter.h"

#include "jobs/NetworkManager.h"
#include "nodes/NodeTreeMessages.h"

#include "service/CServerServiceConfig.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <ldap.h>

#include <strings.h>

namespace {

constexpr uint32_t kFlatGroup = 7320;
constexpr uint32_t kMalformedDn = 7559;
constexpr uint32_t kWithoutDnsName = 7636;
constexpr uint32_t kWithoutName = 7637;
constexpr uint32_t kWithoutPath = 7638;
constexpr const wchar_t* kComputers = L"(&(objectClass=computer))";
constexpr const wchar_t* kContainers = L"(|(objectClass=organizationalUnit)(objectClass=container))";
constexpr const wchar_t* kWholeDirectory = L"LDAP://rootDSE";

// An absent attribute reads as empty, so callers need only one test for both cases.
std::wstring Value(const DirectoryRow& row, const wchar_t* name) {
    const auto found = row.find(name);
    return found == row.end() ? std::wstring() : found->second;
}

// The distinguished name of a directory path ("LDAP://[host/]DN").
std::wstring DnOfPath(const std::wstring& path) {
    const size_t slashes = path.find(L"//");
    if (slashes == std::wstring::npos) return std::wstring();
    std::wstring rest = path.substr(slashes + 2);
    const size_t slash = rest.find(L'/');
    const size_t equals = rest.find(L'=');
    // A slash before the first equals sign ends a host: "srv/OU=A,DC=x" becomes "OU=A,DC=x". In
    // "OU=R/D,DC=x" the slash belongs to a value and nothing is cut.
    if (slash != std::wstring::npos && (equals == std::wstring::npos || slash < equals)) rest = rest.substr(slash + 1);
    return rest;
}

// The organizational units of a DN, outermost first; false when the DN
// cannot be parsed. Attribute types in any case; values as RFC 4514
// unescapes them.
bool OrganizationalUnits(const std::wstring& dn, std::vector<std::wstring>& units) {
    LDAPDN parsed = nullptr;
    if (dn.empty() || ldap_str2dn(WideToUtf8(dn).c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS || !parsed)
        return false;
    std::vector<std::wstring> innerFirst;
    for (LDAPRDN* rdn = parsed; *rdn; ++rdn) {
        // One RDN may hold several attributes joined by "+", hence the inner loop.
        for (LDAPAVA** ava = *rdn; *ava; ++ava) {
            const std::string type((*ava)->la_attr.bv_val, (*ava)->la_attr.bv_len);
            if (strcasecmp(type.c_str(), "ou") != 0) continue;
            innerFirst.push_back(Utf8ToWide(std::string((*ava)->la_value.bv_val, (*ava)->la_value.bv_len)));
        }
    }
    ldap_dnfree(parsed);
    // A DN names the leaf first: "CN=pc,OU=Lab,OU=Berlin,DC=x" collects Lab, Berlin and is
    // returned as Berlin, Lab. A DN without any OU still succeeds, with an empty list.
    units.assign(innerFirst.rbegin(), innerFirst.rend());
    return true;
}

}  // namespace

CVekImporter::CVekImporter(IDirectory& directory, const CServerServiceConfig& config)
    : m_directory(directory), m_config(config) {}

bool CVekImporter::SplitDnsName(const std::wstring& dottedName, const std::wstring& netName, ImportHostEntry& entry) {
    std::vector<std::wstring> labels;
    std::wstring label;
    // The added dot closes the last label, which would otherwise never be stored.
    for (wchar_t c : dottedName + L".") {
        if (c != L'.') {
            label += c;
            continue;
        }
        // Leading, trailing and doubled dots give empty labels, which are dropped.
        if (!label.empty()) labels.push_back(label);
        label.clear();
    }
    if (labels.empty()) return false;
    entry.displayName = labels.front();
    entry.netName = netName;
    entry.groupPath.clear();
    // Runs from the last index down to 1, leaving out the display name at 0: "pc1.lab.example.com"
    // gives "com/example/lab". A single label leaves the path empty.
    for (size_t i = labels.size(); i-- > 1;) entry.groupPath += (entry.groupPath.empty() ? L"" : L"/") + labels[i];
    return true;
}

void CVekImporter::ImportFromDirectory(uint32_t setting, std::vector<ImportHostEntry>& hosts) {
    std::vector<std::wstring> paths = m_config.GetAdsImportFilters();
    if (paths.empty()) paths.push_back(kWholeDirectory);
    std::vector<DirectoryRow> rows;
    // Every search ends before the first row is converted, so a search that throws leaves hosts
    // untouched.
    for (const std::wstring& path : paths) m_directory.Search(path, kComputers, 0, rows);

    for (const DirectoryRow& row : rows) {
        const std::wstring dns = Value(row, L"dNSHostName");
        const std::wstring name = Value(row, L"name");
        const std::wstring path = Value(row, L"ADsPath");
        // Tested before the setting is looked at, because all three arrangements use the DNS name
        // as the network name.
        if (dns.empty()) {
            KVLOG(KvLogWarning, NodeMessagePortable(kWithoutDnsName, path));
            continue;
        }
        ImportHostEntry entry;
        if (setting == kMaintainByDns) {
            // A name made only of dots has no label and is passed over without a warning.
            if (!SplitDnsName(dns, dns, entry)) continue;
        } else if (setting == kFlattenByDns) {
            if (name.empty()) throw MakeNodeException(kWithoutName, path);
            entry.displayName = name;
            entry.netName = dns;
            entry.groupPath = NodeMessageText(kFlatGroup);
        } else {
            // Any setting other than 0 and 1 is arranged by organizational units.
            if (path.empty()) throw MakeNodeException(kWithoutPath, dns);
            std::vector<std::wstring> units;
            if (path.find(L"//") == std::wstring::npos || !OrganizationalUnits(DnOfPath(path), units))
                throw MakeNodeException(kMalformedDn, name);
            entry.displayName = name;
            entry.netName = dns;
            for (const std::wstring& unit : units) entry.groupPath += (entry.groupPath.empty() ? L"" : L"/") + unit;
        }
        hosts.push_back(std::move(entry));
    }
}

void CVekImporter::GetDirectoryContainers(std::vector<std::pair<std::wstring, std::wstring>>& containers) {
    std::vector<DirectoryRow> units;
    try {
        // The list is best effort: a failure here is logged and the caller's vector stays as it
        // was.
        m_directory.Search(kWholeDirectory, kContainers, 0, units);
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The directory's containers could not be listed: " << e.text());
        return;
    }
    for (const DirectoryRow& unit : units) {
        const std::wstring path = Value(unit, L"ADsPath");
        if (path.empty()) continue;
        std::vector<DirectoryRow> computers;
        try {
            // One hit is enough to show that the container holds a computer, so the size limit is
            // 1. The search covers what lies below the path.
            m_directory.Search(path, kComputers, 1, computers);
        } catch (const Exception&) {
            // A container that cannot be searched is left out; the others are still tried.
            continue;
        }
        if (!computers.empty()) containers.emplace_back(path, Value(unit, L"description"));
    }
}

void CVekImporter::ImportFromNetwork(bool all, std::vector<ImportHostEntry>& hosts) {
    NetworkManager manager(nullptr);
    uint32_t startId = NetworkManager::kRootId;
    // With all set, the short circuit skips the lookup and startId stays at the root.
    if (!all && !manager.ResolveResource(startId)) {
        KVLOG(KvLogInfo, L"The network import finds no workgroup or domain of this computer; nothing is imported.");
        return;
    }
    NetworkEntry* start = manager.FindEntry(startId);
    if (!start) return;
    // Depth first in browse order, on a stack of its own: a browse list is
    // outside input, and its depth is bounded only by the manager's cap.
    struct Pending {
        NetworkEntry* entry;
        std::wstring path;
    };
    std::vector<Pending> stack{{start, std::wstring()}};
    while (!stack.empty()) {
        Pending current = std::move(stack.back());
        stack.pop_back();
        const CNetResource& resource = current.entry->GetResource();
        // Whatever cannot be browsed further counts as a computer and takes the path of the
        // container it was found in.
        if (!current.entry->IsBrowsableContainer()) {
            ImportHostEntry host;
            host.groupPath = current.path;
            host.displayName = resource.GetDisplayName();
            host.netName = resource.GetNetName();
            hosts.push_back(std::move(host));
            continue;
        }
        std::wstring path = current.path;
        // An empty path gets no slash, so group paths never begin with one.
        if (!path.empty()) path += L"/";
        path += resource.GetDisplayName();
        std::vector<NetworkEntry*> children;
        if (!manager.GetChildEntries(current.entry->GetId(), children)) {
            KVLOG(KvLogDebug, L"The network import cannot enumerate \"" << path << L"\"; its computers are left out.");
            continue;
        }
        // Pushed in reverse because the stack hands back the last one first: children A, B, C go
        // in as C, B, A, and A with all below it is finished before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, path});
    }
}
