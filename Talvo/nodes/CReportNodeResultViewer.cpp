#include "CReportNodeResultViewer.h"

#include "CComputerInfoResultViewer.h"
#include "ConsoleMessages.h"
#include "ReportMessageIds.h"
#include "SnapInUtilities.h"

namespace {

std::wstring TimeText(int64_t time) {
    return time == -1 ? FormatText(MSG_REPORT_NO_BEGIN) : SnapIn::FormatDateTime(time);
}

}  // namespace

CReportNodeResultViewer::CReportNodeResultViewer(const ReportRecord& record)
    : CKvResultViewerBase(&Columns()), m_record(record) {
    SetItemText(GetText(1));
}

const ResultColumnTable& CReportNodeResultViewer::Columns() {
    static const ResultColumnTable table = {{0, L"Begin", 171, L""}, {1, L"End", 169, L""}, {-1, L"", 0, L""}};
    return table;
}

ResultColumnTable CReportNodeResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(), {MSG_REPORT_COLUMN_BEGIN, MSG_REPORT_COLUMN_END});
}

std::wstring CReportNodeResultViewer::GetText(int column) {
    // Each column tests its own time: a report without end shows 7252 there,
    // not the formatted -1.
    switch (column) {
    case 0: return TimeText(m_record.reportStart);
    case 1: return TimeText(m_record.reportEnd);
    default: return std::wstring();
    }
}

bool CReportNodeResultViewer::GetNumber(int column, int64_t& value) {
    switch (column) {
    case 0: value = static_cast<uint32_t>(m_record.reportStart & 0xFFFFFFFF); return true;
    case 1: value = static_cast<uint32_t>(m_record.reportEnd & 0xFFFFFFFF); return true;
    default: return false;
    }
}
