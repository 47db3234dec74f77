#pragma once
// The reports root (shown to users holding SHOW_REPORTS): one child per
// report template of the server, the template columns, and the template and
// report changes of the asynchronous channel (kinds 10 to 14).

#include "CHelperNode.h"
#include "CReportTemplateNode.h"

#include <cstdint>
#include <memory>
#include <vector>

class CServerConnection;

class CReportsRootNode : public CHelperNode {
public:
    explicit CReportsRootNode(CManagementCenter* snapIn);
    ~CReportsRootNode() override;
    // The reports root has no context menu of its own.
    int GetMenuID() const override { return 0; }

    const std::vector<std::unique_ptr<CReportTemplateNode>>& Templates() const { return m_templates; }
    CReportTemplateNode* FindTemplate(int32_t templateId) const;

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    HRESULT OnExpand(bool expanding, IConsole2* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRemoveChildren(IConsole2* console) override;
    HRESULT OnRefresh(IConsole2* console) override;

    // Kinds 10-12 carry the template id; 13 and 14 the report id and the
    // template id.
    void OnReportChange(int32_t kind, uint32_t id, uint32_t templateId);
    // Reads the templates (-1: all) and adds their nodes; with a record to
    // fill, the template of that id is copied into it instead.
    void Fill(int32_t templateId, ReportTemplateRecord* record = nullptr);

private:
    CServerConnection* Connection() const;
    void DeleteTemplates();
    void PurgeRetired();

    std::vector<std::unique_ptr<CReportTemplateNode>> m_templates;
    // Templates the server removed while a dialog of theirs ran.
    std::vector<std::unique_ptr<CReportTemplateNode>> m_retired;
};
