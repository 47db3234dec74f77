#include "scheduler/CReportScheduledObject.h"

#include "scheduler/CReportGenerator.h"
#include "scheduler/ReportSchedule.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

CReportScheduledObject::CReportScheduledObject(std::shared_ptr<CReportTemplate> reportTemplate,
                                               std::unique_ptr<CReportGenerator> generator,
                                               const ReportTemplateData& record, ISchedulerClock* clock)
    : CIntervalObjectBase(ReportScheduleInterval(record.ScheduleType), clock),
      m_record(record),
      m_template(std::move(reportTemplate)),
      m_generator(std::move(generator)) {
    InitNextRunTime(record.StartTime);
}

// Stopped by the scheduler before it deletes the object.
CReportScheduledObject::~CReportScheduledObject() = default;

void CReportScheduledObject::Execute() {
    // Generate stores whatever fails as a failed report; anything else is
    // logged here, so that the scheduler's thread never sees it.
    try {
        m_generator->Generate();
    } catch (const std::exception& e) {
        KVLOG(KvLogError,
              L"The report generation of template " << m_record.TemplateID << L" failed: " << Utf8ToWide(e.what()));
    } catch (...) {
        KVLOG(KvLogError, L"The report generation of template " << m_record.TemplateID << L" failed.");
    }
}

bool CReportScheduledObject::IsImmediate() const { return IsImmediateReportSchedule(m_record.ScheduleType); }
