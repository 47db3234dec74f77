#pragma once
// A product installed on a computer, shown below the computer's node. Its
// result pane shows one of its views over that computer and product (module
// versions, module status live or stored, error states, events, server
// tasks, pending operations) by the view mode that every product node and
// every computer's product list share. In its computer's product list it
// stands as a row through its result viewer. A product that the software
// repository does not know shows nothing and offers no command.

#include "CComputerGroupProductBase.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"
#include "ProductViewSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace console {

// The row of a product in its computer's product list.
class CProductNodeResultViewer : public CKvResultViewerBase {
public:
    // The product list's columns for the view mode; `online` (the computer
    // is online with its agent) chooses the titles of mode 1. Other modes
    // have the columns of mode 0.
    static ResultColumnTable Columns(uint32_t mode, bool online);

    CProductNodeResultViewer();
    std::wstring GetText(int column) override;

    void SetVersion(const std::wstring& version) { m_version = version; }
    void SetStatus(const CProductStatusRecord& status) { m_status = status; }

private:
    std::wstring m_version;
    CProductStatusRecord m_status;
};

class CProductNode : public CComputerGroupProductBase {
public:
    static constexpr uint32_t kAgentProduct = 3;
    static constexpr uint32_t kStoredStatusKind = 6;

    // The view mode of every product node and computer product list.
    static uint32_t GetViewMode();
    static void SetViewMode(uint32_t mode);
    // The command of a view mode and back; false for an id that is none.
    static bool ModeOfCommand(long commandId, uint32_t& mode);
    static long CommandOfMode(uint32_t mode);

    // A product that the repository knows (by its name).
    CProductNode(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, const std::wstring& name,
                 bool showWithoutAgent, bool virtualGroupMember);
    // A product that the repository does not know.
    CProductNode(CManagementCenter* snapIn, uint32_t nodeId, uint32_t productId, bool showWithoutAgent,
                 bool virtualGroupMember);
    ~CProductNode() override;

    uint32_t GetNodeId() const { return m_nodeId; }
    uint32_t GetProductId() const { return m_productId; }
    bool IsUnknown() const { return m_unknown; }
    const std::wstring& GetVersion() const { return m_version; }
    const CProductStatusRecord& GetStatus() const { return m_status; }

    int GetMenuID() const override { return 161; }
    std::vector<int> GetToolbarInfo() const override { return {}; }
    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT AddMenuItems(IContextMenuCallback* callback, long* insertionAllowed, DATA_OBJECT_TYPES type) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    // Counts the commands running on the node (a node that leaves the tree
    // meanwhile is destroyed only after them).
    HRESULT Command(long commandId, DATA_OBJECT_TYPES type) override;
    bool IsRunningCommand() const { return m_runningCommands > 0; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRefresh(IConsole2* console) override;
    void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) override;
    void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    void OnFirstShow() override { m_viewManager.ClearCurrentView(nullptr); }
    bool UpdateStateIcon(IConsole2* console) override;

    // The computer's answers; a changed value refreshes the icon and the
    // row; true when it changed.
    bool SetVersion(const std::wstring& version);
    bool SetStatus(const CProductStatusRecord& status);

    // Selects the entry of the id in the view of the mode (2 error states,
    // 4 server tasks, 5 pending operations); false when it has none.
    bool SelectViewEntry(uint32_t mode, uint32_t id, IConsole2* console);

    // The view kind shown for the mode as things stand: -1 when nothing is
    // shown (no agent and the node may not show without one).
    int32_t ViewKindFor(uint32_t mode);

private:
    void Init(const std::wstring& name);
    void BecomeUnknown();
    // The agent of the computer, asked once per menu or selection.
    struct AgentState {
        bool installed = false;
        bool online = false;
    };
    const AgentState& Agent();

    uint32_t m_nodeId;
    uint32_t m_productId;
    CProductNodeResultViewer m_viewer;
    std::wstring m_version;
    CProductStatusRecord m_status;
    bool m_unknown = false;
    bool m_showWithoutAgent;
    bool m_agentKnown = false;
    int m_runningCommands = 0;
    AgentState m_agent;
};

}  // namespace console
