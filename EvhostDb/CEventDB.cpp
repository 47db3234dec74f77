/*
 * Stores event sources, their keep-alive times and their events through ODBC, behind one counted
 * instance for the whole process. Acquire connects and Release destroys the instance with its last
 * reference. The operations hand their work as a lambda to Run, which takes the lock, connects if
 * necessary, commits on success and rolls back on an exception. Selections go through EventFilter:
 * terms are added first, Where gives the clause for Prepare, and Bind then supplies the values.
 * Column lists, binding functions and reading functions match by position alone, so a column
 * change must be made in all of them together.
 */
#include "EvhostDb/CEventDB.h"

#include "EvhostDb/CEventDbSchema.h"
#include "EvhostDb/COdbcException.h"
#include "EvhostDb/COdbcStatement.h"
#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringUtils.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

namespace {

// The process's one instance and its references.
std::mutex g_instanceMutex;
// Read and changed under g_instanceMutex; whenever that mutex is free, the pointer is null exactly
// when g_references is 0.
CEventDB* g_instance = nullptr;
int g_references = 0;

// Lists longer than this go through a temporary table instead of one
// parameter per value, so that no list meets the drivers' parameter limits.
constexpr size_t kInlineListLimit = 500;

// Numbers are 32-bit on the wire and INT in the database: unsigned values are
// stored by their bits.
int32_t ToDb(uint32_t value) { return static_cast<int32_t>(value); }
// Inverse of ToDb: 4294967295 is stored as -1 and comes back as 4294967295. A NULL column reads as
// 0, so the two cannot be told apart afterwards.
uint32_t FromDb(const std::optional<int32_t>& value) { return static_cast<uint32_t>(value.value_or(0)); }

// Narrows a 64-bit row count for the interface: -1, which ODBC uses for an unknown row count,
// becomes 0, and 5000000000 becomes 4294967295 instead of wrapping to a small number.
uint32_t ClampCount(int64_t count) {
    if (count < 0) return 0;
    if (count > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(count);
}

// Ids 1, 2 and 3 give "1,2,3", and no ids give an empty text, which ParseProductIds turns back
// into an empty list.
std::wstring FormatProductIds(const std::vector<uint32_t>& ids) {
    std::wstring text;
    for (uint32_t id : ids) {
        if (!text.empty()) text += L',';
        text += Num2Str(id);
    }
    return text;
}

// Passes more separators than FormatProductIds writes, and drops blank tokens, so that they do not
// turn up as product 0.
std::vector<uint32_t> ParseProductIds(const std::wstring& text) {
    std::vector<uint32_t> ids;
    std::vector<std::wstring> tokens;
    Tokenize(text, tokens, L", ;", true);
    for (const std::wstring& token : tokens) {
        std::wstring trimmed = get_trim(token);
        if (trimmed.empty()) continue;
        // Goes through a 64-bit number because ids above 2147483647 do not fit a signed 32-bit
        // one.
        ids.push_back(static_cast<uint32_t>(Str2Num64(trimmed)));
    }
    return ids;
}

// Whether an ODBC connection string names a key ("Key=value;..."; a value in
// braces may hold semicolons).
bool ConnectionStringHasKey(const std::wstring& text, const std::wstring& key) {
    // Walks the text entry by entry, with position at the start of a key. In
    // "Database={a;Timeout=1};Timeout=5" the braced part is skipped as a whole, so the Timeout
    // found is the last one and not the text inside the path.
    size_t position = 0;
    while (position < text.size()) {
        size_t equals = text.find(L'=', position);
        if (equals == std::wstring::npos) return false;
        std::wstring name = get_trim(text.substr(position, equals - position));
        if (EqualsNoCase(name, key)) return true;
        size_t next = equals + 1;
        while (next < text.size() && text[next] == L' ') ++next;
        if (next < text.size() && text[next] == L'{') {
            size_t close = text.find(L'}', next);
            // A brace that is not closed takes the rest of the text as its value, so no further
            // key is found.
            next = close == std::wstring::npos ? text.size() : close + 1;
        }
        size_t semicolon = text.find(L';', next);
        if (semicolon == std::wstring::npos) return false;
        position = semicolon + 1;
    }
    return false;
}

// The WHERE clause of a selection of events, with its values in the order of
// their placeholders. Column names are the program's own; values only ever
// go to placeholders.
class EventFilter {
public:
    // Keeps a reference, so the connection must outlive the filter. It is needed for the dialect
    // and for the temporary table of long lists.
    explicit EventFilter(COdbcConnection& connection) : m_connection(connection) {}

    // Restricts a column to the given values. 500 values become 500 placeholders, while 501 go to
    // the temporary table and leave one placeholder, the number of the list.
    void AddIn(const std::string& column, const std::vector<uint32_t>& values) {
        if (values.empty()) {
            // "IN ()" is not standard SQL, and leaving the term out would select every row. A
            // condition that is always false selects none and needs no placeholder.
            m_terms.push_back("1 = 0");
            return;
        }
        if (values.size() <= kInlineListLimit) {
            std::string term = column + " IN (";
            for (size_t i = 0; i < values.size(); ++i) {
                term += i ? ", ?" : "?";
                // The three vectors grow together, with a filler in the one that does not apply,
                // so that one index describes one placeholder.
                m_numbers.push_back(ToDb(values[i]));
                m_isText.push_back(false);
                m_texts.emplace_back();
            }
            m_terms.push_back(term + ")");
            return;
        }
        int32_t list = FillIdList(values);
        m_terms.push_back(column + " IN (SELECT Id FROM EvhostDb_Ids WHERE List_No = ?)");
        AddNumber(list);
    }

    // Both ends are included. A single -1 is an ordinary bound here: from 100 to -1 matches
    // nothing.
    void AddRange(const std::string& column, int32_t from, int32_t to) {
        m_terms.push_back(column + " >= ? AND " + column + " <= ?");
        AddNumber(from);
        AddNumber(to);
    }

    void AddContains(const std::string& column, const std::wstring& text) {
        // Uses position functions rather than LIKE, so that % and _ in the text stand for
        // themselves and the case counts on SQLite too. The argument order differs: the first two
        // take the column first, POSITION takes the searched text first.
        switch (m_connection.Dialect()) {
        case EDbDialect::SQLite: m_terms.push_back("instr(" + column + ", ?) > 0"); break;
        case EDbDialect::PostgreSQL: m_terms.push_back("strpos(" + column + ", ?) > 0"); break;
        case EDbDialect::Other: m_terms.push_back("POSITION(? IN " + column + ") > 0"); break;
        }
        m_numbers.push_back(0);
        m_isText.push_back(true);
        m_texts.push_back(text);
    }

    // The prefix is the table alias with its dot, such as "e.". The joined queries need it because
    // Actor_ID exists in both Events and Actors.
    void AddQuery(const CDbEventQuery& query, const std::string& prefix) {
        // An empty actorIds list is passed on and matches nothing. The other lists are tested for
        // emptiness first, since for them empty means no restriction.
        if (query.actorIds) AddIn(prefix + "Actor_ID", *query.actorIds);
        if (!query.productIds.empty()) AddIn(prefix + "Product_ID", query.productIds);
        if (!query.levels.empty()) AddIn(prefix + "Event_Level", query.levels);
        if (!query.types.empty()) AddIn(prefix + "Event_Type", query.types);
        if (!query.subtypes.empty()) AddIn(prefix + "Event_Subtype", query.subtypes);
        if (!(query.startTime == -1 && query.endTime == -1))
            AddRange(prefix + "Issue_Time", query.startTime, query.endTime);
        if (query.msgContains) AddContains(prefix + "Msg", *query.msgContains);
    }

    // Joins the terms with AND, for example " WHERE e.Event_Level IN (?) AND instr(e.Msg, ?) > 0".
    // Without terms the text is empty and the statement covers the whole table. No term holds an
    // OR, so none needs brackets; a new one that does must bring its own.
    std::string Where() const {
        std::string clause;
        for (const std::string& term : m_terms) clause += (clause.empty() ? " WHERE " : " AND ") + term;
        return clause;
    }

    // Binds in the order in which the terms were added, which is also the order of the
    // placeholders in Where. Nothing may be added between the two calls, and the clause's
    // placeholders must be the first ones in the statement.
    void Bind(COdbcStatement& statement) const {
        for (size_t i = 0; i < m_isText.size(); ++i) {
            if (m_isText[i])
                statement.BindText(m_texts[i]);
            else
                statement.BindInt(m_numbers[i]);
        }
    }

private:
    void AddNumber(int32_t value) {
        m_numbers.push_back(value);
        m_isText.push_back(false);
        m_texts.emplace_back();
    }

    // Stores one long list under its own number, so that several long lists of the same filter can
    // share the table. It executes statements at once, while the filter is still being built and
    // before the selecting statement is prepared.
    int32_t FillIdList(const std::vector<uint32_t>& values) {
        // The temporary table lives as long as the connection, so the first list of a filter
        // clears what an earlier filter left. For the same reason two filters with long lists must
        // not be in use at the same time. A rollback may remove the table again, which is why its
        // creation is not remembered but repeated with IF NOT EXISTS.
        if (m_lists == 0) {
            m_connection.Execute("CREATE TEMP TABLE IF NOT EXISTS EvhostDb_Ids (List_No INT, Id INT)");
            m_connection.Execute("DELETE FROM EvhostDb_Ids");
        }
        int32_t list = ++m_lists;
        COdbcStatement insert(m_connection);
        insert.Prepare("INSERT INTO EvhostDb_Ids (List_No, Id) VALUES (?, ?)");
        for (uint32_t value : values) {
            insert.ClearParams();
            insert.BindInt(list);
            insert.BindInt(ToDb(value));
            insert.Execute();
        }
        return list;
    }

    COdbcConnection& m_connection;
    std::vector<std::string> m_terms;
    // One entry per placeholder, in parallel with m_numbers and m_texts; it decides which of the
    // two holds the value.
    std::vector<bool> m_isText;
    std::vector<int32_t> m_numbers;
    std::vector<std::wstring> m_texts;
    // Number of the last list stored by this filter; 0 means that the temporary table has not been
    // prepared for it yet.
    int32_t m_lists = 0;
};

// Deletes the rows of a table whose column holds one of the ids (table and
// column are this file's constants); the number of rows deleted.
int64_t DeleteIn(COdbcConnection& connection, const std::string& table, const std::string& column,
                 const std::vector<uint32_t>& ids) {
    // Runs inside the caller's transaction and does not commit, which lets UnregisterActors
    // combine two deletions. With an empty list the filter's false condition deletes nothing.
    EventFilter filter(connection);
    filter.AddIn(column, ids);
    COdbcStatement remove(connection);
    remove.Prepare("DELETE FROM " + table + filter.Where());
    filter.Bind(remove);
    remove.Execute();
    return remove.RowCount();
}

// The order is the one ReadActor expects, starting at its first column.
const char* const kActorColumns =
    "Actor_ID, Actor_Type, Actor_Name, Actor_Version, Display_Name, Unique_Name, Installed_Products, "
    "Computer_Name, IP_Address, IP_Port, OS_Type, OS_Name, Connect_Time";

// Columns 1 to 20 belong to the event and 21 to 33 to its source, as ReadEventInfo reads them. The
// LEFT JOIN keeps events whose source is no longer registered; an inner join would hide them.
const char* const kEventSelect =
    "SELECT e.Event_ID, e.Actor_ID, e.Product_ID, e.Product_Name, e.Module_Name, e.Event_Attribute, "
    "e.Event_Level, e.Event_Type, e.Event_Subtype, e.Issue_Time, e.Msg, e.Msg_Index, "
    "e.P1, e.P2, e.P3, e.P4, e.P5, e.P6, e.P7, e.P8, "
    "a.Actor_ID, a.Actor_Type, a.Actor_Name, a.Actor_Version, a.Display_Name, a.Unique_Name, "
    "a.Installed_Products, a.Computer_Name, a.IP_Address, a.IP_Port, a.OS_Type, a.OS_Name, a.Connect_Time "
    "FROM Events e LEFT JOIN Actors a ON a.Actor_ID = e.Actor_ID";

// Reads the 13 actor columns from column first on; false (and only the
// first column read) when the row has no actor.
bool ReadActor(COdbcStatement& statement, int first, CDbActor& actor) {
    std::optional<int32_t> id = statement.GetInt(first);
    // Actor_ID is NULL here when the LEFT JOIN found no source.
    if (!id) return false;
    actor.id = FromDb(id);
    actor.type = FromDb(statement.GetInt(first + 1));
    actor.name = statement.GetText(first + 2).value_or(L"");
    actor.version = statement.GetText(first + 3).value_or(L"");
    actor.displayName = statement.GetText(first + 4).value_or(L"");
    actor.guid = statement.GetText(first + 5).value_or(L"");
    actor.productIds = ParseProductIds(statement.GetText(first + 6).value_or(L""));
    actor.host = statement.GetText(first + 7).value_or(L"");
    actor.ip = statement.GetText(first + 8).value_or(L"");
    actor.port = FromDb(statement.GetInt(first + 9));
    actor.osId = FromDb(statement.GetInt(first + 10));
    actor.osName = statement.GetText(first + 11).value_or(L"");
    actor.connectTime = FromDb(statement.GetInt(first + 12));
    return true;
}

CDbEventInfo ReadEventInfo(COdbcStatement& statement) {
    CDbEventInfo info;
    CDbEvent& event = info.event;
    event.eventId = FromDb(statement.GetInt(1));
    event.actorId = FromDb(statement.GetInt(2));
    event.productId = FromDb(statement.GetInt(3));
    event.productName = statement.GetText(4).value_or(L"");
    event.moduleName = statement.GetText(5).value_or(L"");
    event.attribute = FromDb(statement.GetInt(6));
    event.level = FromDb(statement.GetInt(7));
    event.type = FromDb(statement.GetInt(8));
    event.subtype = FromDb(statement.GetInt(9));
    event.issueTime = statement.GetInt(10).value_or(0);
    event.msg = statement.GetText(11).value_or(L"");
    event.msgIndex = FromDb(statement.GetInt(12));
    // P1 is column 13 and P8 is column 20, directly before the source's first column.
    for (int i = 0; i < 8; ++i) event.params[i] = statement.GetText(13 + i).value_or(L"");
    if (!ReadActor(statement, 21, info.actor)) {
        info.actor = CDbActor();
        info.actor.id = event.actorId;
    }
    return info;
}

// Binds the 12 values other than the id. RegisterActor's UPDATE and INSERT both name these columns
// in this order and put Actor_ID last, so one function serves both.
void BindActorFields(COdbcStatement& statement, const CDbActor& actor) {
    statement.BindInt(ToDb(actor.type));
    statement.BindText(actor.name);
    statement.BindText(actor.version);
    statement.BindText(actor.displayName);
    statement.BindText(actor.guid);
    statement.BindText(FormatProductIds(actor.productIds));
    statement.BindText(actor.host);
    statement.BindText(actor.ip);
    statement.BindInt(ToDb(actor.port));
    statement.BindInt(ToDb(actor.osId));
    statement.BindText(actor.osName);
    statement.BindInt(ToDb(actor.connectTime));
}

// Maps a column code to a fixed SQL text, so the caller's number itself does not enter the
// statement. Codes cannot be combined: 3, meaning 1 and 2 together, gives null like any unknown
// code.
const char* CountExpression(uint32_t column) {
    switch (column) {
    case kCountByP1: return "e.P1";
    case kCountByP2: return "e.P2";
    case kCountByP3: return "e.P3";
    case kCountByP4: return "e.P4";
    case kCountByP5: return "e.P5";
    case kCountByActorDisplayName: return "a.Display_Name";
    default: return nullptr;
    }
}

// The event columns that an insert writes, and how many rows one INSERT
// statement carries.
constexpr const char* kEventInsertColumnList =
    "Actor_ID, Product_ID, Product_Name, Module_Name, Event_Attribute, Event_Level, Event_Type, Event_Subtype, "
    "Issue_Time, Msg, Msg_Index, P1, P2, P3, P4, P5, P6, P7, P8";
// Must equal the number of names in the list above and of values in BindEventRow: 11 fields and 8
// parameters. Event_ID is left out because the database assigns it.
constexpr size_t kEventInsertColumns = 19;
// 50 rows of 19 values make 950 parameters, below the limit of 999 that older SQLite builds have
// by default.
constexpr size_t kEventRowsPerInsert = 50;

// Builds one INSERT with a group of 19 placeholders per row; rows must be at least 1, as the first
// group is written in any case.
std::string EventInsertText(size_t rows) {
    std::string row = "(?";
    for (size_t column = 1; column < kEventInsertColumns; ++column) row += ", ?";
    row += ")";
    std::string sql = std::string("INSERT INTO Events (") + kEventInsertColumnList + ") VALUES " + row;
    for (size_t i = 1; i < rows; ++i) sql += ", " + row;
    return sql;
}

// The event's values as the parameters from number first on: bound anew,
// or given to parameters bound before.
void BindEventRow(COdbcStatement& insert, size_t first, const CDbEvent& event, bool bound) {
    // Matters to SetInt and SetText, which address a parameter by number. BindInt and BindText get
    // no number, so for them the order of the calls below decides the place.
    size_t number = first;
    auto number32 = [&](int32_t value) {
        if (bound)
            insert.SetInt(number, value);
        else
            insert.BindInt(value);
        ++number;
    };
    auto text = [&](const std::wstring& value) {
        if (bound)
            insert.SetText(number, value);
        else
            insert.BindText(value);
        ++number;
    };
    number32(ToDb(event.actorId));
    number32(ToDb(event.productId));
    text(event.productName);
    text(event.moduleName);
    number32(ToDb(event.attribute));
    number32(ToDb(event.level));
    number32(ToDb(event.type));
    number32(ToDb(event.subtype));
    number32(event.issueTime);
    text(event.msg);
    number32(ToDb(event.msgIndex));
    for (const std::wstring& param : event.params) text(param);
}

}  // namespace

// ---- The instance ----

IEventDB* CEventDB::Acquire(const std::wstring& connectionString) {
    // Held while connecting as well, so that a second caller waits for the outcome instead of
    // making another instance.
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (g_instance) {
        // The comparison is exact: a different spelling of the same settings is refused too, and
        // the count stays as it was.
        if (g_instance->m_connectionString != connectionString)
            throw Exception(L"The event database of this process is already open on another connection string",
                            kEvhostDbErrorInstance);
        ++g_references;
        return g_instance;
    }
    CEventDB* db = new CEventDB(connectionString);
    try {
        // This lock ends with the try block, before the handler deletes the object that owns it.
        CriticalSectionLock dbLock(db->m_lock);
        db->EnsureConnected();
    } catch (...) {
        delete db;
        throw;
    }
    // Published after connecting has succeeded; a failed first call leaves no instance, and the
    // next call starts afresh.
    g_instance = db;
    g_references = 1;
    return g_instance;
}

void CEventDB::Release() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (this != g_instance || g_references <= 0) {
        KVLOG(KvLogWarning, L"IEventDB::Release called more often than New");
        return;
    }
    if (--g_references == 0) {
        g_instance = nullptr;
        // The mutex held here is a global, not a member, so it can still be unlocked after the
        // object is gone. Nothing may touch a member after this line.
        delete this;
    }
}

CEventDB::CEventDB(std::wstring connectionString) : m_connectionString(std::move(connectionString)) {}

CEventDB::~CEventDB() {
    // g_instanceMutex is already held here, by Release or Acquire, and m_lock is taken inside it.
    // Run takes m_lock alone, so the two orders cannot block each other.
    CriticalSectionLock lock(m_lock);
    m_connection.Disconnect();
}

// Must be called with m_lock held. It returns at once for a working connection; otherwise it
// closes what is left and sets up a new one completely or throws.
void CEventDB::EnsureConnected() {
    if (m_connection.IsConnected() && !m_connection.IsBroken()) return;
    // Read before Disconnect; it decides no more than the wording of the log line.
    bool reconnect = m_connection.IsConnected();
    m_connection.Disconnect();
    try {
        m_connection.Connect(m_connectionString);
        // These settings belong to the connection and not to the database file, so they are made
        // again after each connect. They run outside a transaction because SQLite does not change
        // synchronous within one.
        if (m_connection.Dialect() == EDbDialect::SQLite) {
            // A commit is to survive a power loss too, and a writer waits a
            // while for another one instead of failing at once (or waiting
            // without end); a connection string may choose otherwise.
            if (!ConnectionStringHasKey(m_connectionString, L"SyncPragma"))
                m_connection.ExecuteOutsideTransaction("PRAGMA synchronous = FULL");
            if (!ConnectionStringHasKey(m_connectionString, L"Timeout"))
                m_connection.ExecuteOutsideTransaction("PRAGMA busy_timeout = 30000");
        }
        CEventDbSchema::Ensure(m_connection);
    } catch (...) {
        // A connection whose schema was not accepted must not stay open, or the next call would
        // take it for usable and skip the check.
        m_connection.Disconnect();
        throw;
    }
    KVLOG(KvLogInfo, (reconnect ? L"Connected again to the event database (" : L"Connected to the event database (")
                         << m_connection.DbmsName() << L")");
}

template <class Work>
auto CEventDB::Run(Work&& work) -> decltype(work()) {
    // Held until the commit or rollback is done, so the transactions of different threads cannot
    // mix on the one connection.
    CriticalSectionLock lock(m_lock);
    EnsureConnected();
    try {
        // A void result cannot be kept in a variable, hence the two branches. In the other one the
        // result is complete before the commit and is returned after it.
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            m_connection.Commit();
        } else {
            auto result = work();
            m_connection.Commit();
            return result;
        }
    } catch (...) {
        // Reached when the work fails and also when the commit does. The work is not repeated: the
        // caller gets the original exception, and a lost connection is replaced at the start of
        // the next operation.
        m_connection.RollbackQuietly();
        if (m_connection.IsBroken()) {
            KVLOG(KvLogWarning, L"The connection to the event database was lost; the next call connects again");
            m_connection.Disconnect();
        }
        throw;
    }
}

// ---- Sources ----

void CEventDB::RegisterActor(const CDbActor& actor) {
    Run([&] {
        COdbcStatement update(m_connection);
        update.Prepare("UPDATE Actors SET Actor_Type = ?, Actor_Name = ?, Actor_Version = ?, Display_Name = ?, "
                       "Unique_Name = ?, Installed_Products = ?, Computer_Name = ?, IP_Address = ?, IP_Port = ?, "
                       "OS_Type = ?, OS_Name = ?, Connect_Time = ? WHERE Actor_ID = ?");
        BindActorFields(update, actor);
        update.BindInt(ToDb(actor.id));
        update.Execute();
        // SQLite and PostgreSQL count the matched rows even if no value changed, so 0 means that
        // the source is new. This return leaves just the lambda; Run still commits the update.
        if (update.RowCount() > 0) return;
        COdbcStatement insert(m_connection);
        insert.Prepare(
            "INSERT INTO Actors (Actor_Type, Actor_Name, Actor_Version, Display_Name, Unique_Name, "
            "Installed_Products, Computer_Name, IP_Address, IP_Port, OS_Type, OS_Name, Connect_Time, Actor_ID) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        BindActorFields(insert, actor);
        insert.BindInt(ToDb(actor.id));
        insert.Execute();
    });
}

uint32_t CEventDB::UnregisterActors(const std::vector<uint32_t>& actorIds) {
    // Nothing to do, so neither the lock nor a connection is needed; the other operations on lists
    // do the same.
    if (actorIds.empty()) return 0;
    return Run([&] {
        // Both deletions share one transaction. The count returned is that of Actors, and the
        // events of these sources stay.
        DeleteIn(m_connection, "Alive_Msgs", "Actor_ID", actorIds);
        return ClampCount(DeleteIn(m_connection, "Actors", "Actor_ID", actorIds));
    });
}

std::vector<CDbActor> CEventDB::GetActors(const std::vector<uint32_t>& actorIds) {
    if (actorIds.empty()) return {};
    return Run([&] {
        EventFilter filter(m_connection);
        filter.AddIn("Actor_ID", actorIds);
        COdbcStatement select(m_connection);
        select.Prepare(std::string("SELECT ") + kActorColumns + " FROM Actors" + filter.Where());
        filter.Bind(select);
        select.Execute();
        // Collected by id because the SELECT sets no order. The answer follows the request: for 7,
        // 3, 7 with both registered it is 7, 3, and unknown ids are left out.
        std::map<uint32_t, CDbActor> found;
        while (select.Fetch()) {
            CDbActor actor;
            if (ReadActor(select, 1, actor)) found[actor.id] = actor;
        }
        std::vector<CDbActor> actors;
        std::set<uint32_t> answered;
        for (uint32_t id : actorIds) {
            auto it = found.find(id);
            if (it != found.end() && answered.insert(id).second) actors.push_back(it->second);
        }
        return actors;
    });
}

void CEventDB::KeepAlive(uint32_t actorId, int32_t time) {
    Run([&] {
        COdbcStatement update(m_connection);
        update.Prepare("UPDATE Alive_Msgs SET Alive_Time = ? WHERE Actor_ID = ?");
        update.BindInt(time);
        update.BindInt(ToDb(actorId));
        update.Execute();
        // As in RegisterActor, no matched row means that this is the source's first keep-alive.
        if (update.RowCount() > 0) return;
        COdbcStatement insert(m_connection);
        insert.Prepare("INSERT INTO Alive_Msgs (Actor_ID, Alive_Time) VALUES (?, ?)");
        insert.BindInt(ToDb(actorId));
        insert.BindInt(time);
        insert.Execute();
    });
}

bool CEventDB::GetAliveTime(uint32_t actorId, int32_t& time) {
    std::optional<int32_t> stored = Run([&] {
        COdbcStatement select(m_connection);
        // MAX without grouping always answers one row, with NULL when the source has none; that
        // NULL becomes the empty value which makes the function return false and leave time
        // unchanged.
        select.Prepare("SELECT MAX(Alive_Time) FROM Alive_Msgs WHERE Actor_ID = ?");
        select.BindInt(ToDb(actorId));
        select.Execute();
        std::optional<int32_t> value;
        if (select.Fetch()) value = select.GetInt(1);
        return value;
    });
    if (!stored) return false;
    time = *stored;
    return true;
}

// ---- Events ----

void CEventDB::WriteEvents(const std::vector<CDbEvent>& events) {
    if (events.empty()) return;
    Run([&] {
        // Several rows per INSERT: a driver may prepare the statement anew
        // for every run, and that work is then shared by the rows. Each
        // statement is bound once, then given the next rows' values.
        COdbcStatement full(m_connection);
        // Holds the last, shorter group, so it is prepared and run at most once.
        COdbcStatement rest(m_connection);
        bool fullBound = false;
        // 120 events make three statements: rows 0 to 49 and 50 to 99 through full, the remaining
        // 20 through rest. All share one transaction, so a failure in the third also undoes the
        // first two.
        for (size_t first = 0; first < events.size(); first += kEventRowsPerInsert) {
            const size_t rows = std::min(kEventRowsPerInsert, events.size() - first);
            const bool isFull = rows == kEventRowsPerInsert;
            COdbcStatement& insert = isFull ? full : rest;
            const bool bound = isFull && fullBound;
            if (!bound) insert.Prepare(EventInsertText(rows));
            // The second row of a statement starts at parameter 20, that is 1 * 19 + 1.
            for (size_t row = 0; row < rows; ++row)
                BindEventRow(insert, row * kEventInsertColumns + 1, events[first + row], bound);
            // Set after the whole group is bound; from the next full group on, new values go into
            // the existing parameters without another Prepare.
            if (isFull) fullBound = true;
            insert.Execute();
        }
    });
}

std::vector<CDbEventInfo> CEventDB::QueryEvents(const CDbEventQuery& query) {
    if (query.actorIds && query.actorIds->empty()) return {};
    return Run([&] {
        EventFilter filter(m_connection);
        filter.AddQuery(query, "e.");
        COdbcStatement select(m_connection);
        // Newest first; events of the same second are ordered by their number, the higher one
        // first, which keeps the order definite.
        select.Prepare(std::string(kEventSelect) + filter.Where() + " ORDER BY e.Issue_Time DESC, e.Event_ID DESC");
        filter.Bind(select);
        select.Execute();
        std::vector<CDbEventInfo> events;
        while (select.Fetch()) events.push_back(ReadEventInfo(select));
        return events;
    });
}

std::vector<CDbItemCount> CEventDB::CountEvents(const CDbEventQuery& query, uint32_t column) {
    // Checked before anything else, so an unknown code is reported even when the selection is
    // empty.
    const char* expression = CountExpression(column);
    if (!expression)
        throw Exception(L"Unknown column code " + Num2Str(column) +
                            L" for counting events (known: 1, 2, 4, 8, 16 for P1 to P5, 32 for the source's "
                            L"display name)",
                        kEvhostDbErrorArgument);
    if (query.actorIds && query.actorIds->empty()) return {};
    return Run([&] {
        EventFilter filter(m_connection);
        filter.AddQuery(query, "e.");
        // Puts NULL and empty text into one group, including events whose source is not registered
        // when counting by display name. The same expression is selected and grouped by, and it
        // holds no placeholder, so the filter's values remain the first to bind.
        const std::string item = std::string("COALESCE(") + expression + ", '')";
        COdbcStatement select(m_connection);
        // The ORDER BY numbers are result columns: the largest count first, equal counts by item.
        select.Prepare("SELECT " + item + ", COUNT(*) FROM Events e LEFT JOIN Actors a ON a.Actor_ID = e.Actor_ID" +
                       filter.Where() + " GROUP BY " + item + " ORDER BY 2 DESC, 1");
        filter.Bind(select);
        select.Execute();
        std::vector<CDbItemCount> counts;
        while (select.Fetch()) {
            CDbItemCount count;
            count.item = select.GetText(1).value_or(L"");
            count.count = ClampCount(select.GetInt64(2).value_or(0));
            counts.push_back(std::move(count));
        }
        return counts;
    });
}

uint32_t CEventDB::DeleteEvents(const std::vector<uint32_t>& eventIds) {
    if (eventIds.empty()) return 0;
    return Run([&] { return ClampCount(DeleteIn(m_connection, "Events", "Event_ID", eventIds)); });
}

uint32_t CEventDB::DeleteAllEvents() {
    return Run([&] {
        COdbcStatement remove(m_connection);
        remove.ExecDirect("DELETE FROM Events");
        return ClampCount(remove.RowCount());
    });
}

uint32_t CEventDB::DeleteProductEvents(uint32_t actorId, uint32_t productId) {
    return Run([&] {
        COdbcStatement remove(m_connection);
        remove.Prepare("DELETE FROM Events WHERE Actor_ID = ? AND Product_ID = ?");
        remove.BindInt(ToDb(actorId));
        remove.BindInt(ToDb(productId));
        remove.Execute();
        return ClampCount(remove.RowCount());
    });
}

uint32_t CEventDB::DeleteEventsIssuedBefore(int32_t time) {
    return Run([&] {
        COdbcStatement remove(m_connection);
        // The comparison is strict: an event issued exactly at the given time stays.
        remove.Prepare("DELETE FROM Events WHERE Issue_Time < ?");
        remove.BindInt(time);
        remove.Execute();
        return ClampCount(remove.RowCount());
    });
}
