#pragma once
// One operation that the server keeps for a computer until its agent can
// take it (image 19), as a result item of a pending-operations view, with
// the viewer that gives its five columns. Deleting it asks first and then
// asks the server; the views that list it drop it when told (code 5).

#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CPendingOpResultViewer : public CKvResultViewerBase {
public:
    // The pending-operation columns with the catalogue's titles.
    static ResultColumnTable Columns();

    explicit CPendingOpResultViewer(CPendingOpRecord record);
    std::wstring GetText(int column) override;
    const CPendingOpRecord& Record() const { return m_record; }

private:
    CPendingOpRecord m_record;
};

class CPendingOpNode : public CHelperNode {
public:
    static constexpr int32_t kImage = 19;

    // nodeId: the node of the view that made the item; parent: the node
    // whose view shows it (not owned).
    CPendingOpNode(CManagementCenter* snapIn, uint32_t nodeId, CPendingOpRecord record, CHelperNode* parent);

    std::wstring GetResultPaneColInfo(int column) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;

    const CPendingOpRecord& Record() const { return m_viewer.Record(); }
    uint32_t GetViewNodeId() const { return m_nodeId; }
    CHelperNode* GetParent() const { return m_parent; }

private:
    // Deletes the operation on the server and tells the views; false when
    // the server refused it.
    bool DeleteOnServer();

    CPendingOpResultViewer m_viewer;
    uint32_t m_nodeId;
    CHelperNode* m_parent;
};
