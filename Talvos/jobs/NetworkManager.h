#pragma once
// The browsed Windows network of one console session: the entries found so
// far (by id, owned here), which entry lies below which (child links) and the
// address-display flag. Browsing runs as a CNetworkBrowseJob on the session's
// network-browse executor, whose result is posted to the session's reply
// queue, or synchronously in the console's request. Browse results never
// enter the node tree by themselves; the console drops entries on groups.
//
// Child links: parent id -> child id. A link to 0 records that the parent
// was enumerated and holds nothing; the root's own link (0 -> 0) is made at
// construction and never removed. An entry's children are unknown (no link),
// enumerated (links to their ids) or enumerated empty (a link to 0). A new
// browse of an entry replaces its links; entries of an earlier browse stay
// findable by id until the manager goes.
//
// One lock guards the tables; it is never held across a call into the
// browser, the executor or the node tree. The session stops its
// network-browse executor before it destroys the manager (queued jobs refer
// to it).

#include "jobs/NetworkEntry.h"
#include "jobs/NetworkManagerSession.h"
#include "service/CKvCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CNodeInfoTree;

class NetworkManager {
public:
    // At most this many entries are kept; further ones are dropped (one
    // warning per manager), so that a huge or hostile browse list cannot
    // exhaust the server's memory.
    static constexpr size_t kMaxEntries = 100000;
    // The id of the root (the whole network).
    static constexpr uint32_t kRootId = 0;

    // The session it works for, or none (the import's manager).
    explicit NetworkManager(INetworkManagerSession* session);
    ~NetworkManager();

    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // The entry of that id or null. Entries stay valid while the manager lives.
    NetworkEntry* FindEntry(uint32_t id);
    // With an entry: stores it under the id and links it below the parent,
    // unless the id or the entry is present already (or the manager is full):
    // then the entry is destroyed and null comes back. Without an entry: the
    // link parent -> 0 (enumerated, nothing below). The stored entry.
    NetworkEntry* AddEntry(uint32_t parentId, uint32_t id, std::unique_ptr<NetworkEntry> entry);
    // A new entry of the record registered below the parent under its own id;
    // null when it was not kept.
    NetworkEntry* AddChildEntry(uint32_t parentId, const NetResourceRecord& record);
    // Removes the links whose parent is the id (the root's own link stays);
    // whether any was removed.
    bool ClearChildLinks(uint32_t id);
    // Deletes every entry and link (the root's too).
    void Clear();
    size_t GetEntryCount();

    // Queues a browse of the entry on the session's network-browse executor:
    // false for an unknown id or an entry that is not a browsable container.
    // Its links are cleared first. Throws Exception when the session has no
    // network-browse executor or the executor refuses the job.
    bool StartBrowseJob(uint32_t id);
    // The children of the entry as node-information records (the cached
    // ones, else enumerated now); false when they cannot be had.
    bool GetChildNodeInfos(uint32_t id, CNodeInfoTree& tree);
    // The children of the entry: the cached ones, else enumerated now; false
    // when none are cached and the entry cannot be enumerated.
    bool GetChildEntries(uint32_t id, std::vector<NetworkEntry*>& children);
    // Computer-information jobs for a browsed computer, or for every computer
    // enumerated below a container (at any depth; nothing is enumerated
    // here); false for an unknown id or a refused job.
    bool StartComputerInfoJobs(uint32_t id);
    // Queues one computer-information job for a browsed computer.
    bool QueueComputerInfoJob(uint32_t entryId, const std::wstring& netName);

    bool ChangeNetworkSettings(bool showAddresses);
    bool IsShowingAddresses() const { return m_showAddresses.load(); }

    // Adds an entry for this computer's own workgroup or domain, linked below
    // no real entry, and gives its id; false when the workgroup cannot be
    // named or its information not had. Throws CKvLocalizedException 26 when
    // the browser cannot look the workgroup up at all.
    bool ResolveResource(uint32_t& id);

    // The browse job's work for the entry: enumerates it, posts the records
    // (or "NoMoreItemsAvail") to the session's reply queue and queues an
    // information job for every computer found.
    void RunBrowse(NetworkEntry* entry);

    // The node tree's answer for a browsed entry (false without a session).
    bool IsManaged(const NetworkEntry& entry);
    INetworkManagerSession* GetSession() const { return m_session; }

private:
    // Enumerates the entry anew (links cleared first); the children as
    // registered. False when the entry cannot be enumerated.
    bool EnumerateEntry(uint32_t id, std::vector<NetworkEntry*>& children);
    // Whether the id has any child link; its existing child entries.
    bool CachedChildren(uint32_t id, std::vector<NetworkEntry*>& children);

    INetworkManagerSession* m_session;
    KV_CRITICAL_SECTION m_lock;
    std::map<uint32_t, std::unique_ptr<NetworkEntry>> m_entries;
    std::map<const NetworkEntry*, uint32_t> m_ids;
    std::multimap<uint32_t, uint32_t> m_links;
    bool m_fullWarned = false;
    std::atomic<bool> m_showAddresses{false};
};
