#pragma once
// The operations the server keeps for computers whose agents it could not
// reach yet, as a result view of a computer, group or product node: one
// result item per operation, deleted on the server through the Delete verb
// (a multi-selection after one question). A deletion the server took tells
// every view of the node (data 5 with the record), and the views that list
// the operation take its item out.

#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "CResultView.h"
#include "ConsoleRecords.h"

#include <memory>
#include <vector>

class CStaticNode;

class CPendingOpResultViewer : public CKvResultViewerBase {
public:
    // The columns: computer, action, product, remarks, created.
    static const ResultColumnTable& Columns();
    static ResultColumnTable LocalizedColumns();

    explicit CPendingOpResultViewer(CPendingOpRecord record);
    std::wstring GetText(int column) override;
    const CPendingOpRecord& Record() const { return m_record; }

private:
    CPendingOpRecord m_record;
};

class CPendingOpNode : public CHelperNode {
public:
    static constexpr int32_t kIconKind = 7;
    static constexpr int32_t kImage = 19;
    // The view-update data code of a deleted operation (the hint is the
    // record).
    static constexpr LPARAM kRemovedUpdate = 5;

    CPendingOpNode(CManagementCenter* snapIn, uint32_t nodeId, CStaticNode* root, const CPendingOpRecord& record,
                   CHelperNode* parent);

    const CPendingOpRecord& Record() const { return m_viewer.Record(); }
    uint32_t GetViewNodeId() const { return m_nodeId; }

    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDblClick(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

private:
    // Steps after the question: the server call, then the views are told.
    void DeleteOnServer(IConsole2* console);

    CPendingOpResultViewer m_viewer;
    uint32_t m_nodeId;
    CStaticNode* m_root;
    CHelperNode* m_parent;
};

class CPendingOpsView : public CVekViewsBase {
public:
    static constexpr uint32_t kAllProducts = 0xFFFFFFFF;

    CPendingOpsView(CManagementCenter* snapIn, uint32_t nodeId, CHelperNode* parent, uint32_t productFilter);
    ~CPendingOpsView() override;

    bool InsertColumns(IConsole2* console) override;
    bool Fill(IConsole2* console) override;
    void Clear(IConsole2* console) override;

    // Takes the item of a deleted operation out of the list (data 5 of a
    // view update); true when the view listed it. The item itself goes
    // later: its own handler may still be running.
    bool RemoveOperation(IConsole2* console, const CPendingOpRecord& record);
    const std::vector<std::unique_ptr<CPendingOpNode>>& Items() const { return m_items; }

private:
    CManagementCenter* m_snapIn;
    uint32_t m_nodeId;
    std::vector<std::unique_ptr<CPendingOpNode>> m_items;
    std::vector<std::unique_ptr<CPendingOpNode>> m_released;
    CHelperNode* m_parent;
    uint32_t m_productFilter;
};
