#pragma once
// The records of report templates and reports: a template, a report kind
// that a reporting library offers, the identity of one stored report and
// its contents. Their fields are those of the wire records, one for one,
// with UTF-16 texts and 64-bit times.

#include <cstdint>
#include <string>
#include <vector>

struct ReportTemplateData {
    uint32_t SoftwarePackageID = 0;
    int32_t TemplateID = -1;
    std::wstring TemplateName;
    int32_t ServerGroupID = -1;
    std::wstring ServerGroupName;
    int32_t InfoID = -1;
    uint32_t Timeframe = 0;     // seconds; 0xFFFFFFFF: no time frame
    int64_t StartTime = 0;      // seconds, on the scheduler's time scale
    uint32_t ScheduleType = 0;  // 0 once, 1 daily, 2 weekly, 3 monthly
    bool HasReports = false;
    bool operator==(const ReportTemplateData&) const = default;
};

struct ServerReportInfo {
    uint32_t SoftwarePackageID = 0;
    uint32_t InfoID = 0;
    std::wstring InfoName;
    std::wstring InfoDescription;
    bool hasTimeframe = false;
    bool operator==(const ServerReportInfo&) const = default;
};

struct ReportRecord {
    int64_t ReportStart = 0;  // seconds since 1970; -1: the report failed
    int64_t ReportEnd = 0;
    uint32_t ReportDataID = 0;
    bool operator==(const ReportRecord&) const = default;
};

struct ReportData {
    std::vector<std::wstring> ColumnHeaders;
    std::vector<std::vector<std::wstring>> DataRows;
    bool operator==(const ReportData&) const = default;
};
