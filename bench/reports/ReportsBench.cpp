// Report generation against the bare query it rests on, and HTML rendering
// against CSV writing, in one run:
//   BM_GenerateReport1007   data source + reporting library + stored report
//   BM_BareFilterEventFilter the same events by a plain event-manager client
//   BM_RenderHtml / BM_WriteCsv  one 10,000-row, 9-column report
// Generation should stay within twice the bare query, rendering within eight
// times the CSV file.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include "peers/CServerReportCallback.h"
#include "scheduler/CHtmlReportRenderer.h"
#include "scheduler/CReport.h"
#include "scheduler/CReportLibs.h"
#include "scheduler/CReportTemplate.h"
#include "service/SOAPServerConfig.h"

#include "CTestTempDir.h"

#include "corlibw/StringConv.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

namespace {

constexpr uint32_t kComputers = 100;
constexpr int kEventsPerComputer = 100;

struct Fixture {
    CTestTempDir dir{"reports-bench"};
    CEvhostTestProcess evhost;
    std::unique_ptr<SOAPServerConfig> config;
    CReportLibs libraries{[](const std::wstring&) { return true; }};
    std::vector<uint32_t> ids;
    ReportEnvironment environment;
    ReportData bigReport;

    Fixture() {
        evhost.Start();
        auto client = evhost.Client();
        const int now = static_cast<int>(std::time(nullptr));
        for (uint32_t id = 1; id <= kComputers; ++id) {
            ids.push_back(id);
            RegisterSource(*client, MakeSource(id, "pc" + std::to_string(id)));
            std::vector<RepEntEvent> events;
            for (int i = 0; i < kEventsPerComputer; ++i) {
                RepEntEvent e = MakeEvent("found", 1, 20, now - 60 - i, 1019);
                e.p1 = "Virus." + std::to_string(i % 17);
                e.p2 = "virus";
                e.p3 = "/home/user/file" + std::to_string(i);
                e.p4 = "deleted";
                events.push_back(e);
            }
            SendReport(*client, id, events);
        }
        config = std::make_unique<SOAPServerConfig>(Utf8ToWide((dir / "vek.conf").string()), false);
        config->manual_set(L"soap", L"evhost_uri", Utf8ToWide(evhost.Endpoint()));
        libraries.LoadLibrary(3, Utf8ToWide(KV_REPORTING_LIBRARY));
        environment.reportsDirectory = Utf8ToWide(dir.Path());
        environment.config = config.get();
        bigReport.ColumnHeaders = {L"Anzeige Name", L"Computer Name",     L"Product Name",
                                   L"Modul Name",   L"Malware Name",      L"Malware Kategorie",
                                   L"Datei Name",   L"Sicherheitsaktion", L"Fund Zeitpunkt"};
        for (int row = 0; row < 10000; ++row)
            bigReport.DataRows.push_back({L"pc" + std::to_wstring(row % 100), L"host", L"product 20", L"module",
                                          L"Virus.A", L"virus", L"/home/user/a,b" + std::to_wstring(row), L"deleted",
                                          L"2024-01-01 10:00:00"});
        std::ofstream(dir / "layout.html") << "<table><tr>@TEMPLATEDATAHEADER@</tr>\n@TEMPLATEDATA@</table>\n";
    }
};

Fixture& Shared() {
    static Fixture* fixture = new Fixture();
    return *fixture;
}

void BM_GenerateReport1007(benchmark::State& state) {
    Fixture& f = Shared();
    ReportTemplateData record;
    record.TemplateID = 1;
    record.InfoID = 1007;
    record.Timeframe = 604800;
    CReportTemplate reportTemplate(record, f.environment);
    size_t rows = 0;
    for (auto _ : state) {
        CServerReportCallback source(*f.config);
        source.SetComputerIds(f.ids);
        source.SetTimeframe(604800);
        std::lock_guard<std::recursive_mutex> lock(f.libraries.Lock());
        ReportTable table;
        f.libraries.GetLibrary(3).GetReport()(1007, &source, table);
        rows = table.rows.size();
        reportTemplate.AddReport(ReportRecord{0, 0, 0}, ReportData{table.columnHeaders, table.rows});
    }
    reportTemplate.RemoveAllReports();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_GenerateReport1007)->Unit(benchmark::kMillisecond);

void BM_BareFilterEventFilter(benchmark::State& state) {
    Fixture& f = Shared();
    auto client = f.evhost.Client();
    size_t rows = 0;
    for (auto _ : state) {
        EventFilter filter;
        filter.event_types = {1019};
        const int now = static_cast<int>(std::time(nullptr));
        filter.start_time = now - 604800;
        filter.end_time = now;
        EventInfoArrayResponse answer;
        if (client->filterEventFilter(f.ids, &filter, answer) != SOAP_OK) state.SkipWithError("query failed");
        rows = answer.return_.array ? answer.return_.array->size() : 0;
        soap_destroy(client->soap);
        soap_end(client->soap);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareFilterEventFilter)->Unit(benchmark::kMillisecond);

void BM_RenderHtml(benchmark::State& state) {
    Fixture& f = Shared();
    ReportTemplateData record;
    record.TemplateName = L"bench";
    record.Timeframe = 604800;
    const std::wstring layout = Utf8ToWide((f.dir / "layout.html").string());
    const std::wstring page = Utf8ToWide((f.dir / "page.html").string());
    for (auto _ : state) CHtmlReportRenderer(layout, page).Render(f.bigReport, ReportRecord{0, 0, 0}, record);
}
BENCHMARK(BM_RenderHtml)->Unit(benchmark::kMillisecond);

void BM_WriteCsv(benchmark::State& state) {
    Fixture& f = Shared();
    const std::wstring path = Utf8ToWide((f.dir / "report.csv").string());
    CReport report(ReportRecord{0, 0, 0}, f.bigReport);
    for (auto _ : state) report.WriteCsv(path);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
