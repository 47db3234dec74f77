#pragma once
// One task as a result item of a task list: its columns, run now (32942),
// delete (one or a multi-selection, after a question) and its schedule
// changed through the task schedule sheet. An inherited task is changed
// where it is defined: the item leads to that group's list.

#include "CHelperNode.h"
#include "CTaskResultViewer.h"

#include <cstdint>
#include <vector>

class CServerConnection;
class CStaticNode;

class CTaskNode : public CHelperNode {
public:
    static constexpr int32_t kIconKind = 11;
    static constexpr int32_t kImage = 57;
    static constexpr int32_t kInheritedImage = 58;
    static constexpr long kRunCommand = 32942;
    static constexpr int kMenuId = 471;
    // The node id of the server's own tasks.
    static constexpr uint32_t kServerNode = 0xFFFFFFFF;

    // nodeId: the node whose list holds the item (kServerNode for the
    // server's tasks).
    CTaskNode(CManagementCenter* snapIn, uint32_t nodeId, CStaticNode* root, const CTaskRecord& record, int32_t kind,
              CHelperNode* parent);
    ~CTaskNode() override;

    const CTaskRecord& Record() const { return m_viewer.Record(); }
    // Takes the record the server sent for this task.
    void SetRecord(const CTaskRecord& record);
    uint32_t GetListNodeId() const { return m_nodeId; }
    int32_t GetKind() const { return m_viewer.Kind(); }
    CTaskResultViewer& Viewer() { return m_viewer; }
    // A question or the sheet of the item is open.
    bool IsBusy() const { return m_busy > 0; }

    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return kMenuId; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    HRESULT OnDblClick(IConsole2* console) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

private:
    CServerConnection* Connection() const;
    // The server call of a deletion; the item stays until the list is
    // filled again.
    void DeleteOnServer();
    // Leads to the list of the group that defines the task.
    void ShowDefiningNode(IConsole2* console);
    void EditSchedule();

    CTaskResultViewer m_viewer;
    uint32_t m_nodeId;
    CStaticNode* m_root;
    CHelperNode* m_parent;
    int m_busy = 0;
};

// Menu 471 of the task items, entered into the console's resources on
// first use.
void RegisterTaskResources();
