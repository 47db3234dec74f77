#pragma once
// One report template below the reports root: its columns, its generated
// reports as children, rename, delete and the change wizard.

#include "CHelperNode.h"
#include "CReportNode.h"
#include "CReportTemplateResultViewer.h"

#include <memory>
#include <vector>

class CServerConnection;

class CReportTemplateNode : public CHelperNode {
public:
    CReportTemplateNode(CManagementCenter* snapIn, const ReportTemplateRecord& record, const std::wstring& typeName);
    ~CReportTemplateNode() override;

    int32_t GetTemplateId() const { return m_viewer.Record().templateId; }
    ReportTemplateRecord& Record() { return m_viewer.Record(); }
    CReportTemplateResultViewer& Viewer() { return m_viewer; }
    const std::vector<std::unique_ptr<CReportNode>>& Reports() const { return m_reports; }
    // The node or one of its reports runs a dialog.
    bool IsBusy() const;

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT CreatePropertyPages(IPropertySheetCallback* provider, LONG_PTR handle, IUnknown* caller,
                                DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 375; }
    std::wstring GetResultPaneColInfo(int column) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRename(IConsole2* console, const wchar_t* name) override;
    HRESULT OnDelete(IConsole2* console) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    HRESULT OnRefresh(IConsole2* console) override;
    CKvResultViewerBase* GetResultViewer() override { return &m_viewer; }

    // Kinds 13 (report added) and 14 (report removed).
    void OnReportChange(int32_t kind, uint32_t reportId);
    // Reads the reports (-1: all) and adds their nodes.
    void FillReports(int32_t reportId);

private:
    CServerConnection* Connection() const;
    bool CanModify() const;
    void DeleteReports();
    void PurgeRetired();
    void RunChangeWizard();

    CReportTemplateResultViewer m_viewer;
    std::vector<std::unique_ptr<CReportNode>> m_reports;
    // Reports the server removed while a dialog of theirs ran.
    std::vector<std::unique_ptr<CReportNode>> m_retired;
    int m_busy = 0;
};
