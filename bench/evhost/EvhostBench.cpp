// Events per second into SQLite, in one run:
//   EvhostSendReport  a batch of 100 events per Evhost:sendReport to the real
//                     evhost on loopback (its embedded SQLite database), each
//                     answered once committed; from one sender and from 64
//                     senders at once (each with its own connection and
//                     source), whose batches the event manager commits
//                     together;
//   RawOdbcInsert     the same rows inserted by this program straight through
//                     the SQLite ODBC driver, 100 bound INSERTs per
//                     transaction;
//   RawSqliteInsert   the same rows through SQLite's own C API, 6,400 bound
//                     INSERTs (64 senders' batches) per transaction.
// The raw inserts go into a table of the same shape with the same indexes,
// the same journal mode (the default, a rollback journal) and the same
// synchronous setting (FULL). All report items_per_second (events); at the
// end the program prints the 64-sender rate against the SQLite C API's.

#include "CEvhostTestProcess.h"
#include "EvhostTestWire.h"

#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kBatch = 100;
constexpr int kSenders = 64;

std::unique_ptr<CEvhostTestProcess> g_evhost;

std::vector<RepEntEvent> MakeBatch(int first) {
    std::vector<RepEntEvent> events;
    events.reserve(kBatch);
    for (int i = 0; i < kBatch; ++i) {
        RepEntEvent event = MakeEvent("benchmark event " + std::to_string(first + i), (first + i) % 6, 20,
                                      1700000000 + first + i, 7, 3);
        event.p1 = "parameter one";
        event.p2 = "parameter two";
        events.push_back(event);
    }
    return events;
}

// Each sender (benchmark thread) has a client and a source of its own.
void EvhostSendReport(benchmark::State& state) {
    auto client = g_evhost->Client();
    const auto sourceId = static_cast<xsd__uint>(1 + state.thread_index());
    EntityInfo source = MakeSource(sourceId, "benchmark source " + std::to_string(sourceId));
    xsd__long serverTime = 0;
    if (client->registerSource(&source, serverTime) != SOAP_OK) {
        state.SkipWithError(("registerSource failed: " + FaultText(client->soap)).c_str());
        return;
    }
    int sent = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<RepEntEvent> events = MakeBatch(sent);
        RepEntEventArray array;
        array.array = &events;
        xsd__uint id = sourceId;
        struct empty out;
        state.ResumeTiming();
        if (client->sendReport(&id, &array, &out) != SOAP_OK) {
            state.SkipWithError(("sendReport failed: " + FaultText(client->soap)).c_str());
            return;
        }
        soap_destroy(client->soap);
        soap_end(client->soap);
        sent += kBatch;
    }
    state.SetItemsProcessed(static_cast<int64_t>(sent));
}

class COdbc {
public:
    explicit COdbc(const std::string& connectionString) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        Check(SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connectionString.c_str(), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, m_dbc, "connect");
    }
    ~COdbc() {
        if (m_stmt) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    void Exec(const char* sql) {
        SQLHSTMT statement = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &statement);
        const SQLRETURN rc = SQLExecDirect(statement, (SQLCHAR*)sql, SQL_NTS);
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            const std::string why = Diagnostics(SQL_HANDLE_STMT, statement);
            SQLFreeHandle(SQL_HANDLE_STMT, statement);
            throw std::runtime_error(std::string(sql) + ": " + why);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    void Prepare(const char* sql) {
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
        Check(SQLPrepare(m_stmt, (SQLCHAR*)sql, SQL_NTS), SQL_HANDLE_STMT, m_stmt, "prepare");
    }
    void BindInt(SQLUSMALLINT n, SQLINTEGER* value) {
        Check(SQLBindParameter(m_stmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, value, 0, nullptr),
              SQL_HANDLE_STMT, m_stmt, "bind");
    }
    void BindText(SQLUSMALLINT n, std::string& value, SQLLEN* length) {
        Check(SQLBindParameter(m_stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0, value.data(), 0, length),
              SQL_HANDLE_STMT, m_stmt, "bind");
    }
    void Execute() { Check(SQLExecute(m_stmt), SQL_HANDLE_STMT, m_stmt, "insert"); }
    void AutoCommit(bool on) {
        Check(SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0),
              SQL_HANDLE_DBC, m_dbc, "autocommit");
    }
    void Commit() { Check(SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT), SQL_HANDLE_DBC, m_dbc, "commit"); }

private:
    static std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
        SQLCHAR state[6] = {};
        SQLCHAR text[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
        return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
    }
    static void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
        if (!SQL_SUCCEEDED(rc)) throw std::runtime_error(std::string(what) + ": " + Diagnostics(type, handle));
    }
    SQLHENV m_env = nullptr;
    SQLHDBC m_dbc = nullptr;
    SQLHSTMT m_stmt = nullptr;
};

void RawOdbcInsert(benchmark::State& state) {
    char pattern[] = "/tmp/evhost-bench-raw.XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string directory = pattern;
    int sent = 0;
    try {
        COdbc odbc("Driver=SQLite3;Database=" + directory + "/raw.db");
        odbc.Exec("PRAGMA synchronous = FULL");
        odbc.Exec(
            "CREATE TABLE Events (Event_ID INTEGER PRIMARY KEY AUTOINCREMENT, Product_ID INT, Product_Name TEXT, "
            "Event_Attribute INT, Event_Level INT, Event_Type INT, Event_Subtype INT, Issue_Time INT, Msg TEXT, "
            "Msg_Index INT, P1 TEXT, P2 TEXT, P3 TEXT, P4 TEXT, P5 TEXT, Actor_ID INT, Module_Name TEXT, P6 TEXT, "
            "P7 TEXT, P8 TEXT)");
        odbc.Exec("CREATE INDEX Events_Issue_Time ON Events (Issue_Time)");
        odbc.Exec("CREATE INDEX Events_Actor_ID ON Events (Actor_ID)");
        odbc.Prepare(
            "INSERT INTO Events (Product_ID, Product_Name, Event_Attribute, Event_Level, Event_Type, Event_Subtype, "
            "Issue_Time, Msg, Msg_Index, P1, P2, P3, P4, P5, Actor_ID, Module_Name, P6, P7, P8) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The parameters by column: product, attribute, level, type, subtype,
        // time, message index, source; and the eleven texts.
        const int intColumns[] = {1, 3, 4, 5, 6, 7, 9, 15};
        const int textColumns[] = {2, 8, 10, 11, 12, 13, 14, 16, 17, 18, 19};
        SQLINTEGER ints[8] = {};
        std::vector<std::string> texts(11, std::string(256, '\0'));
        std::vector<SQLLEN> textLengths(11, 0);
        for (int i = 0; i < 8; ++i) odbc.BindInt(static_cast<SQLUSMALLINT>(intColumns[i]), &ints[i]);
        for (int i = 0; i < 11; ++i)
            odbc.BindText(static_cast<SQLUSMALLINT>(textColumns[i]), texts[i], &textLengths[i]);
        odbc.AutoCommit(false);
        auto setText = [&](int i, const std::string& value) {
            texts[i].assign(value);
            texts[i].resize(256, '\0');
            textLengths[i] = static_cast<SQLLEN>(value.size());
        };
        for (auto _ : state) {
            state.PauseTiming();
            const std::vector<RepEntEvent> events = MakeBatch(sent);
            state.ResumeTiming();
            for (const RepEntEvent& event : events) {
                ints[0] = static_cast<SQLINTEGER>(event.product_id);
                ints[1] = event.event_attribute;
                ints[2] = event.event_level;
                ints[3] = static_cast<SQLINTEGER>(event.event_type);
                ints[4] = static_cast<SQLINTEGER>(event.event_subtype);
                ints[5] = event.issue_time;
                ints[6] = static_cast<SQLINTEGER>(event.msg_index);
                ints[7] = 1;
                setText(0, event.product_name);
                setText(1, event.msg);
                setText(2, event.p1);
                setText(3, event.p2);
                for (int i = 4; i < 7; ++i) setText(i, "");
                setText(7, event.actor_name);
                for (int i = 8; i < 11; ++i) setText(i, "");
                odbc.Execute();
            }
            odbc.Commit();
            sent += kBatch;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// Rows of kSenders batches per transaction through the C API, prepared
// once, bound per row.
void RawSqliteInsert(benchmark::State& state) {
    char pattern[] = "/tmp/evhost-bench-raw.XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string directory = pattern;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    int sent = 0;
    auto exec = [&](const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string why = std::string(sql) + ": " + (error ? error : "failed");
            sqlite3_free(error);
            throw std::runtime_error(why);
        }
    };
    try {
        if (sqlite3_open((directory + "/raw.db").c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
        exec("PRAGMA synchronous = FULL");
        exec("CREATE TABLE Events (Event_ID INTEGER PRIMARY KEY AUTOINCREMENT, Product_ID INT, Product_Name TEXT, "
             "Event_Attribute INT, Event_Level INT, Event_Type INT, Event_Subtype INT, Issue_Time INT, Msg TEXT, "
             "Msg_Index INT, P1 TEXT, P2 TEXT, P3 TEXT, P4 TEXT, P5 TEXT, Actor_ID INT, Module_Name TEXT, P6 TEXT, "
             "P7 TEXT, P8 TEXT)");
        exec("CREATE INDEX Events_Issue_Time ON Events (Issue_Time)");
        exec("CREATE INDEX Events_Actor_ID ON Events (Actor_ID)");
        if (sqlite3_prepare_v2(db,
                               "INSERT INTO Events (Product_ID, Product_Name, Event_Attribute, Event_Level, "
                               "Event_Type, Event_Subtype, Issue_Time, Msg, Msg_Index, P1, P2, P3, P4, P5, Actor_ID, "
                               "Module_Name, P6, P7, P8) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?)",
                               -1, &insert, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db));
        auto text = [&](int column, const std::string& value) {
            sqlite3_bind_text(insert, column, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        };
        for (auto _ : state) {
            state.PauseTiming();
            std::vector<RepEntEvent> events;
            for (int batch = 0; batch < kSenders; ++batch) {
                std::vector<RepEntEvent> more = MakeBatch(sent + batch * kBatch);
                events.insert(events.end(), more.begin(), more.end());
            }
            state.ResumeTiming();
            exec("BEGIN");
            for (const RepEntEvent& event : events) {
                sqlite3_bind_int(insert, 1, static_cast<int>(event.product_id));
                text(2, event.product_name);
                sqlite3_bind_int(insert, 3, event.event_attribute);
                sqlite3_bind_int(insert, 4, event.event_level);
                sqlite3_bind_int(insert, 5, static_cast<int>(event.event_type));
                sqlite3_bind_int(insert, 6, static_cast<int>(event.event_subtype));
                sqlite3_bind_int(insert, 7, event.issue_time);
                text(8, event.msg);
                sqlite3_bind_int(insert, 9, static_cast<int>(event.msg_index));
                text(10, event.p1);
                text(11, event.p2);
                for (int column = 12; column <= 14; ++column) text(column, "");
                sqlite3_bind_int(insert, 15, 1);
                text(16, event.actor_name);
                for (int column = 17; column <= 19; ++column) text(column, "");
                if (sqlite3_step(insert) != SQLITE_DONE)
                    throw std::runtime_error(std::string("insert: ") + sqlite3_errmsg(db));
                sqlite3_reset(insert);
            }
            exec("COMMIT");
            sent += kSenders * kBatch;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<int64_t>(sent));
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// The console report, keeping each run's event rate for the summary.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    RateKeeper() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (!run.error_occurred && rate != run.counters.end()) m_rates[run.benchmark_name()] = rate->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The rate of the first run whose name begins with prefix, or 0.
    double Rate(const std::string& prefix) const {
        for (const auto& [name, rate] : m_rates)
            if (name.compare(0, prefix.size(), prefix) == 0) return rate;
        return 0;
    }

private:
    std::map<std::string, double> m_rates;
};

}  // namespace

BENCHMARK(EvhostSendReport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EvhostSendReport)->Threads(kSenders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawOdbcInsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        g_evhost = std::make_unique<CEvhostTestProcess>();
        g_evhost->Set(L"general", L"log_level", L"warning");
        g_evhost->Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "evhost cannot be started: %s\n", e.what());
        return 1;
    }
    RateKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.Rate("EvhostSendReport/real_time");
    const double many = reporter.Rate("EvhostSendReport/real_time/threads:64");
    const double odbc = reporter.Rate("RawOdbcInsert");
    const double raw = reporter.Rate("RawSqliteInsert");
    if (one > 0 && odbc > 0)
        std::printf("1 sender: %.0f events/s, %.2fx raw ODBC (100 rows per transaction)\n", one, one / odbc);
    if (many > 0 && raw > 0)
        std::printf("64 senders: %.0f events/s, %.2fx the SQLite C API (6,400 rows per transaction)\n", many,
                    many / raw);
    benchmark::Shutdown();
    g_evhost.reset();
    return 0;
}
