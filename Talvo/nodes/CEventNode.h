#pragma once
// One event as a result item of an event list (the events node, or the
// events view of a computer or product node, its parent). From it the user
// deletes events, goes to the computer that reported the event and opens
// the event's details.

#include "CEventResultViewer.h"
#include "CHelperNode.h"

#include <cstdint>
#include <vector>

class CEventNode : public CHelperNode {
public:
    static constexpr long kGotoComputerCommand = 33002;

    CEventNode(CManagementCenter* snapIn, const CEventRecord& record, CHelperNode* parent);

    const CEventRecord& Record() const { return m_viewer.Record(); }
    CHelperNode* GetParentItem() const { return m_parent; }
    // Inserts the item into the console's result list; false when the
    // console refuses it.
    bool InsertInto(IConsole2* console);

    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 518; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDblClick(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

private:
    bool MayRemoveEvents() const;

    CEventResultViewer m_viewer;
    CHelperNode* m_parent;
};
