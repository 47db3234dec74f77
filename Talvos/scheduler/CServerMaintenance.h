#pragma once
// The server's maintenance work as its own tasks run it: the update check
// through the updater, the directory import into the tree; package updates
// and the network import wait for the software repository and the network
// browser, and answer that they are not available yet.

#include "scheduler/IServerMaintenance.h"

#include <functional>

class CNodeContainer;
class CServerServiceConfig;
class CServerUpdater;

class CServerMaintenance : public IServerMaintenance {
public:
    // notify: hands a console update notification on.
    CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify,
                       CNodeContainer* nodes = nullptr, const CServerServiceConfig* config = nullptr);

    bool CheckForServerUpdate() override;
    bool UpdateAllPackages() override;
    bool UpdateSoftwarePackage(uint32_t softwareId) override;
    void TakeOverPackage(uint32_t softwareId) override;
    void ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) override;
    void PostUpdateNotification(const std::wstring& text) override;

private:
    const CServerUpdater& m_updater;
    std::function<void(const std::wstring&)> m_notify;
    CNodeContainer* m_nodes;
    const CServerServiceConfig* m_config;
};
