#include "CReportTemplateResultViewer.h"

#include "CComputerInfoResultViewer.h"
#include "ConsoleMessages.h"
#include "ReportMessageIds.h"
#include "SnapInUtilities.h"

#include "corlibw/TimeUtils.h"

namespace {

constexpr uint32_t kNoTimeFrame = 0xFFFFFFFF;

}  // namespace

CReportTemplateResultViewer::CReportTemplateResultViewer(const ReportTemplateRecord& record,
                                                         const std::wstring& typeName)
    : CKvResultViewerBase(record.templateName, &Columns()), m_record(record), m_typeName(typeName) {}

const ResultColumnTable& CReportTemplateResultViewer::Columns() {
    static const ResultColumnTable table = {{0, L"Template name", 149, L""},
                                            {1, L"Template type", 145, L""},
                                            {2, L"Group name", 99, L""},
                                            {3, L"Time frame", 123, L""},
                                            {4, L"Start time", 162, L""},
                                            {5, L"Schedule type", 164, L""},
                                            {-1, L"", 0, L""}};
    return table;
}

ResultColumnTable CReportTemplateResultViewer::LocalizedColumns() {
    return ::LocalizedColumns(Columns(), {MSG_REPORT_COLUMN_TEMPLATE_NAME, MSG_REPORT_COLUMN_TEMPLATE_TYPE,
                                          MSG_REPORT_COLUMN_GROUP_NAME, MSG_REPORT_COLUMN_TIME_FRAME,
                                          MSG_REPORT_COLUMN_START_TIME, MSG_REPORT_COLUMN_SCHEDULE_TYPE});
}

std::wstring CReportTemplateResultViewer::GetText(int column) {
    switch (column) {
    case 0: return m_record.templateName;
    case 1: return m_typeName;
    case 2: return m_record.serverGroupName;
    case 3:
        if (m_record.timeframe == kNoTimeFrame) return FormatText(MSG_REPORT_NO_TIME_FRAME);
        return FormatText(MSG_REPORT_TIME_FRAME_DAYS, {std::to_wstring(m_record.timeframe / 86400)});
    case 4:
        if (m_record.startTime == -1) return FormatText(MSG_REPORT_NO_START_TIME);
        return SnapIn::FormatDateTime(denormalizeTime(m_record.startTime));
    case 5:
        switch (m_record.scheduleType) {
        case 0: return FormatText(MSG_REPORT_NOT_SCHEDULED);
        case 1: return FormatText(MSG_REPORT_DAILY);
        case 2: return FormatText(MSG_REPORT_WEEKLY);
        case 3: return FormatText(MSG_REPORT_EVERY_30_DAYS);
        default: return std::wstring();
        }
    default: return std::wstring();
    }
}

bool CReportTemplateResultViewer::GetNumber(int column, int64_t& value) {
    switch (column) {
    case 3: value = m_record.timeframe; return true;
    case 4: value = static_cast<uint32_t>(denormalizeTime(m_record.startTime) & 0xFFFFFFFF); return true;
    case 5: value = m_record.scheduleType; return true;
    default: return false;
    }
}
