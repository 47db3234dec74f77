#pragma once
// One report of a template: its identity, its contents and the CSV file that
// stores the contents in the reports directory.
//
// CSV file: UTF-16LE with a byte-order mark, the column titles on the first
// line, one line per row, each line ended by one line feed. Fields are
// separated by ","; a field that holds a comma, a double quote, a carriage
// return, a line feed or a blank at either edge is written between double
// quotes with its inner double quotes doubled. The reader also reads the
// files of the earlier form, which quoted only fields with a comma.

#include "sessions/ReportRecords.h"

#include <cstdint>
#include <string>
#include <vector>

class CReport {
public:
    // A new report.
    CReport(const ReportRecord& record, ReportData data) : m_record(record), m_data(std::move(data)) {}
    // A stored report: its data are read by LoadData.
    CReport(const ReportRecord& record, std::wstring csvPath) : m_record(record), m_csvPath(std::move(csvPath)) {}

    const ReportRecord& Record() const { return m_record; }
    ReportRecord& Record() { return m_record; }
    const ReportData& Data() const { return m_data; }
    ReportData& Data() { return m_data; }
    const std::wstring& CsvPath() const { return m_csvPath; }
    void SetCsvPath(const std::wstring& path) { m_csvPath = path; }

    // "NN__<start>_to_<end>.csv": the template id with at least two digits,
    // each time in UTC as "HH_MM_SS_MM_DD_YY", or "Error" for -1.
    std::wstring GetCsvFileName(int32_t templateId) const;
    // Replaces the file at the path (written beside it, then renamed).
    // Throws 7239 with the path when it cannot be written.
    void WriteCsv(const std::wstring& path) const;
    // Reads the file at the CSV path into the data (titles replaced, rows
    // appended). Throws 7238 with the path when it cannot be read.
    void LoadData();

    // The field as it goes into a line.
    static std::wstring QuoteCsvField(const std::wstring& text);
    // The file's text (after the byte-order mark) as lines of fields.
    static std::vector<std::vector<std::wstring>> ParseCsv(const std::wstring& text);
    // The text of the whole file.
    static std::string FormatCsv(const ReportData& data);

private:
    ReportRecord m_record;
    ReportData m_data;
    std::wstring m_csvPath;
};
