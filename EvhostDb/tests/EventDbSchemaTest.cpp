// Creating schema 2.1 on an empty database and refusing databases of other
// versions, on SQLite and PostgreSQL.

#include "EventDbTestSupport.h"

#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/StringConv.h"

using EvhostDbSchemaTest = EvhostDbBackendTest;

TEST_P(EvhostDbSchemaTest, CreatesSchemaOnceOnAnEmptyDatabase) {
    // This one row also serves the column check below. COUNT(column) skips NULL, so five columns
    // over one row add up to 5 only if each exists and holds a value, even the parameters that
    // were left empty.
    Db().WriteEvents({MakeEvent(1, 2, 0, 1019, 0, 100, L"first", L"a")});
    // Without closing, the next Db() would go on with the open instance and the check for an
    // existing schema would not run a second time.
    CloseDb();
    // Opening again finds the schema and the event, and adds no second version row.
    EXPECT_EQ(Db().QueryEvents({}).size(), 1u);
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM SCHEMA_VERSION"), 1);
    EXPECT_EQ(QueryNumber("SELECT MAJOR_VERSION FROM SCHEMA_VERSION"), 2);
    EXPECT_EQ(QueryNumber("SELECT MINOR_VERSION FROM SCHEMA_VERSION"), 1);
    // The columns the schema names are all there.
    EXPECT_EQ(
        QueryNumber("SELECT COUNT(Module_Name) + COUNT(P6) + COUNT(P7) + COUNT(P8) + COUNT(Actor_ID) FROM Events"), 5);
    // Writing an event creates neither a source nor a keep-alive for its source id.
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Actors"), 0);
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Alive_Msgs"), 0);
}

TEST_P(EvhostDbSchemaTest, EventNumbersAreNotGivenAgainAfterDeletion) {
    Db().WriteEvents({MakeEvent(1, 2, 0, 1, 0, 10, L"m", L"a"), MakeEvent(1, 2, 0, 1, 0, 11, L"m", L"b")});
    std::vector<CDbEventInfo> before = Db().QueryEvents({});
    ASSERT_EQ(before.size(), 2u);
    // Taken before the deletion, as the numbers cannot be read afterwards. If the two events had
    // the numbers 1 and 2, the next one must get at least 3.
    uint32_t highest = std::max(before[0].event.eventId, before[1].event.eventId);
    // Emptying the table is the hard case: a number derived from the largest one present would
    // start again from the beginning. In SQLite that is how a plain INTEGER PRIMARY KEY behaves
    // without AUTOINCREMENT.
    Db().DeleteAllEvents();
    Db().WriteEvents({MakeEvent(1, 2, 0, 1, 0, 12, L"m", L"c")});
    std::vector<CDbEventInfo> after = Db().QueryEvents({});
    ASSERT_EQ(after.size(), 1u);
    // A reader that still holds an old number must not delete the new event with it.
    EXPECT_GT(after[0].event.eventId, highest);
}

namespace {
// One starting state of a database and what opening it must lead to. messagePart is read only when
// opens is false, so it may be null for the databases that open.
struct SchemaCase {
    const char* name;
    // Statements run on the empty database before the library opens it;
    // "@schema" stands for the statements of schema 2.1.
    std::vector<std::string> setup;
    bool opens;
    const wchar_t* messagePart;  // in the failure's text
};
}  // namespace

TEST_P(EvhostDbSchemaTest, OpensOnlyDatabasesOfSchemaTwoOne) {
    // The major version must be 2 and the minor at least 1: 2.4 opens, while 1.0, 2.0 and 3.0 are
    // refused. Foreign tables alone count as an empty database and get the schema. A database with
    // some of the library's tables but no version table, no version row or no Events table is
    // refused and not completed.
    const std::vector<SchemaCase> cases = {
        {"unrelated tables only", {"CREATE TABLE Other_Data (X INT)"}, true, nullptr},
        {"schema 2.1", {"@schema"}, true, nullptr},
        {"schema 2.4", {"@schema", "UPDATE SCHEMA_VERSION SET MINOR_VERSION = 4"}, true, nullptr},
        {"schema 1.0",
         {"CREATE TABLE Entities (Entity_ID INT)", "CREATE TABLE Events (Entity_ID INT, Actor_Name TEXT)",
          "CREATE TABLE Alive_Msgs (Entity_ID INT)",
          "CREATE TABLE SCHEMA_VERSION (MAJOR_VERSION INT, MINOR_VERSION INT)",
          "INSERT INTO SCHEMA_VERSION (MAJOR_VERSION, MINOR_VERSION) VALUES (1, 0)"},
         false,
         L"SchemaLift"},
        {"schema 3.0", {"@schema", "UPDATE SCHEMA_VERSION SET MAJOR_VERSION = 3, MINOR_VERSION = 0"}, false, L"3.0"},
        {"schema 2.0", {"@schema", "UPDATE SCHEMA_VERSION SET MINOR_VERSION = 0"}, false, L"2.0"},
        {"version table without a row", {"@schema", "DELETE FROM SCHEMA_VERSION"}, false, L"no version"},
        {"event tables without a version table", {"CREATE TABLE Events (Event_ID INT)"}, false, L"SCHEMA_VERSION"},
        {"version 2.1 without the events table", {"@schema", "DROP TABLE Events"}, false, L"Events"},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a database of its own, since the setup leaves it in a state the next case
        // could not start from.
        CTestDatabase database(GetParam());
        {
            // The setup connection lives only in this block and is gone before the library opens
            // the same database.
            COdbcConnection connection;
            connection.Connect(database.ConnectionString());
            ExecuteSetup(connection, c.setup);
        }
        if (c.opens) {
            IEventDB* db = nullptr;
            // If New throws, db is still null, so the test has to stop here and not go on to the
            // calls below.
            ASSERT_NO_THROW(db = IEventDB::New(database.ConnectionString()));
            // Opening alone is not enough: writing and reading one event shows that the tables are
            // usable, also where the library had to create them beside unrelated ones.
            EXPECT_NO_THROW(db->WriteEvents({MakeEvent(1, 1, 0, 1, 0, 1, L"m", L"t")}));
            EXPECT_EQ(db->QueryEvents({}).size(), 1u);
            // The next case opens another database, which is refused as long as this instance is
            // held.
            db->Release();
        } else {
            try {
                IEventDB::New(database.ConnectionString())->Release();
                ADD_FAILURE() << "the database was opened";
            } catch (const Exception& e) {
                // The refusal needs its own error code, apart from connection and database errors,
                // and a text that names the cause, such as the version found. It must also leave
                // no instance open, or the next case would fail.
                EXPECT_EQ(e.code(), kEvhostDbErrorSchema) << e.what();
                EXPECT_NE(e.text().find(c.messagePart), std::wstring::npos) << e.what();
            }
        }
    }
}

EVHOSTDB_INSTANTIATE_BACKENDS(EvhostDbSchemaTest);
