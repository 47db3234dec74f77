#pragma once
// One generated report of a template. Shown as a table (one result item
// per data row, one column per report column) or as the HTML page that the
// server renders, which can be printed or saved with its additional files.

#include "CHelperNode.h"
#include "CReportDataNode.h"
#include "CReportNodeResultViewer.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CServerConnection;

class CReportNode : public CHelperNode {
public:
    static constexpr int kTableView = 0;
    static constexpr int kHtmlView = 1;
    static constexpr const wchar_t* kHtmlFileName = L"HtmlReport.html";
    static constexpr size_t kMaxColumnTitle = 259;

    CReportNode(CManagementCenter* snapIn, const ReportRecord& record, int32_t templateId, int viewMode);
    ~CReportNode() override;

    int32_t GetTemplateId() const { return m_templateId; }
    int32_t GetReportDataId() const { return m_viewer.Record().reportDataId; }
    int GetViewMode() const { return m_viewMode; }
    const std::vector<int32_t>& RowOrder() const { return m_rowOrder; }
    const std::vector<std::wstring>& AdditionalFiles() const { return m_additionalFiles; }
    const std::vector<std::unique_ptr<CReportDataNode>>& DataItems() const { return m_dataItems; }
    // A dialog of the node runs (the node must outlive it).
    bool IsBusy() const { return m_busy > 0; }

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 374; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnDeleteMulti(IConsole2* console, const std::vector<CBaseNodeItem*>& selection) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }
    void OnFirstShow() override { DeleteDataItems(); }

    // The rows of the list in the order it shows them; empty when an item
    // is no report row.
    std::vector<int32_t> CurrentListOrder(IConsole2* console) const;
    // Cuts a report's cells that came as one run into rows of one cell per
    // column (the last row may be short); other data stays as it is.
    static void SplitFlatRows(ReportDataRecord& data);

private:
    CServerConnection* Connection() const;
    bool CanModify() const;
    IConsole2* CommandConsole() const;
    void DeleteDataItems();
    void FillRows(IConsole2* console);
    bool FetchHtml(std::wstring& path);
    void Print();
    void SaveAs();

    CReportNodeResultViewer m_viewer;
    int32_t m_templateId;
    int m_viewMode;
    int m_busy = 0;
    std::vector<std::unique_ptr<CReportDataNode>> m_dataItems;
    // The column tables of the fills; rows point into them.
    std::list<ResultColumnTable> m_columnTables;
    std::vector<int32_t> m_rowOrder;
    std::vector<std::wstring> m_additionalFiles;
};
