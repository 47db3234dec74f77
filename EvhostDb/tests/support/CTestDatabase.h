#pragma once
// A fresh, empty database for one test: a SQLite file in a temporary
// directory, or a database of its own in the process's private PostgreSQL
// cluster (started on first use, stopped when the process ends).

#include "CPgTestCluster.h"
#include "CTestTempDir.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

class COdbcConnection;

enum class ETestBackend {
    SQLite,
    PostgreSQL,
};

class CTestDatabase {
public:
    // Why the backend cannot run here, or an empty text.
    static std::string Unavailable(ETestBackend backend);
    static const char* Name(ETestBackend backend);

    explicit CTestDatabase(ETestBackend backend);
    ~CTestDatabase();
    CTestDatabase(const CTestDatabase&) = delete;
    CTestDatabase& operator=(const CTestDatabase&) = delete;

    ETestBackend Backend() const { return m_backend; }
    const std::wstring& ConnectionString() const { return m_connectionString; }
    // SQLite: the database file; PostgreSQL: the database name.
    const std::string& Location() const { return m_location; }

    // The process's cluster (PostgreSQL only).
    static CPgTestCluster& Cluster();

private:
    ETestBackend m_backend;
    std::wstring m_connectionString;
    std::string m_location;
    std::unique_ptr<CTestTempDir> m_directory;  // SQLite only
};

// Runs the statements through the connection and commits them; "@schema"
// stands for the statements that create the current schema.
void ExecuteSetup(COdbcConnection& connection, const std::vector<std::string>& statements);

// For test names and messages.
inline void PrintTo(ETestBackend backend, std::ostream* out) { *out << CTestDatabase::Name(backend); }
