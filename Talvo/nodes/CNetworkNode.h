#pragma once
// One entry of the network as the server's browser sees it: a domain or
// workgroup (a container whose children are browsed when it is expanded) or
// a computer (a leaf with one row of computer information). A computer the
// server already manages shows the image of a managed computer and cannot
// be cut or copied into a group again.

#include "CComputerInfoResultViewer.h"
#include "CHelperNode.h"
#include "CIDNode.h"
#include "CResultComputerInfoNode.h"

#include <memory>
#include <vector>

class CClientManager;
class CServerConnection;

class CNetworkNode : public CIDNode, public CHelperNode {
public:
    // Icon kinds: a computer, a container; a managed computer shows the
    // images of the computers of the node tree.
    static constexpr int32_t kComputerIconKind = 1;
    static constexpr int32_t kContainerIconKind = 2;
    static constexpr int32_t kManagedIconKind = 3;

    CNetworkNode(CManagementCenter* snapIn, uint32_t nodeId, const std::wstring& name, bool leaf);
    ~CNetworkNode() override;

    bool IsLeaf() const { return m_leaf; }
    bool IsManaged() const { return m_managed; }
    // Waiting for its children or, for a computer, its information.
    bool IsBrowsing() const { return m_stateIcon.CurrentImage() == CNodeIconHelper::kBusyImage; }
    const std::vector<std::unique_ptr<CNetworkNode>>& Children() const { return m_children; }
    CResultComputerInfoNode& ComputerInfoItem() { return m_infoItem; }
    bool IsRemoved() const override { return m_removed; }

    // The managed flag and the images that follow from it.
    void SetManaged(bool managed);
    // Writes the images of the kind, state and managed flag into the scope
    // and result records (and the computer information item) and updates
    // the scope item.
    void ApplyIcons();
    void SetBusy(bool busy);

    // Takes the managed flags of the entries below this one from the
    // server's listing of their parents.
    void RefreshManagedFlags(CServerConnection& connection, CClientManager& clients);

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    HRESULT OnRefresh(IConsole2* console) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    // A view that shows the entry lists a new child (the host lists no
    // child scope items by itself).
    bool HandleViewChange(IConsole2* console, LPARAM data, LONG_PTR hint) override;

    bool OnBrowseResult(const CAsyncChangeRecord& change) override;
    bool OnNodeChanged(const CAsyncChangeRecord& change) override;
    bool DeleteChildNodes() override;

private:
    void DeleteChildren();

    CComputerInfoResultViewer m_viewer;
    CResultComputerInfoNode m_infoItem;
    bool m_leaf;
    std::vector<std::unique_ptr<CNetworkNode>> m_children;
    bool m_managed = false;
};
