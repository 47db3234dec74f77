#pragma once
// The report-template wizard: the report type and its time frame on the
// first page, the template's name and schedule on the second. It makes or
// changes one template record; the caller sends it to the server. The
// wizard's buttons are Back (12323), Next (12324), Finish (12325) and
// Cancel (2); a run that ends with Finish answers 12325.

#include "CMMCDialogs.h"
#include "CReportTemplatePages.h"
#include "ConsoleRecords.h"

#include <string>
#include <vector>

class CReportTemplateSheet : public CMMCWizardSheet {
public:
    CReportTemplateSheet(const std::vector<ReportTemplateInfoRecord>& types, std::vector<std::wstring> existingNames,
                         const std::wstring& title, QWidget* parent = nullptr);

    // Loads a template to change: name, type, time frame and schedule.
    void SetTemplate(const ReportTemplateRecord& record);
    // Writes name, info id, software package id, time frame, start time and
    // schedule type into the record; its other fields stay.
    void GetTemplate(ReportTemplateRecord& record) const;

    CReportTemplateSelPage& SelectionPage() { return m_selection; }
    CReportTemplateConfigPage& ConfigPage() { return m_config; }

protected:
    void OnWizardStart() override;
    bool OnWizardFinish() override;

private:
    CReportTemplateSelPage m_selection;
    CReportTemplateConfigPage m_config;
};
