#pragma once
// The software repository node (always shown). It keeps the console's copy
// of the server's package list, read once when first needed and kept
// current by the package changes of the asynchronous channel (kinds 8
// added, 9 removed, 19 changed); the computers' installed-products column
// takes the packages' names from it. The package nodes and commands come
// with the parts that serve them.

#include "CComputerInfoResultViewer.h"
#include "CHelperNode.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <utility>
#include <vector>

class CSoftwareRepositoryNode : public CHelperNode, public ISoftwareCatalogue {
public:
    static constexpr int32_t kStaticPackageKind = 3;

    explicit CSoftwareRepositoryNode(CManagementCenter* snapIn);
    int GetMenuID() const override { return 174; }

    void OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console);
    const std::vector<std::pair<int32_t, uint32_t>>& ReceivedChanges() const { return m_changes; }

    // Reads the package list once (while not loaded). Without a connection
    // a box says so (7079) and the list stays unloaded.
    bool LoadPackages();
    bool IsLoaded() const { return m_loaded; }
    // The packages in the repository's order (loaded first when needed).
    const std::vector<console::CSoftwarePackageInfo>& GetPackages();
    // The package of a software id, or null (loaded first when needed).
    const console::CSoftwarePackageInfo* FindPackage(uint32_t softwareId);
    // The display name and kind of a package: 3 for a static package, 1 for
    // an installable product, 2 for any other.
    bool FindSoftware(uint32_t softwareId, std::wstring& displayName, int32_t& kind) override;

private:
    // The server's record of one package; false when it has none.
    bool ReadPackage(uint32_t softwareId, console::CSoftwarePackageInfo& package);

    std::vector<std::pair<int32_t, uint32_t>> m_changes;
    std::vector<console::CSoftwarePackageInfo> m_packages;
    bool m_loaded = false;
};
