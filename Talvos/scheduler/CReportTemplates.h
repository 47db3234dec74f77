#pragma once
// The template table and its file "Templates.conf" in the reports directory.
//
// Locks, always in this order: the table's lock, the libraries' lock, a
// template's lock. The table's lock guards the list; a generation runs on
// the worker without it, holding its template by shared ownership, so a
// template that is deleted meanwhile is freed only after its generation.
//
// Every template has an object in the server's scheduler from CreateSchedule
// to RemoveSchedule, which generates its reports: a single-run template
// (schedule type 0) at once when it is added or changed, never at start; the
// others daily, weekly or every 30 days on the grid of their start time.
// Generations run on the scheduler's threads one at a time (each holds the
// libraries' lock). The table must go before the scheduler it was given.

#include "scheduler/ReportEnvironment.h"
#include "sessions/ReportRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CReportLibs;
class CReportTemplate;
class CScheduler;

class CReportTemplates {
public:
    CReportTemplates(CReportLibs& libraries, ReportEnvironment environment, CScheduler& scheduler);
    // Saves the file (unless Load failed), removes every schedule (waiting
    // for a running generation), then destroys the templates.
    virtual ~CReportTemplates();
    CReportTemplates(const CReportTemplates&) = delete;
    CReportTemplates& operator=(const CReportTemplates&) = delete;

    // Reads the file (none: no templates), each template's report data file,
    // and sets up the schedules of the scheduled ones. A template whose id is
    // missing, below 1 or taken already is skipped with a warning. Throws
    // 7221 (the file), 7243 or 7242 (a data file); nothing is rewritten then.
    void Load();
    bool Save();

    int32_t GetNextTemplateId();
    // An unknown id throws 7244 with the id.
    std::shared_ptr<CReportTemplate> GetTemplate(int32_t templateId);
    void ListTemplates(std::vector<ReportTemplateData>& records);
    // Gives the record the next id, schedules it and posts "added" (10).
    int32_t AddTemplate(ReportTemplateData record);
    // 7245 when a template has the name already (this one included).
    bool RenameTemplate(int32_t templateId, const std::wstring& name);
    // Replaces every field, schedules anew and posts "modified" (12).
    void ChangeTemplate(int32_t templateId, const ReportTemplateData& record);
    // Ends the schedule, deletes the reports, saves and posts "removed" (11).
    void DeleteTemplate(int32_t templateId);
    void RemoveTemplateReports(int32_t templateId, const std::vector<uint32_t>& reportIds);

    std::recursive_mutex& Lock() { return m_lock; }

private:
    std::shared_ptr<CReportTemplate> Find(int32_t templateId);
    // A new generator and schedule object for the template's present record,
    // handed to the scheduler.
    void CreateSchedule(const std::shared_ptr<CReportTemplate>& reportTemplate);
    // Takes the template's object out of the scheduler; returns once its
    // running generation has ended. False when it had none.
    bool RemoveSchedule(const std::shared_ptr<CReportTemplate>& reportTemplate);
    std::wstring FilePath() const;

    CReportLibs& m_libraries;
    ReportEnvironment m_environment;
    std::recursive_mutex m_lock;
    std::vector<std::shared_ptr<CReportTemplate>> m_templates;
    CScheduler& m_scheduler;
    bool m_loadFailed = false;
};
