#pragma once
// A package of the software repository, below the repository node. Its
// result pane hosts the package's software-configuration control when one
// can be made; without one it lists the package's name, setup file and
// version and says in the status bar that no control is available. From it
// the user updates the package from the mirror (32772), starts the
// product's update (32893) and deletes the package from the server; the node
// leaves the tree when the server reports the removal. It is also the
// source of a paste onto a computer (the product to install).

#include "CComputerNode.h"
#include "CHelperNode.h"
#include "CSoftwareRepositoryResultViewer.h"
#include "ConsoleRecords.h"
#include "SoftwareControlHost.h"
#include "SoftwareResources.h"

#include <cstdint>
#include <memory>

class CServerConnection;
class CSoftwareRepositoryNode;
class IImageList;

class CSoftwareNode : public CHelperNode, public console::ISoftwarePackageItem, public ISoftwareConfigTarget {
public:
    static constexpr int32_t kIconKind = 8;

    CSoftwareNode(CManagementCenter* snapIn, const std::wstring& name, const console::CSoftwarePackageInfo& record);
    ~CSoftwareNode() override;

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    std::wstring GetResultPaneColInfo(int column) override;
    void UpdateMenuState(long, const std::wstring&, long&) override {}
    int GetMenuID() const override { return 196; }
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnDelete(IConsole2* console) override;

    // ISoftwarePackageItem
    uint32_t GetPackageProductId() const override { return m_package.id; }
    // ISoftwareConfigTarget: reads the control back and counts it as saved.
    void TakeOverControlConfig() override;

    const console::CSoftwarePackageInfo& GetPackageRecord() const { return m_package; }
    // A record the server reported for this package: stored, and the views
    // that show the node show it afresh.
    void ApplyRecord(const console::CSoftwarePackageInfo& record, IConsole2* console);
    // Fetches the package's icon file when the server's differs and makes
    // its variants; the node's images follow (the built-in ones without).
    void LoadIcons(IImageList* smallList, IImageList* largeList);
    const SoftwareImageIndexes& GetImageIndexes() const { return m_images; }
    // Deletes the scope item and destroys the node through the repository;
    // true when the repository held it.
    bool RemoveFromRepository(CSoftwareRepositoryNode& repository);

    CKvSoftwareConfigHelper* GetConfigHelper() const { return m_config.get(); }

private:
    CServerConnection* Connection() const;
    void ApplyImages();
    void ShowSummary(IConsole2* console);

    SoftwareImageIndexes m_images;
    bool m_applying = false;
    CSoftwareRepositoryResultViewer m_viewer;
    console::CSoftwarePackageInfo m_package;
    std::unique_ptr<CKvSoftwareConfigHelper> m_config;
};
