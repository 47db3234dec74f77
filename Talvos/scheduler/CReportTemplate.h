#pragma once
// One report template: its record, its reports and their files.
//
// Report data file "Reports_<id>.dat" in the reports directory: UTF-16LE with
// a byte-order mark, one line per report in the order of generation, ended by
// one line feed: "<report id>|<start>|<end>|<CSV file name>", the times as
// signed 32-bit seconds (-1: the report failed).
//
// Every report operation holds the template's lock for its whole run; a
// generation takes the libraries' lock before it.

#include "scheduler/CReport.h"
#include "scheduler/ReportEnvironment.h"
#include "sessions/ReportRecords.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CScheduledObjectBase;

class CReportTemplate {
public:
    // Copies the record; the node's name is taken afresh from the node tree
    // (a virtual group's name for a virtual group) when the node exists.
    CReportTemplate(const ReportTemplateData& record, const ReportEnvironment& environment);
    virtual ~CReportTemplate() = default;
    CReportTemplate(const CReportTemplate&) = delete;
    CReportTemplate& operator=(const CReportTemplate&) = delete;

    // Fills the record's ServerGroupName from the node tree when the node
    // exists (a virtual group's own name for a virtual group).
    static void RefreshGroupName(ReportTemplateData& record);

    // The record with HasReports current (the data file exists and is not empty).
    ReportTemplateData GetData();
    void SetData(const ReportTemplateData& record);
    void SetName(const std::wstring& name);
    int32_t GetId();

    // Stores a new report: its CSV file first (under the name of its period,
    // or with "_<report id>" when a file of that name exists), then its line.
    // Throws 7239 or 7241 with the path.
    void AddReport(const ReportRecord& record, const ReportData& data);
    // The reports of the data file (all, or the one id; 7249 when it is not
    // there); with data, their CSV files are read too. Raises the next
    // report id above every id read. Throws 7243 for a malformed line, 7242
    // when the file cannot be read.
    void ReadReports(std::vector<CReport>& reports, bool withData, int64_t reportId = -1);
    void ListReports(std::vector<ReportRecord>& records);
    void LoadReportData(uint32_t reportId, ReportData& data);
    // Deletes those reports with their CSV files; unknown ids change nothing.
    void RemoveReports(const std::vector<uint32_t>& reportIds);
    // Deletes the data file and every report's CSV file.
    void RemoveAllReports();
    // Renders the report into the output file (the layout's lines with the
    // placeholders replaced). A row order of exactly one position per row,
    // none past the last, gives the rows in that order; else stored order.
    void RenderReport(uint32_t reportId, const std::wstring& layoutPath, const std::vector<uint32_t>& rowOrder,
                      const std::wstring& outputPath);

    std::wstring GetDataFilePath();
    uint32_t GetNextReportId();
    std::recursive_mutex& Lock() { return m_lock; }

    // The template's object in the server's scheduler (owned by the
    // scheduler), or null; set and cleared under the template table's lock.
    CScheduledObjectBase* scheduleObject = nullptr;

private:
    void RewriteReportIndex(const std::vector<CReport>& reports);
    static std::wstring ReportLine(const CReport& report);

    std::recursive_mutex m_lock;
    ReportTemplateData m_data;
    ReportEnvironment m_environment;
    uint32_t m_nextReportId = 0;
};
