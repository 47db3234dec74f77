// Report templates and reports between the wire and the server's records.

#include "sessions/WireConversions.h"

#include "sessions/WireConversionLists.h"

namespace {

// A 64-bit time as the wire's signed 32 bits: its low 32 bits.
int32_t LowTimeBits(int64_t time) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(time))); }

}  // namespace

void ReportTemplateDataToWire(const ReportTemplateData& from, CSoapReportTemplateData& to) {
    to.SoftwarePackageID = static_cast<int32_t>(from.SoftwarePackageID);
    to.TemplateID = from.TemplateID;
    to.TemplateName = TextToWire(from.TemplateName);
    to.ServerGroupID = from.ServerGroupID;
    to.ServerGroupName = TextToWire(from.ServerGroupName);
    to.InfoID = from.InfoID;
    to.Timeframe = from.Timeframe;
    to.StartTime = LowTimeBits(from.StartTime);
    to.ScheduleType = static_cast<int32_t>(from.ScheduleType);
    to.HasReports = from.HasReports;
}

void ReportTemplateDataFromWire(const CSoapReportTemplateData& from, ReportTemplateData& to) {
    to.SoftwarePackageID = static_cast<uint32_t>(from.SoftwarePackageID);
    to.TemplateID = from.TemplateID;
    to.TemplateName = WireToText(from.TemplateName);
    to.ServerGroupID = from.ServerGroupID;
    to.ServerGroupName = WireToText(from.ServerGroupName);
    to.InfoID = from.InfoID;
    to.Timeframe = from.Timeframe;
    to.StartTime = static_cast<int64_t>(static_cast<int32_t>(from.StartTime));
    to.ScheduleType = static_cast<uint32_t>(from.ScheduleType);
    to.HasReports = from.HasReports;
}

void ReportTemplateInfoToWire(const ServerReportInfo& from, CSoapServerReportTemplateInfo& to) {
    to.m_InfoID = static_cast<int32_t>(from.InfoID);
    to.m_InfoName = TextToWire(from.InfoName);
    to.m_InfoDescription = TextToWire(from.InfoDescription);
    to.m_hasTimeframe = from.hasTimeframe;
    to.m_SoftwarePackageID = static_cast<int32_t>(from.SoftwarePackageID);
}

void ServerReportDataToWire(const ReportRecord& from, CSoapServerReportData& to) {
    to.m_ReportStart = LowTimeBits(from.ReportStart);
    to.m_ReportEnd = LowTimeBits(from.ReportEnd);
    to.m_ReportDataID = static_cast<int32_t>(from.ReportDataID);
}

void ReportDataToWire(const ReportData& from, CSoapReportData& to) {
    for (const std::wstring& header : from.ColumnHeaders) to.m_ColumnHeaders.push_back(TextToWire(header));
    for (const std::vector<std::wstring>& row : from.DataRows) {
        std::vector<std::string> wire;
        wire.reserve(row.size());
        for (const std::wstring& cell : row) wire.push_back(TextToWire(cell));
        to.m_DataRows.push_back(std::move(wire));
    }
}

void ReportTemplateDataListToWire(const std::vector<ReportTemplateData>& from, CSoapReportTemplateDatas& to) {
    if (!to.array) return;
    AppendToWire(from, *to.array,
                 [](const ReportTemplateData& r, CSoapReportTemplateData& w) { ReportTemplateDataToWire(r, w); });
}

void ReportTemplateInfoListToWire(const std::vector<ServerReportInfo>& from, CSoapServerReportTemplateInfos& to) {
    if (!to.array) return;
    AppendToWire(from, *to.array,
                 [](const ServerReportInfo& r, CSoapServerReportTemplateInfo& w) { ReportTemplateInfoToWire(r, w); });
}

void ServerReportDataListToWire(const std::vector<ReportRecord>& from, CSoapServerReportDatas& to) {
    if (!to.array) return;
    AppendToWire(from, *to.array,
                 [](const ReportRecord& r, CSoapServerReportData& w) { ServerReportDataToWire(r, w); });
}
