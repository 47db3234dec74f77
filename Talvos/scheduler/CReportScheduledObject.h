#pragma once
// The schedule of one report template in the server's scheduler: each run
// generates one report of the template. A single-run template (type 0) is
// immediate, so it is generated as soon as it is added and never again; the
// others run on the grid of their interval from the template's start time.
//
// The object keeps its template alive while the scheduler holds it; the
// template table removes it (waiting for a running generation) before it
// forgets the template.

#include "scheduler/CIntervalObjectBase.h"
#include "sessions/ReportRecords.h"

#include <memory>

class CReportGenerator;
class CReportTemplate;

class CReportScheduledObject : public CIntervalObjectBase {
public:
    // The interval from the record's ScheduleType, the first run from its
    // StartTime.
    CReportScheduledObject(std::shared_ptr<CReportTemplate> reportTemplate, std::unique_ptr<CReportGenerator> generator,
                           const ReportTemplateData& record, ISchedulerClock* clock);
    ~CReportScheduledObject() override;

    void Execute() override;
    bool IsImmediate() const override;

    const ReportTemplateData& GetRecord() const { return m_record; }

private:
    const ReportTemplateData m_record;
    std::shared_ptr<CReportTemplate> m_template;
    std::unique_ptr<CReportGenerator> m_generator;
};
