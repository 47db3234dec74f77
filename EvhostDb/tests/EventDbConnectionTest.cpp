// The one counted instance, failures to connect, and connecting again after
// the server went away.

#include "EventDbTestSupport.h"

#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/StringConv.h"

using EvhostDbConnectionTest = EvhostDbBackendTest;

TEST_P(EvhostDbConnectionTest, OneCountedInstancePerProcess) {
    // Both calls name the same database, so the second one answers the same object and adds a
    // reference. Each New needs its own Release.
    IEventDB* first = IEventDB::New(m_database->ConnectionString());
    IEventDB* second = IEventDB::New(m_database->ConnectionString());
    EXPECT_EQ(first, second);

    // A real second database, so the refusal below can only come from the instance that is still
    // open, not from a failed connection.
    CTestDatabase other(GetParam());
    try {
        IEventDB::New(other.ConnectionString())->Release();
        ADD_FAILURE() << "a second database was opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), kEvhostDbErrorInstance);
    }

    first->Release();
    // One reference is left: the instance still works.
    second->WriteEvents({MakeEvent(1, 1, 0, 1, 0, 1, L"m", L"kept")});
    // This gives back the last reference and closes the connection. Without it the next New would
    // be refused like the one above.
    second->Release();

    // Closed now: another database may be opened.
    IEventDB* third = IEventDB::New(other.ConnectionString());
    EXPECT_TRUE(third->QueryEvents({}).empty());
    third->Release();
    // The event went to the first database, and the other one was empty when opened, so the two
    // instances did not mix their data.
    EXPECT_EQ(QueryNumber("SELECT COUNT(*) FROM Events"), 1);
}

EVHOSTDB_INSTANTIATE_BACKENDS(EvhostDbConnectionTest);

// Not parameterised by backend, because only PostgreSQL has a server that can be restarted.
// Without a usable cluster the test is skipped, not failed.
TEST(EvhostDbReconnectTest, ConnectsAgainAfterThePostgresqlServerRestarted) {
    std::string why = CPgTestCluster::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    CTestDatabase database(ETestBackend::PostgreSQL);
    IEventDB* db = IEventDB::New(database.ConnectionString());
    db->WriteEvents({MakeEvent(1, 1, 0, 1, 0, 1, L"m", L"before")});
    CTestDatabase::Cluster().Restart();

    // The first call after the restart may meet the dead connection; it
    // fails as a lost connection and the next call connects again.
    try {
        // Both outcomes are accepted: the write succeeds, or it fails with the connection error.
        // Any other error code fails the test.
        db->WriteEvents({MakeEvent(1, 1, 0, 1, 0, 2, L"m", L"during")});
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), kEvhostDbErrorConnection) << e.what();
    }
    db->WriteEvents({MakeEvent(1, 1, 0, 1, 0, 3, L"m", L"after")});
    std::vector<std::wstring> tags = Tags(db->QueryEvents({}));
    // Released before the assertion below, because a failing ASSERT leaves the test at once and
    // would keep the one instance of the process open for the tests that follow.
    db->Release();
    // Two events if the write called "during" was lost, three if it went through. In both cases
    // "after" is the newest and "before" the oldest.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(tags.front(), L"after");
    EXPECT_EQ(tags.back(), L"before");
}

TEST(EvhostDbConnectFailureTest, FailuresAreConnectionErrorsWithoutThePassword) {
    struct FailureCase {
        const char* name;
        std::wstring connectionString;
        const wchar_t* secret;
    };
    // The password stands in the middle of the first string and at the end of the others, and its
    // key is spelled both PWD and Pwd, so hiding it must depend on neither.
    std::vector<FailureCase> cases = {
        {"unknown data source", L"UID=ev_host;PWD=secret-one-71;DSN=evhostdb_test_no_such_dsn", L"secret-one-71"},
        {"unknown driver", L"Driver=EvhostDb No Such Driver;PWD=secret-two-72", L"secret-two-72"},
        {"SQLite file in a missing directory",
         L"Driver=SQLite3;Database=/nonexistent-evhostdb-dir/x/events.db;PWD=secret-three-73", L"secret-three-73"},
        {"nothing listens on the port",
         Utf8ToWide("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(FindFreeLoopbackPort()) +
                    ";Database=postgres;Uid=postgres;Pwd=secret-four-74"),
         L"secret-four-74"},
    };
    // A wrong password can only be refused by a running server, so this case joins the list only
    // where the cluster can be used. The other cases need no server.
    if (CPgTestCluster::Unavailable().empty()) {
        CPgTestCluster& cluster = CTestDatabase::Cluster();
        cases.push_back(
            {"wrong password",
             Utf8ToWide("Driver=PostgreSQL Unicode;Server=127.0.0.1;Port=" + std::to_string(cluster.Port()) +
                        ";Database=postgres;Uid=postgres;Pwd=secret-five-75"),
             L"secret-five-75"});
    }
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Should a connection succeed against expectation, Release closes it again, so the
            // following cases do not fail merely because an instance is open.
            IEventDB::New(c.connectionString)->Release();
            ADD_FAILURE() << "connected";
        } catch (const Exception& e) {
            EXPECT_EQ(e.code(), kEvhostDbErrorConnection) << e.what();
            // An empty text would pass the search for the password too, so there must be a text at
            // all.
            EXPECT_FALSE(e.text().empty());
            EXPECT_EQ(e.text().find(c.secret), std::wstring::npos) << e.what();
        }
    }
}
