/*
 * Gives a test an empty database by backend: SQLite gets a path in its own temporary directory,
 * PostgreSQL a new database in one cluster shared by the process. ExecuteSetup then fills it.
 */
#include "CTestDatabase.h"

#include "EvhostDb/CEventDbSchema.h"
#include "EvhostDb/COdbcConnection.h"
#include "corlibw/StringConv.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace {
std::mutex g_clusterMutex;
std::unique_ptr<CPgTestCluster> g_cluster;
}  // namespace

std::string CTestDatabase::Unavailable(ETestBackend backend) {
    if (backend == ETestBackend::PostgreSQL) return CPgTestCluster::Unavailable();
    return "";
}

const char* CTestDatabase::Name(ETestBackend backend) {
    return backend == ETestBackend::SQLite ? "SQLite" : "PostgreSQL";
}

// The lock keeps two threads from starting two clusters. If the start throws, g_cluster stays
// empty and the next call tries again.
CPgTestCluster& CTestDatabase::Cluster() {
    std::lock_guard<std::mutex> lock(g_clusterMutex);
    if (!g_cluster) g_cluster = std::make_unique<CPgTestCluster>();
    return *g_cluster;
}

CTestDatabase::CTestDatabase(ETestBackend backend) : m_backend(backend) {
    if (backend == ETestBackend::SQLite) {
        m_directory = std::make_unique<CTestTempDir>("evhostdb-sqlite");
        m_location = m_directory->Path() + "/events.db";
        m_connectionString = Utf8ToWide("Driver=SQLite3;Database=" + m_location);
    } else {
        CPgTestCluster& cluster = Cluster();
        m_location = cluster.CreateDatabase();
        m_connectionString = Utf8ToWide(cluster.ConnectionString(m_location));
    }
}

// Removes only the SQLite directory, through its owner; a PostgreSQL database stays until the
// cluster goes.
CTestDatabase::~CTestDatabase() = default;

// One commit at the end covers the whole list. The schema's statements depend on the connection's
// dialect, so the same list serves both backends.
void ExecuteSetup(COdbcConnection& connection, const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) {
        if (sql == "@schema") {
            for (const std::string& create : CEventDbSchema::CreateStatements(connection.Dialect()))
                connection.Execute(create);
        } else {
            connection.Execute(sql);
        }
    }
    connection.Commit();
}
