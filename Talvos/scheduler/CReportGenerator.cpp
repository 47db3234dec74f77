/*
 * Produces one report in a single pass: it copies the template's settings, fixes the time span,
 * collects rows from the libraries that offer the wanted kind and hands the result to AddReport.
 * Exceptions inside the first try block are turned into one text, and the code behind the block
 * stores that text as a report of its own. Success returns from within the block, so that code
 * runs for failures only.
 */
#include "scheduler/CReportGenerator.h"

#include "scheduler/CReportLibs.h"
#include "scheduler/CReportTemplate.h"
#include "scheduler/ReportMessages.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "nodes/CNodeContainer.h"
#include "nodes/CVirtualGroupsHandler.h"
#include "service/ServerGlobals.h"

#include <mutex>

namespace {

constexpr uint32_t kRowMismatch = 7250;
constexpr uint32_t kFailedReportTitle = 7251;
constexpr uint32_t kNoTimeframe = 0xFFFFFFFF;

// A negative id gives no computers. A virtual group is resolved in place, with the list going in
// holding the group's own id; other nodes are collected from the node container, if there is one.
std::vector<uint32_t> ComputersOf(int32_t nodeId) {
    std::vector<uint32_t> ids;
    if (nodeId < 0) return ids;
    const uint32_t node = static_cast<uint32_t>(nodeId);
    CVirtualGroupsHandler* groups = GetVirtualGroupsHandler();
    if (groups && groups->IsVirtualGroup(node)) {
        ids.push_back(node);
        groups->ResolveNodeIds(ids);
        return ids;
    }
    if (CNodeContainer* nodes = GetNodeContainer()) nodes->CollectComputerIds(node, ids, false);
    return ids;
}

}  // namespace

void CReportGenerator::Generate() {
    const ReportTemplateData data = m_template.GetData();
    const int64_t now = m_environment.clock();
    ReportRecord record;
    record.ReportEnd = now;
    // With a timeframe of 3600 and a clock at 10000 the report spans 6400 to 10000; without a
    // timeframe both ends are 10000.
    record.ReportStart = data.Timeframe == kNoTimeframe ? now : now - static_cast<int64_t>(data.Timeframe);
    std::wstring failure;
    try {
        CServerReportCallback source(*m_environment.config, m_environment.clock);
        source.SetTimeframe(data.Timeframe);
        source.SetTimeouts(m_environment.connectTimeout, m_environment.transferTimeout);
        source.SetComputerIds(ComputersOf(data.ServerGroupID));

        // Asked of the software repository before the libraries' lock, which
        // is only ever taken after the repository's.
        const std::vector<uint32_t> softwareIds = m_libraries.GetOfferingSoftwareIds();
        const std::wstring packageName =
            m_libraries.GetSoftwarePackageName(static_cast<uint32_t>(data.SoftwarePackageID));

        // Held until the report is stored, so that no library is released or unloaded while its
        // getReport runs. CollectReportInfos locks again, which the recursive mutex allows.
        std::lock_guard<std::recursive_mutex> libraries(m_libraries.Lock());
        std::vector<ServerReportInfo> offers;
        // Not unique: when two libraries offer the same kind, both must be listed, because their
        // rows are joined below.
        m_libraries.CollectReportInfos(softwareIds, CReportLibs::kAnySoftware, offers, false);
        ReportData report;
        for (const ServerReportInfo& offer : offers) {
            if (offer.InfoID != static_cast<uint32_t>(data.InfoID)) continue;
            GetReportFunc getReport = m_libraries.GetLibrary(offer.SoftwarePackageID).GetReport();
            if (!getReport) continue;  // released while its file is replaced
            ReportTable table;
            const bool more = getReport(offer.InfoID, &source, table);
            // Rows add up over the libraries, while the titles are those of the last one asked.
            report.ColumnHeaders = std::move(table.columnHeaders);
            for (auto& row : table.rows) report.DataRows.push_back(std::move(row));
            if (!more) break;
        }
        // Empty rows pass. With three titles, a single row of two fields turns the whole report
        // into a failed one.
        for (const auto& row : report.DataRows)
            if (!row.empty() && row.size() != report.ColumnHeaders.size())
                throw ReportException(kRowMismatch, packageName, data.TemplateName);
        m_template.AddReport(record, report);
        return;
    } catch (const CKvLocalizedException& e) {
        // The localized text, behind the component that failed.
        const std::wstring display = e.GetDisplayText();
        const std::wstring text = CKvMessage(GetMessageLocalizer()).LocalizeText(e.text());
        failure = display;
        // Swaps the raw text at the end for the localized one: in "Store: E5" with the raw text
        // "E5", the first seven characters stay. If the end does not match, or there is no
        // localized text, the display text stands.
        if (!text.empty() && display.size() >= e.text().size() &&
            display.compare(display.size() - e.text().size(), std::wstring::npos, e.text()) == 0)
            failure = display.substr(0, display.size() - e.text().size()) + text;
    } catch (const Exception& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = Utf8ToWide(e.what());
    }
    KVLOG(KvLogError, L"The report of template " << data.TemplateID << L" failed: " << failure);
    // ReportEnd keeps the time of the attempt.
    record.ReportStart = -1;
    ReportData failed;
    const CKvMessage message(GetMessageLocalizer());
    failed.ColumnHeaders = {message.FormatText(kFailedReportTitle)};
    failed.DataRows = {{failure}};
    // AddReport may be what failed above, so a second failure is only logged.
    try {
        m_template.AddReport(record, failed);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The failed report of template " << data.TemplateID << L" could not be stored: "
                                                            << Utf8ToWide(e.what()));
    }
}
