// The report data source over the real event manager, and the reporting
// library's reports built through it: one fixture of sources and events in
// one evhost for the whole program, the real libReporting.so loaded by path.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include "peers/CServerReportCallback.h"

#include "ReportPlugin/ReportInterface.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/SOAPServerConfig.h"

#include "CTestTempDir.h"
#include "KvLoopback.h"
#include "KvProgram.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fixed "now" of every query.
constexpr int64_t kNow = 1700000000;

// Builds one event record with up to six text parameters, given in the order p1 to p6. The issue
// time is narrowed to int, which holds kNow and the offsets used here.
RepEntEvent Event(uint32_t type, int64_t issueTime, std::vector<std::string> p) {
    RepEntEvent event = MakeEvent("event", 1, 20, static_cast<int>(issueTime), type, 0);
    // Padding to six makes the indexing below valid for short lists: {"solo", "7.0"} leaves p3 to
    // p6 empty. A seventh entry would be dropped.
    p.resize(6);
    event.p1 = p[0];
    event.p2 = p[1];
    event.p3 = p[2];
    event.p4 = p[3];
    event.p5 = p[4];
    event.p6 = p[5];
    return event;
}

// Owns one dlopen handle and the three entry points looked up from it. The pointers stay null when
// loading or a lookup fails, so a test has to check them before its first call if it is to fail
// cleanly instead of crashing.
class ReportingLibrary {
public:
    // RTLD_NOW resolves the library's undefined functions here, so a missing one shows up as a
    // failed load and not in the middle of a report. RTLD_LOCAL keeps its symbols from serving
    // libraries loaded later.
    ReportingLibrary() : m_handle(::dlopen(KV_REPORTING_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (!m_handle) return;
        exchange = reinterpret_cast<ExchangeReportVersionFunc>(::dlsym(m_handle, kExchangeReportVersionName));
        infos = reinterpret_cast<GetReportInfosFunc>(::dlsym(m_handle, kGetReportInfosName));
        report = reinterpret_cast<GetReportFunc>(::dlsym(m_handle, kGetReportName));
    }
    ~ReportingLibrary() {
        if (m_handle) ::dlclose(m_handle);
    }
    ExchangeReportVersionFunc exchange = nullptr;
    GetReportInfosFunc infos = nullptr;
    GetReportFunc report = nullptr;

private:
    void* m_handle;
};

// The event manager process is shared by the suite, while the temporary directory and the library
// handle are made anew for each test. Locals of a test body are destroyed before the fixture's
// members, so tables filled by the library are released while it is still loaded.
class ReportData : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The expected counts below depend on exactly
    // these sources and events, so one more event here can change several tests.
    static void SetUpTestSuite() {
        evhost = new CEvhostTestProcess();
        evhost->Start();
        auto client = evhost->Client();
        // Computers 11 and 12 report; 13 is registered and reports nothing.
        for (uint32_t id : {11u, 12u, 13u}) {
            EntityInfo source = MakeSource(id, "pc" + std::to_string(id));
            // Shown by report 1000 as 2020-09-13 12:26:40, which holds only with the UTC setting
            // made at the end of this function.
            source.connect_time = 1600000000;
            RegisterSource(*client, source);
        }
        // Six of these seven events lie within a day of kNow. The stray commas and blanks in the
        // module list and the licence date are deliberate: the reports are expected to drop them.
        SendReport(*client, 11,
                   {Event(1006, kNow - 60, {",,a:1,b : 2,,", "6.1"}),
                    Event(1007, kNow - 60, {"  2030-01-01 ", "Licensee", "25"}),
                    Event(1017, kNow - 60, {"engine 3", "sig 7"}),
                    Event(1019, kNow - 60, {"Virus.A", "virus", "/tmp/a,b", "deleted"}),
                    Event(1019, kNow - 30, {"Virus.A", "virus", "/tmp/c", "quarantined"}),
                    Event(1020, kNow - 30, {"Virus.B", "worm", "subject", "deleted", "from@x", "to@y"}),
                    // Outside a one-day window.
                    Event(1019, kNow - 200000, {"Old.Virus", "virus", "/old", "deleted"})});
        // Computer 12 repeats the name Virus.A under another event type, so that the malware
        // ranking has to add up across types and computers: two from computer 11 and one from here
        // give 3.
        SendReport(*client, 12,
                   {Event(1021, kNow - 10, {"Virus.A", "adware", "http://x", "blocked"}),
                    // A module without a version.
                    Event(1006, kNow - 10, {"solo", "7.0"})});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    static void TearDownTestSuite() {
        delete evhost;
        evhost = nullptr;
    }

    // Gives a configuration whose event manager address is the given endpoint, which lets a test
    // point at the running process or at a dead port. Tests hold the result in a local declared
    // before their sources, so it outlives them.
    std::unique_ptr<SOAPServerConfig> Config(const std::string& endpoint) {
        auto config = std::make_unique<SOAPServerConfig>(Utf8ToWide((dir / "vek.conf").c_str()), false);
        config->manual_set(L"soap", L"evhost_uri", Utf8ToWide(endpoint));
        return config;
    }
    // Makes a report source limited to the given computers and to a window of timeframe seconds;
    // kNoTimeframe lifts the time limit.
    CServerReportCallback Source(const SOAPServerConfig& config, std::vector<uint32_t> ids, uint32_t timeframe) {
        // The fixed clock keeps the windows in step with the event times above. With the real
        // time, a one-day window would miss them.
        CServerReportCallback source(config, [] { return kNow; });
        source.SetComputerIds(std::move(ids));
        source.SetTimeframe(timeframe);
        return source;
    }

    // Static because the suite's set-up and tear-down are static and the process has to survive
    // from one test's fixture object to the next.
    static CEvhostTestProcess* evhost;
    CTestTempDir dir{"reportdata"};
    ReportingLibrary library;
};

CEvhostTestProcess* ReportData::evhost = nullptr;

TEST_F(ReportData, TheLibraryExportsItsCatalogueBehindWhatTheListHolds) {
    ASSERT_TRUE(library.exchange && library.infos && library.report) << ::dlerror();
    int version = 0;
    EXPECT_TRUE(library.exchange(kReportInterfaceVersion, &version));
    EXPECT_EQ(version, 2100);
    // One entry is present beforehand to show that the library appends: 1 held plus 11 added gives
    // the 12 checked below, with the first left as it was.
    std::vector<ReportInfo> infos(1);
    infos[0].id = 7;
    EXPECT_TRUE(library.infos(infos));
    ASSERT_EQ(infos.size(), 12u);
    EXPECT_EQ(infos[0].id, 7);
    // The ids have a gap at 1004. Because of the held entry, position i here is position i + 1 in
    // infos, so infos[7] is 1007 and infos[10] is 1010.
    const std::vector<int32_t> ids = {1000, 1001, 1002, 1003, 1005, 1006, 1007, 1008, 1009, 1010, 1011};
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(infos[i + 1].id, ids[i]);
    EXPECT_EQ(infos[1].title, L"Verwaltete Computer");
    EXPECT_EQ(infos[1].description, L"Report umfasst alle verwalteten Computer in der ausgewählten Gruppe..");
    EXPECT_FALSE(infos[1].hasTimeframe);
    EXPECT_EQ(infos[7].title, L"Gefundene Malware (File)");
    EXPECT_TRUE(infos[7].hasTimeframe);
    EXPECT_EQ(infos[10].title, L"Top 10 Malware");
}

// Runs each id against the same three computers and a one-day window. Row counts follow from the
// set-up: 1002 gives modules a, b and solo; 1006 gives the four malware events in the window; 1010
// gives Virus.A with 3 and Virus.B with 1; 1011 gives pc11 with 3 and pc12 with 1. Id 1004, the
// gap in the catalogue, gives an empty table.
TEST_F(ReportData, EveryReportOverTheEventManager) {
    ASSERT_TRUE(library.report) << ::dlerror();
    const auto config = Config(evhost->Endpoint());
    const struct {
        uint32_t id;
        size_t columns;
        size_t rows;
        std::vector<std::wstring> firstRow;  // empty: not checked
    } cases[] = {
        {1000, 7, 3, {L"pc11", L"host11", L"127.0.0.1", L"7030", L"Debian", L"2020-09-13 12:26:40", L"6.0.0.0"}},
        {1001, 4, 2, {}},
        {1002, 5, 3, {}},
        {1003, 6, 1, {L"pc11", L"host11", L"product 20", L"Licensee", L"25", L"2030-01-01"}},
        {1004, 0, 0, {}},
        {1005, 5, 1, {L"pc11", L"host11", L"product 20", L"engine 3", L"sig 7"}},
        {1006, 9, 4, {}},
        // The event manager answers the newest event first.
        {1007,
         9,
         2,
         {L"pc11", L"host11", L"product 20", L"module", L"Virus.A", L"virus", L"/tmp/c", L"quarantined",
          L"2023-11-14 22:12:50"}},
        {1008,
         11,
         1,
         {L"pc11", L"host11", L"product 20", L"module", L"Virus.B", L"worm", L"subject", L"from@x", L"to@y", L"deleted",
          L"2023-11-14 22:12:50"}},
        {1009,
         9,
         1,
         {L"pc12", L"host12", L"product 20", L"module", L"Virus.A", L"adware", L"http://x", L"blocked",
          L"2023-11-14 22:13:10"}},
        {1010, 2, 2, {L"Virus.A", L"3"}},
        {1011, 2, 2, {L"pc11", L"3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CServerReportCallback source = Source(*config, {11, 12, 13}, 86400);
        ReportTable table;
        // The result is false for filled reports and for unknown ids alike, so success has to be
        // judged by the table, not by the return value.
        EXPECT_FALSE(library.report(c.id, &source, table));
        EXPECT_EQ(table.columnHeaders.size(), c.columns);
        // Fatal on purpose: with a wrong row count the access to rows[0] below could run past the
        // end.
        ASSERT_EQ(table.rows.size(), c.rows);
        for (const auto& row : table.rows) EXPECT_EQ(row.size(), c.columns);
        if (!c.firstRow.empty()) {
            EXPECT_EQ(table.rows[0], c.firstRow);
        }
    }
}

// Traces the module text ",,a:1,b : 2,,": commas split it, empty pieces vanish, and each remaining
// piece splits at its colon with blanks trimmed, leaving a with 1 and b with 2. A piece without a
// colon, solo, keeps its name and gets an empty version.
TEST_F(ReportData, ModulesSplitAtCommasAndColonsAndTitlesAreTheLibrarys) {
    const auto config = Config(evhost->Endpoint());
    CServerReportCallback source = Source(*config, {11}, CServerReportCallback::kNoTimeframe);
    ReportTable table;
    library.report(1002, &source, table);
    EXPECT_EQ(table.columnHeaders, (std::vector<std::wstring>{L"Anzeige Name", L"Computer Name", L"Product Name",
                                                              L"Modul Name", L"Modul Version"}));
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0], (std::vector<std::wstring>{L"pc11", L"host11", L"product 20", L"a", L"1"}));
    EXPECT_EQ(table.rows[1][3], L"b");
    EXPECT_EQ(table.rows[1][4], L"2");
    CServerReportCallback other = Source(*config, {12}, CServerReportCallback::kNoTimeframe);
    ReportTable solo;
    library.report(1002, &other, solo);
    ASSERT_EQ(solo.rows.size(), 1u);
    EXPECT_EQ(solo.rows[0][3], L"solo");
    EXPECT_EQ(solo.rows[0][4], L"");

    ReportTable email;
    // The same source serves a second report, so one callback object can be used for more than one
    // call.
    library.report(1008, &source, email);
    EXPECT_EQ(email.columnHeaders[8], L"Email Empfänger");
}

TEST_F(ReportData, IdsOutsideTheCatalogueLeaveTheTableUntouched) {
    const auto config = Config(evhost->Endpoint());
    CServerReportCallback source = Source(*config, {11}, 86400);
    // The ids just below and just above the catalogue's range, 1000 to 1011.
    for (uint32_t id : {999u, 1012u}) {
        ReportTable table;
        // A header set beforehand tells an untouched table from one that was cleared or refilled.
        table.columnHeaders = {L"kept"};
        EXPECT_FALSE(library.report(id, &source, table));
        EXPECT_EQ(table.columnHeaders, std::vector<std::wstring>{L"kept"});
        EXPECT_TRUE(table.rows.empty());
    }
}

// Computer 13 is registered but sent no events. The nine column titles must still appear, so a
// reader sees an empty report and not a missing one.
TEST_F(ReportData, ASourceWithoutEventsGivesTitlesAndNoRow) {
    const auto config = Config(evhost->Endpoint());
    CServerReportCallback source = Source(*config, {13}, 86400);
    ReportTable table;
    library.report(1007, &source, table);
    EXPECT_EQ(table.columnHeaders.size(), 9u);
    EXPECT_TRUE(table.rows.empty());
}

TEST_F(ReportData, TheWindowEndsNowAndWithoutATimeFrameThereIsNone) {
    const auto config = Config(evhost->Endpoint());
    ReportEventFilter filter;
    filter.eventTypes = {1019};
    CServerReportCallback day = Source(*config, {11}, 86400);
    std::vector<ReportEventRecord> events;
    day.GetEvents(filter, events);
    // Computer 11 has three events of type 1019, at 60, 30 and 200000 seconds before kNow. The
    // last is older than 86400 seconds and counts only without a time frame.
    EXPECT_EQ(events.size(), 2u);
    CServerReportCallback all = Source(*config, {11}, CServerReportCallback::kNoTimeframe);
    // Emptied so that the next count comes from the second call alone.
    events.clear();
    all.GetEvents(filter, events);
    EXPECT_EQ(events.size(), 3u);

    int64_t start = 0, end = 0;
    CServerReportCallback::Window(86400, kNow, start, end);
    EXPECT_EQ(end - start, 86400);
    EXPECT_EQ(end, kNow);
    CServerReportCallback::Window(CServerReportCallback::kNoTimeframe, kNow, start, end);
    // Both bounds are -1 when there is no time frame, in place of a real interval.
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    // Past 2038 the 32-bit seconds wrap as the wire has them.
    CServerReportCallback::Window(10, int64_t(1) << 31, start, end);
    // 2147483648 is one more than a signed 32-bit value can hold and becomes -2147483648. The
    // start, ten seconds earlier, is 2147483638 and still fits, so here start is greater than end.
    EXPECT_EQ(end, INT32_MIN);
    EXPECT_EQ(start, INT32_MAX - 9);
}

// The source's exception passes through the library (which catches nothing)
// and reaches the caller with the event manager's component.
TEST_F(ReportData, AFailedCallPassesThroughTheLibrary) {
    // A port with no listener makes the connection fail at once, without a wait.
    const int closed = kvtest::FreeLoopbackPort();
    const auto config = Config("http://127.0.0.1:" + std::to_string(closed));
    for (uint32_t id : {1000u, 1007u, 1010u}) {
        SCOPED_TRACE(id);
        CServerReportCallback source = Source(*config, {11}, 86400);
        ReportTable table;
        // Written out instead of using EXPECT_THROW because the caught exception's component must
        // be inspected: it has to name the host and port that failed.
        try {
            library.report(id, &source, table);
            ADD_FAILURE() << "no exception";
        } catch (const CKvLocalizedException& e) {
            EXPECT_NE(e.component.find(L"127.0.0.1:" + std::to_wstring(closed)), std::wstring::npos)
                << WideToUtf8(e.component);
        }
    }
}

// An event manager that accepts and never answers fails the call once the
// receive wait is over.
TEST_F(ReportData, ASilentEventManagerFailsAfterTheWait) {
    const auto config = Config(evhost->Endpoint());
    const pid_t pid = evhost->RunningPid();
    // Guards the signal below: kill with pid 0 would stop this test's own process group, and with
    // -1 every process it may signal.
    ASSERT_GT(pid, 0);
    // A stopped process keeps its listening socket, and the kernel still completes connections to
    // it. The call therefore gets connected and then waits for an answer that does not come.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    CServerReportCallback source = Source(*config, {11}, 86400);
    // Small limits keep the test short.
    source.SetTimeouts(2, 1);
    std::vector<ReportEntityRecord> entities;
    // Must stay a non-fatal check. A fatal one would leave the test before SIGCONT, and the shared
    // process would remain stopped for later tests and for the tear-down.
    EXPECT_THROW(source.GetEntities(entities), CKvLocalizedException);
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(entities.empty());
}

// Over https the event manager's certificate is checked against the
// configured authority: the right one serves, another fails the call.
TEST(ReportDataTls, TheEventManagersCertificateIsVerified) {
    CTestTempDir dir("reportdata-tls");
    auto makeCertificate = [&](const std::string& name) {
        const std::string key = (dir / (name + ".key")).string(), cert = (dir / (name + ".crt")).string();
        const auto made = kvtest::RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                              key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                              "subjectAltName=IP:127.0.0.1"});
        // Fatal gtest assertions need a function returning void, so this lambda, which returns a
        // path, uses the non-fatal form.
        EXPECT_EQ(made.exitCode, 0) << made.output;
        // The server setting names a single file, so key and certificate are joined in one. The
        // temporary stream closes at the end of the statement, so the file is complete before the
        // event manager starts.
        std::ofstream(dir / (name + ".pem")) << std::ifstream(key).rdbuf() << std::ifstream(cert).rdbuf();
        return cert;
    };
    const std::string right = makeCertificate("right");
    // Has the same subject and address as the right one and differs in its key, so a refusal comes
    // from the authority check and not from a name mismatch.
    const std::string wrong = makeCertificate("wrong");
    CEvhostTestProcess evhost;
    evhost.Set(L"soap", L"use_ssl", L"true");
    evhost.Set(L"soap", L"ssl_key_file", Utf8ToWide((dir / "right.pem").string()));
    evhost.Start();
    const std::string endpoint = "https://127.0.0.1:" + std::to_string(evhost.Port());
    for (const auto& [ca, serves] : {std::pair{right, true}, std::pair{wrong, false}}) {
        SCOPED_TRACE(ca);
        SOAPServerConfig config(Utf8ToWide((dir / "vek.conf").string()), false);
        config.manual_set(L"soap", L"evhost_uri", Utf8ToWide(endpoint));
        config.manual_set(L"soap", L"evhost_ca_file", Utf8ToWide(ca));
        config.manual_set(L"soap", L"use_ssl", L"true");
        CServerReportCallback source(config, [] { return kNow; });
        std::vector<ReportEntityRecord> entities;
        if (serves) {
            // No computers are registered with this event manager, so only the success of the call
            // is checked, not the list.
            EXPECT_NO_THROW(source.GetEntities(entities));
        } else {
            EXPECT_THROW(source.GetEntities(entities), CKvLocalizedException);
        }
    }
}

}  // namespace
