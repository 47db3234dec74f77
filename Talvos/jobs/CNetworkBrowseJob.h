#pragma once
// The asynchronous browse of one network entry: enumerates it, posts the
// children to the session's reply queue and queues an information job for
// every computer found (NetworkManager::RunBrowse). The entry and the
// manager belong to the session; the job only refers to them.

#include "jobs/CJobBase.h"

class NetworkEntry;
class NetworkManager;

class CNetworkBrowseJob : public CJobBase {
public:
    CNetworkBrowseJob(NetworkEntry* entry, NetworkManager* manager) : m_entry(entry), m_manager(manager) {}

    void Run() override;

    NetworkEntry* GetEntry() const { return m_entry; }

private:
    NetworkEntry* m_entry;
    NetworkManager* m_manager;
};
