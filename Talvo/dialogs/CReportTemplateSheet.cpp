/*
 * Joins the two pages into one wizard and moves a template record in and out of them. SetTemplate
 * has to run before the wizard starts, because OnWizardStart fills the controls of both pages once
 * from what was loaded. GetTemplate gathers the result afterwards.
 */
#include "CReportTemplateSheet.h"

CReportTemplateSheet::CReportTemplateSheet(const std::vector<ReportTemplateInfoRecord>& types,
                                           std::vector<std::wstring> existingNames, const std::wstring& title,
                                           QWidget* parent)
    : CMMCWizardSheet(QString::fromStdWString(title), parent),
      m_selection(*this, types),
      m_config(*this, std::move(existingNames)) {
    AddPage(&m_selection);
    AddPage(&m_config);
}

void CReportTemplateSheet::SetTemplate(const ReportTemplateRecord& record) {
    m_selection.Load(record.infoId, record.softwarePackageId, record.timeframe);
    m_config.Load(record.templateName, record.scheduleType, record.startTime);
}

void CReportTemplateSheet::GetTemplate(ReportTemplateRecord& record) const {
    record.templateName = m_config.Name();
    record.infoId = m_selection.ChosenType().infoId;
    record.softwarePackageId = m_selection.ChosenType().softwarePackageId;
    record.startTime = m_config.StartTime();
    record.timeframe = m_selection.Timeframe();
    if (m_config.Scheduled()) {
        // Choices 0 to 2 are stored as types 1 to 3, since 0 means not scheduled.
        record.scheduleType = m_config.ScheduleChoice() + 1;
    } else {
        // Replaces the start time set above, which the date and time edits supply even when
        // disabled.
        record.startTime = -1;
        record.scheduleType = 0;
    }
}

void CReportTemplateSheet::OnWizardStart() {
    m_selection.Initialise();
    m_config.Initialise();
}

bool CReportTemplateSheet::OnWizardFinish() { return m_config.OnWizardFinish(); }
