#pragma once
// What computer and group nodes do alike: they stand for a node of the
// server's tree (registered under its id), rename it on the server, give
// the result-list texts of their computer-information viewer, name the
// nodes the current selection stands for, and run the commands that act on
// the node or the selection: error-state reset, pull trigger, node
// permissions, automatic product installation, a report for the node and
// the automatic update mode settings of the node verbs.

#include "CComputerGroupProductBase.h"
#include "CComputerInfoResultViewer.h"
#include "CIDNode.h"
#include "ConsoleRecords.h"

#include <functional>
#include <string>
#include <vector>

class CServerConnection;

// The dialogs the shared commands open. The dialog library sets them; a
// command whose dialog is not set says so and changes nothing.
struct ComputerGroupDialogs {
    // The node permissions: the node's per-account permissions and their
    // inheritance, edited in place; true on OK.
    std::function<bool(std::vector<CNodeUserPermissionRecord>& permissions, bool& inherited,
                       const std::vector<UserAccountRecord>& accounts, uint32_t currentAccountId, bool isRoot)>
        nodePermissions;
    // The automatic product installation settings, edited in place over the
    // packages of the console's software repository; true on OK.
    std::function<bool(CServerConnection& connection, AutoProductInstallSettings& settings, bool isRoot,
                       const std::vector<console::CSoftwarePackageInfo>& packages)>
        automaticProductInstallation;
    // The report-template wizard over the report types: fills the record;
    // true when it ended with Finish.
    std::function<bool(const std::vector<ReportTemplateInfoRecord>& types, const std::wstring& title,
                       ReportTemplateRecord& record)>
        reportTemplate;
    // The schedule of a new directory-import task: the task schedule sheet
    // over the task under the import's fixed name; on Finish the task holds
    // name, schedule and the console's time zone, and the answer is true.
    std::function<bool(CTaskRecord& task)> importTaskSchedule;
};

class CComputerGroupBase : public CComputerGroupProductBase, public CIDNode {
public:
    CComputerGroupBase(CManagementCenter* snapIn, uint32_t nodeId, int32_t iconKind, bool virtualGroupMember);
    ~CComputerGroupBase() override;

    static void SetDialogs(ComputerGroupDialogs dialogs);
    // The dialogs as set; each part of the dialog library sets its own.
    static ComputerGroupDialogs& GetDialogs();

    CComputerInfoResultViewer& GetResultViewerPart() { return m_viewer; }
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    bool IsRemoved() const override { return m_removed; }

    std::wstring GetResultPaneColInfo(int column) override;
    // Renames the node on the server; the new name stays only when the
    // server took it.
    HRESULT OnRename(IConsole2* console, const wchar_t* name) override;
    // The paste target moves the node.
    HRESULT OnCutOrMove(IConsole2*) override { return S_OK; }
    // The automatic update mode commands of the node verbs.
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) override;
    // During a multi-selection: the ids of the selected computers and
    // groups in selection order, up to the first item that is neither; else
    // the node's own id.
    void GetSelectedNodeIds(std::vector<uint32_t>& nodeIds) override;

    bool SetNodeName(const std::wstring& name) override;
    int32_t GetParentGroupId() const override;

    // The shared commands, for the nodes' own command ids.
    void ResetErrorStates();
    void TriggerPull();
    void EditNodePermissions();
    void EditAutomaticProductInstallation();
    void CreateReportForNode();
    // A report template for the node (and one product of it, 0xFFFFFFFF for
    // all) through the report-template wizard.
    static void CreateReportFor(CServerConnection* connection, uint32_t nodeId, uint32_t productId);

protected:
    // Names the item and fills its scope and result data (texts by callback,
    // the state icon's images); `children` is the scope item's child flag.
    void SetUpItem(const std::wstring& name, int children);

    CComputerInfoResultViewer m_viewer;

public:
    // Counts one of the node's own dialogs or questions (or a command of a
    // node below it) as a running command for as long as the scope lives.
    using RunningScope = CHelperNode::NodeBusyScope;

    // Takes the node out of the node registry.
    void Unregister();
    // The node's scope item went: it is marked removed and unregistered
    // (a group: with everything below it).
    virtual void LeaveTree();

private:
    bool m_registered = false;
};
