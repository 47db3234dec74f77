#pragma once
// The result-list texts of a generated report: its begin and its end.

#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

class CReportNodeResultViewer : public CKvResultViewerBase {
public:
    explicit CReportNodeResultViewer(const ReportRecord& record);

    static const ResultColumnTable& Columns();
    static ResultColumnTable LocalizedColumns();

    // Column 0 the begin, 1 the end; a time of -1 (none) shows 7252.
    std::wstring GetText(int column) override;
    bool GetNumber(int column, int64_t& value) override;
    const ReportRecord& Record() const { return m_record; }

private:
    ReportRecord m_record;
};
