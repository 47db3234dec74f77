#pragma once
// The software repository node (always shown): one CSoftwareNode per package
// of the server, read once when first needed and kept current by the
// package changes of the asynchronous channel (kinds 8 added, 9 removed, 19
// changed). From it the user adds a package (174, with the copy of older
// product settings), updates the repository's packages (32856) and
// connects (32895). The computers' installed-products column takes the
// packages' names from it.

#include "CComputerInfoResultViewer.h"
#include "CHelperNode.h"
#include "CSoftwareNode.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CServerConnection;

class CSoftwareRepositoryNode : public CHelperNode, public ISoftwareCatalogue {
public:
    static constexpr int32_t kStaticPackageKind = 3;
    static constexpr int32_t kPackageAdded = 8;
    static constexpr int32_t kPackageRemoved = 9;
    static constexpr int32_t kPackageChanged = 19;
    // The package that the repository's update never offers.
    static constexpr uint32_t kAgentPackageId = 3;

    explicit CSoftwareRepositoryNode(CManagementCenter* snapIn);
    ~CSoftwareRepositoryNode() override;
    int GetMenuID() const override { return 172; }

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;

    void OnSoftwareChange(int32_t kind, uint32_t packageId, IConsole2* console);
    const std::vector<std::pair<int32_t, uint32_t>>& ReceivedChanges() const { return m_changes; }

    // Reads the packages once (while not loaded). Without a connection a box
    // says so (7079) and the list stays unloaded.
    bool LoadPackages();
    bool IsLoaded() const { return m_loaded; }
    // The packages in the repository's order (loaded first when needed).
    const std::vector<console::CSoftwarePackageInfo>& GetPackages();
    // The package of a software id, or null (loaded first when needed).
    const console::CSoftwarePackageInfo* FindPackage(uint32_t softwareId);
    // The display name and kind of a package: 3 for a static package, 1 for
    // an installable product, 2 for any other.
    bool FindSoftware(uint32_t softwareId, std::wstring& displayName, int32_t& kind) override;

    // The package nodes in the repository's order.
    const std::vector<std::unique_ptr<CSoftwareNode>>& Children() const { return m_children; }
    // The node of a package that is not removed (the repository is expanded,
    // or loaded, first when needed); null when there is none.
    CSoftwareNode* FindChild(uint32_t softwareId);

    // Command 174 and command 32856.
    void AddSoftwarePackage();
    void UpdateSoftware();
    // The wait dialog around the server's update of one package or of all.
    // The package changes that arrive meanwhile are applied, in their order,
    // once the update has ended: the server connection is busy with the
    // update until then.
    void RunUpdate(CServerConnection& connection, bool onePackage, uint32_t softwareId);
    bool IsUpdating() const { return m_updating; }

    // Takes a node out of the list; it is destroyed on the user-interface
    // thread once no node's handler is on the stack. False when the list
    // lacks it.
    bool TakeChild(CSoftwareNode* node);
    size_t RetiredCount() const { return m_retired.Count(); }
    // The package to select when the server reports it (after 174).
    std::optional<uint32_t> GetSelectAfterAdd() const { return m_selectAfterAdd; }

private:
    CServerConnection* Connection() const;
    bool MayShow() const;
    // The server's record of one package; false when it has none.
    bool ReadPackage(uint32_t softwareId, console::CSoftwarePackageInfo& package);
    CSoftwareNode* MakeChild(const console::CSoftwarePackageInfo& package);
    void InsertChild(CSoftwareNode& node);
    void GiveIcons(CSoftwareNode& node);
    void DeleteChildren();
    void SelectNode(CSoftwareNode& node);

    std::vector<std::unique_ptr<CSoftwareNode>> m_children;
    // Nodes that left the tree, until no handler runs any more.
    CRetiredNodes m_retired;
    std::vector<console::CSoftwarePackageInfo> m_packageView;
    std::vector<std::pair<int32_t, uint32_t>> m_changes;
    std::optional<uint32_t> m_selectAfterAdd;
    // Package changes waiting for the end of an update.
    std::vector<std::pair<int32_t, uint32_t>> m_deferred;
    bool m_updating = false;
    bool m_loaded = false;
    // Lets the update see, after its dialog, whether the node still exists.
    std::shared_ptr<CSoftwareRepositoryNode*> m_self;
};
