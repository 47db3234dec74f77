#pragma once
// The server's maintenance work as its own tasks and the consoles run it:
// the update check through the updater, package updates from the default
// update mirror into the software repository, the directory and the network
// import into the tree.

#include "scheduler/IServerMaintenance.h"

#include <functional>
#include <string>

class CNodeContainer;
class CServerServiceConfig;
class CServerUpdater;
class CSoftwareRepository;

// What package updates work with: the repository, whether the default
// update mirror holds update files for a product (throws when it cannot
// tell, e.g. 7740 for an unknown mirror), and the folder below which each
// update gets a fresh extraction folder of its own (the server's Temp).
struct ServerPackageUpdateSources {
    CSoftwareRepository* repository = nullptr;
    std::function<bool(uint32_t productId)> mirrorHasUpdateFiles;
    std::wstring temporaryFolder;
};

class CServerMaintenance : public IServerMaintenance {
public:
    using PackageUpdateSources = ServerPackageUpdateSources;

    // notify: hands a console update notification on.
    CServerMaintenance(const CServerUpdater& updater, std::function<void(const std::wstring&)> notify,
                       CNodeContainer* nodes = nullptr, const CServerServiceConfig* config = nullptr,
                       PackageUpdateSources packages = {});

    bool CheckForServerUpdate() override;
    // 7757 when the repository holds exactly one package; otherwise the
    // updater runs for every package (but the agent's) that the default
    // mirror holds update files for, and the repository takes over those it
    // changed. A package's failure goes to the notifications and the rest go
    // on. True.
    bool UpdateAllPackages() override;
    // 7668 when the default mirror holds no update files for the product;
    // otherwise the updater runs and, when it changed files, the repository
    // takes the package over. Whether files changed.
    bool UpdateSoftwarePackage(uint32_t softwareId) override;
    // The repository replaces the package's files from its package file.
    void TakeOverPackage(uint32_t softwareId) override;
    void ImportComputers(const ImportTaskParameters& parameters, uint32_t& added, uint32_t& removed) override;
    void PostUpdateNotification(const std::wstring& text) override;

private:
    CSoftwareRepository& Repository() const;
    void CheckMirrorHolds(uint32_t productId) const;

    const CServerUpdater& m_updater;
    std::function<void(const std::wstring&)> m_notify;
    CNodeContainer* m_nodes;
    const CServerServiceConfig* m_config;
    PackageUpdateSources m_packages;
};
