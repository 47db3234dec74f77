#include "jobs/NetworkManager.h"

#include "jobs/CJobExecutor.h"
#include "jobs/CNetworkBrowseJob.h"
#include "nodes/CAsyncReplyQueue.h"
#include "nodes/IComputerJobs.h"

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvMessage.h"
#include "service/ComponentTable.h"
#include "service/NetTools.h"

namespace {

constexpr uint32_t kNoValue = 0xFFFFFFFFu;
constexpr int32_t kKindNetwork = 0;
constexpr int32_t kDataTypeBrowse = 1;
constexpr int32_t kDataTypeCached = 0;
constexpr uint32_t kMessageNameWithAddress = 7293;
constexpr uint32_t kMessageWorkgroupNotListed = 26;
constexpr const wchar_t* kManagedKey = L"Managed";

}  // namespace

NetworkManager::NetworkManager(INetworkManagerSession* session) : m_session(session) {
    AddEntry(kRootId, kRootId, std::make_unique<NetworkEntry>(nullptr));
}

NetworkManager::~NetworkManager() { Clear(); }

NetworkEntry* NetworkManager::FindEntry(uint32_t id) {
    CKvCriticalSection hold(&m_lock);
    const auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : it->second.get();
}

NetworkEntry* NetworkManager::AddEntry(uint32_t parentId, uint32_t id, std::unique_ptr<NetworkEntry> entry) {
    CKvCriticalSection hold(&m_lock);
    if (!entry) {
        m_links.emplace(parentId, kRootId);
        return nullptr;
    }
    if (m_entries.count(id) != 0 || m_ids.count(entry.get()) != 0) return nullptr;
    if (m_entries.size() >= kMaxEntries) {
        if (!m_fullWarned) {
            m_fullWarned = true;
            KVLOG(KvLogWarning,
                  L"The browsed network holds " << kMaxEntries << L" entries; further entries are not kept.");
        }
        return nullptr;
    }
    NetworkEntry* stored = entry.get();
    m_ids.emplace(stored, id);
    m_entries.emplace(id, std::move(entry));
    m_links.emplace(parentId, id);
    return stored;
}

NetworkEntry* NetworkManager::AddChildEntry(uint32_t parentId, const NetResourceRecord& record) {
    auto entry = std::make_unique<NetworkEntry>(&record);
    const uint32_t id = entry->GetId();
    return AddEntry(parentId, id, std::move(entry));
}

bool NetworkManager::ClearChildLinks(uint32_t id) {
    CKvCriticalSection hold(&m_lock);
    bool removed = false;
    auto [first, last] = m_links.equal_range(id);
    for (auto it = first; it != last;) {
        if (id == kRootId && it->second == kRootId) {
            ++it;
            continue;
        }
        it = m_links.erase(it);
        removed = true;
    }
    return removed;
}

void NetworkManager::Clear() {
    CKvCriticalSection hold(&m_lock);
    m_links.clear();
    m_ids.clear();
    m_entries.clear();
}

size_t NetworkManager::GetEntryCount() {
    CKvCriticalSection hold(&m_lock);
    return m_entries.size();
}

bool NetworkManager::ChangeNetworkSettings(bool showAddresses) {
    m_showAddresses.store(showAddresses);
    return true;
}

bool NetworkManager::IsManaged(const NetworkEntry& entry) {
    if (!m_session) return false;
    const CNetResource& resource = entry.GetResource();
    return m_session->IsBrowsedNodeManaged(resource.GetNetName(), resource.GetDisplayName());
}

// ---- Browsing ------------------------------------------------------------------

bool NetworkManager::StartBrowseJob(uint32_t id) {
    NetworkEntry* entry = FindEntry(id);
    if (!entry || !entry->IsBrowsableContainer()) return false;
    CJobExecutor* executor = m_session ? m_session->GetNetworkBrowseJobExecutor() : nullptr;
    if (!executor) throw Exception(L"The session has no executor for network browse jobs.", -1);
    ClearChildLinks(id);
    if (!executor->AddJob(new CNetworkBrowseJob(entry, this)))
        throw Exception(L"The network browse job was refused: the session's executor has stopped.", -1);
    return true;
}

void NetworkManager::RunBrowse(NetworkEntry* entry) {
    if (!entry) return;
    const uint32_t parentId = entry->GetId();
    std::vector<NetResourceRecord> records;
    const bool opened = GetNetworkBrowser().EnumerateChildren(entry->GetResource().GetNetResource(), records);
    // What this browse finds replaces what an earlier one linked (also one
    // that ran after this job was queued).
    ClearChildLinks(parentId);

    auto tree = std::make_unique<CNodeInfoTree>();
    tree->SetDescribedParentID(parentId);
    std::vector<std::pair<uint32_t, std::wstring>> computers;
    bool found = false;
    const bool showAddresses = IsShowingAddresses();
    for (const NetResourceRecord& record : records) {
        NetworkEntry* child = AddChildEntry(parentId, record);
        if (!child) continue;
        found = true;
        const CNetResource& resource = child->GetResource();
        const bool container = child->IsBrowsableContainer();
        std::wstring name = resource.GetDisplayName();
        if (showAddresses && !container)
            name = CKvMessage(GetMessageLocalizer())
                       .FormatText(kMessageNameWithAddress, name, resource.GetAddress().ToString());
        const std::wstring netName = resource.GetNetName();
        CConfigTree* item = tree->AddNode(child->GetId(), kKindNetwork, kDataTypeBrowse, name, netName, container, 0,
                                          kNoValue, kNoValue, kNoValue, {});
        item->SetChild(kManagedKey, IsManaged(*child) ? L"1" : L"0");
        if (!container) computers.emplace_back(child->GetId(), netName);
    }
    if (!opened || !found) {
        AddEntry(parentId, kRootId, nullptr);
        tree->AddEndMarker(kKindNetwork, kDataTypeBrowse);
    }
    CAsyncReplyQueue* queue = m_session ? m_session->GetAsyncReplyQueue() : nullptr;
    if (queue) queue->PostReply(std::move(tree));
    // The console gets the list first and each computer's agent state later.
    for (const auto& [entryId, netName] : computers) {
        if (!QueueComputerInfoJob(entryId, netName))
            KVLOG(KvLogDebug, L"No information job could be queued for the browsed computer " << netName << L".");
    }
}

bool NetworkManager::QueueComputerInfoJob(uint32_t entryId, const std::wstring& netName) {
    IComputerJobs* jobs = GetComputerJobs();
    if (!jobs || !m_session) return false;
    return jobs->QueueComputerInfoJob(m_session->GetComputerInfoJobExecutor(), m_session->GetJobContext(), 0, entryId,
                                      netName, true, std::wstring(), std::wstring());
}

// ---- Synchronous children ---------------------------------------------------------

bool NetworkManager::CachedChildren(uint32_t id, std::vector<NetworkEntry*>& children) {
    CKvCriticalSection hold(&m_lock);
    bool any = false;
    auto [first, last] = m_links.equal_range(id);
    for (auto it = first; it != last; ++it) {
        // The root's own link says nothing about its children: the root is
        // enumerated like any other entry until a browse linked something.
        if (id == kRootId && it->second == kRootId) continue;
        any = true;
        if (it->second == id || it->second == kRootId) continue;
        const auto entry = m_entries.find(it->second);
        if (entry != m_entries.end()) children.push_back(entry->second.get());
    }
    return any;
}

bool NetworkManager::EnumerateEntry(uint32_t id, std::vector<NetworkEntry*>& children) {
    NetworkEntry* entry = FindEntry(id);
    if (!entry || !entry->IsBrowsableContainer()) return false;
    ClearChildLinks(id);
    std::vector<NetResourceRecord> records;
    if (!GetNetworkBrowser().EnumerateChildren(entry->GetResource().GetNetResource(), records)) return false;
    for (const NetResourceRecord& record : records)
        if (NetworkEntry* child = AddChildEntry(id, record)) children.push_back(child);
    if (children.empty()) AddEntry(id, kRootId, nullptr);
    return true;
}

bool NetworkManager::GetChildEntries(uint32_t id, std::vector<NetworkEntry*>& children) {
    if (CachedChildren(id, children)) return true;
    children.clear();
    return EnumerateEntry(id, children);
}

bool NetworkManager::GetChildNodeInfos(uint32_t id, CNodeInfoTree& tree) {
    tree.SetDescribedParentID(id);
    std::vector<NetworkEntry*> children;
    if (!GetChildEntries(id, children)) return false;
    for (NetworkEntry* child : children) {
        const CNetResource& resource = child->GetResource();
        CConfigTree* item =
            tree.AddNode(child->GetId(), kKindNetwork, kDataTypeCached, resource.GetDisplayName(),
                         resource.GetNetName(), child->IsBrowsableContainer(), 0, kNoValue, kNoValue, kNoValue, {});
        item->SetChild(kManagedKey, IsManaged(*child) ? L"1" : L"0");
    }
    if (children.empty()) tree.AddEndMarker(kKindNetwork, kDataTypeBrowse);
    return true;
}

// ---- Computer information ---------------------------------------------------------

bool NetworkManager::StartComputerInfoJobs(uint32_t id) {
    NetworkEntry* entry = FindEntry(id);
    if (!entry) return false;
    if (!entry->IsBrowsableContainer()) return QueueComputerInfoJob(id, entry->GetResource().GetNetName());
    std::vector<NetworkEntry*> children;
    CachedChildren(id, children);
    bool all = true;
    for (NetworkEntry* child : children) all &= StartComputerInfoJobs(child->GetId());
    return all;
}

// ---- The local workgroup ------------------------------------------------------------

bool NetworkManager::ResolveResource(uint32_t& id) {
    std::wstring workgroup;
    if (!GetLocalWorkgroupName(workgroup) || workgroup.empty()) return false;
    NetResourceRecord record;
    std::wstring errorText;
    const INetworkBrowser::Lookup found = GetNetworkBrowser().GetResourceInformation(workgroup, record, errorText);
    if (found == INetworkBrowser::Lookup::Failed) {
        KVLOG(KvLogWarning,
              CKvMessage(GetMessageLocalizer()).FormatPortableText(kMessageWorkgroupNotListed, workgroup, errorText));
        CKvLocalizedException e(GetComponentDisplayName(0), -1, nullptr, -1);
        e.ReportPortable(kMessageWorkgroupNotListed, workgroup, errorText);
        throw e;
    }
    if (found != INetworkBrowser::Lookup::Found) return false;
    uint32_t parentId = kNoValue;
    {
        CKvCriticalSection hold(&m_lock);
        while (parentId != 0 && m_entries.count(parentId) != 0) --parentId;
    }
    if (parentId == 0) return false;
    NetworkEntry* entry = AddChildEntry(parentId, record);
    if (!entry) return false;
    id = entry->GetId();
    return true;
}
