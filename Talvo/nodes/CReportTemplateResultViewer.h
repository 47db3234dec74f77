#pragma once
// The result-list texts of a report template: name, type, group, time
// frame (in whole days), start time and schedule.

#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CReportTemplateResultViewer : public CKvResultViewerBase {
public:
    CReportTemplateResultViewer(const ReportTemplateRecord& record, const std::wstring& typeName);

    // The column table with the catalogue's titles.
    static const ResultColumnTable& Columns();
    static ResultColumnTable LocalizedColumns();

    std::wstring GetText(int column) override;
    bool GetNumber(int column, int64_t& value) override;

    ReportTemplateRecord& Record() { return m_record; }
    const ReportTemplateRecord& Record() const { return m_record; }
    const std::wstring& TypeName() const { return m_typeName; }

private:
    ReportTemplateRecord m_record;
    std::wstring m_typeName;
};
