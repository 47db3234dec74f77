#pragma once
// One ODBC connection through the unixODBC driver manager, in manual-commit
// mode: every piece of work ends with Commit or Rollback. Text crosses the
// driver as UTF-16 (SQL_C_WCHAR); statement texts are the program's own ASCII
// constants and never carry outside input, which goes in bound parameters.
// Not thread-safe: the owner serialises its use.

#include <sql.h>

#include <string>
#include <vector>

enum class EDbDialect {
    SQLite,
    PostgreSQL,
    Other,
};

class COdbcConnection {
public:
    COdbcConnection();
    ~COdbcConnection();
    COdbcConnection(const COdbcConnection&) = delete;
    COdbcConnection& operator=(const COdbcConnection&) = delete;

    // Connects with an ODBC connection string ("DSN=...;UID=...;PWD=..." or
    // "Driver=...;..."), without prompting. Throws COdbcException. The text is
    // never logged or kept: it may hold a password.
    void Connect(const std::wstring& connectionString);
    // Rolls back what is not committed and closes the connection.
    void Disconnect();
    bool IsConnected() const { return m_dbc != SQL_NULL_HANDLE; }

    // Set when a call failed because the connection is gone; the owner then
    // disconnects and connects again.
    bool IsBroken() const;
    void MarkBroken() { m_broken = true; }

    EDbDialect Dialect() const { return m_dialect; }
    const std::wstring& DbmsName() const { return m_dbmsName; }

    void Commit();
    void Rollback();
    // Rollback that never throws (for clean-up after a failure).
    void RollbackQuietly() noexcept;

    // Runs one statement without parameters and without a result.
    void Execute(const std::string& sql);
    // Runs one such statement outside any transaction (for settings of the
    // connection that a transaction does not allow to change). Nothing may be
    // left uncommitted when it is called.
    void ExecuteOutsideTransaction(const std::string& sql);

    // The names of the tables in the connection's current schema.
    std::vector<std::wstring> ListTables();

    SQLHDBC Handle() const { return m_dbc; }

    // Throws the diagnostics of a handle, marking the connection broken when
    // they speak of a lost connection.
    [[noreturn]] void Fail(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& what);

private:
    void EndTransaction(SQLSMALLINT completion, const wchar_t* what);

    SQLHENV m_env = SQL_NULL_HANDLE;
    SQLHDBC m_dbc = SQL_NULL_HANDLE;
    EDbDialect m_dialect = EDbDialect::Other;
    std::wstring m_dbmsName;
    bool m_broken = false;
};
