#pragma once
// The server's maintenance work as its own tasks run it: the update check
// through the updater; package updates and the computer import wait for the
// software repository and the import sources, and answer that they are not
// available yet.

#include "scheduler/IServerMaintenance.h"

#include <functional>

class CServerUpdater;

class CServerMaintenance : public IServerMaintenance {
public:
    // notify: hands a console update notification on.
    CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify);

    bool CheckForServerUpdate() override;
    bool UpdateAllPackages() override;
    bool UpdateSoftwarePackage(uint32_t softwareId) override;
    void TakeOverPackage(uint32_t softwareId) override;
    void ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) override;
    void PostUpdateNotification(const std::wstring& text) override;

private:
    const CServerUpdater& m_updater;
    std::function<void(const std::wstring&)> m_notify;
};
