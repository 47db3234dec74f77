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

class QPushButton;

class CReportTemplateSheet : public CMMCPropertySheet {
public:
    static constexpr int kBackButton = 12323;
    static constexpr int kNextButton = 12324;
    static constexpr int kFinishButton = 12325;
    // The button flags of SetWizardButtons.
    static constexpr int kBack = 1;
    static constexpr int kNext = 2;
    static constexpr int kFinish = 4;
    static constexpr int kDisabledFinish = 8;

    CReportTemplateSheet(const std::vector<ReportTemplateInfoRecord>& types, std::vector<std::wstring> existingNames,
                         const std::wstring& title, QWidget* parent = nullptr);

    // Loads a template to change: name, type, time frame and schedule.
    void SetTemplate(const ReportTemplateRecord& record);
    // Writes name, info id, software package id, time frame, start time and
    // schedule type into the record; its other fields stay.
    void GetTemplate(ReportTemplateRecord& record) const;

    // Which wizard buttons are shown and enabled (the flags above; Finish
    // takes the place of Next).
    void SetWizardButtons(int flags);
    int WizardButtons() const { return m_buttonFlags; }
    QPushButton* WizardButton(int id) const;

    CReportTemplateSelPage& SelectionPage() { return m_selection; }
    CReportTemplateConfigPage& ConfigPage() { return m_config; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Back();
    void Next();
    void Finish();

    CReportTemplateSelPage m_selection;
    CReportTemplateConfigPage m_config;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    int m_buttonFlags = 0;
    bool m_started = false;
};
