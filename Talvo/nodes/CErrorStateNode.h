#pragma once
// One error-state entry of a computer's product as a result item of an
// error-state list: its columns, the reset of the entry (Delete, also for a
// multi-selection after one question) and the product's log files on that
// computer (command 32910, offered while the computer is online and has the
// product).

#include "CErrorStateView.h"
#include "CHelperNode.h"
#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CServerConnection;

class CErrorStateResultViewer : public CKvResultViewerBase {
public:
    // The columns: computer, product, message, status, creation.
    static const ResultColumnTable& Columns();
    static ResultColumnTable LocalizedColumns();

    CErrorStateResultViewer(CManagementCenter* snapIn, CErrorStateRecord record);
    std::wstring GetText(int column) override;
    const CErrorStateRecord& Record() const { return m_record; }

    // The status text of a level; the text of a product id.
    static std::wstring LevelText(uint32_t level);
    std::wstring ProductText() const;
    // Line breaks become blanks (a CR LF pair one blank).
    static std::wstring OneLine(const std::wstring& text);

private:
    CManagementCenter* m_snapIn;
    CErrorStateRecord m_record;
};

class CErrorStateNode : public CHelperNode {
public:
    static constexpr long kShowLogCommand = 32910;
    static constexpr int32_t kErrorImage = 20;
    static constexpr int32_t kWarningImage = 41;

    CErrorStateNode(CManagementCenter* snapIn, const CErrorStateRecord& record, CHelperNode* parent);

    // The maker the error-state lists use.
    static IErrorStateItemMaker& ItemMaker();

    const CErrorStateRecord& Record() const { return m_viewer.Record(); }
    CHelperNode* GetParent() const { return m_parent; }

    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 435; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDblClick(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

private:
    CServerConnection* Connection() const;
    bool MayShowLog();

    CErrorStateResultViewer m_viewer;
    CHelperNode* m_parent;
};

// Hands the error-state node's item maker to the error-state lists of the
// computers, their products and the groups (the node view makers).
void InstallErrorStateItems();
