/*
 * Opens an ODBC connection, finds out which database product answers, and ends the transactions
 * run on it. Connect leaves the connection in manual commit, so the work of Execute stays pending
 * until Commit, and Disconnect, which the destructor also calls, rolls back what remains. Fail,
 * which COdbcStatement calls too, turns a failed call into an exception and sets m_broken when the
 * link is lost. Only Connect clears that flag, so an owner that sees IsBroken has to connect
 * again.
 */
#include "EvhostDb/COdbcConnection.h"

#include "EvhostDb/COdbcException.h"
#include "EvhostDb/COdbcStatement.h"
#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/StringConv.h"

#include <sqlext.h>

#include <algorithm>
#include <cwctype>
#include <exception>

COdbcConnection::COdbcConnection() = default;

COdbcConnection::~COdbcConnection() { Disconnect(); }

void COdbcConnection::Connect(const std::wstring& connectionString) {
    Disconnect();
    m_broken = false;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
        m_env = SQL_NULL_HANDLE;
        throw COdbcException(L"Connecting to the event database: the ODBC environment could not be allocated",
                             kEvhostDbErrorConnection, "");
    }
    // The version must be declared before a connection handle is allocated; without it the driver
    // manager refuses the allocation below as out of sequence.
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // The handle stays in a local until the driver has connected, because IsConnected and
    // Disconnect take a non-null m_dbc for an open connection.
    SQLHDBC dbc = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &dbc))) {
        std::wstring diagnostics = COdbcException::DiagnosticText(SQL_HANDLE_ENV, m_env);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HANDLE;
        throw COdbcException(L"Connecting to the event database: no connection handle: " + diagnostics,
                             kEvhostDbErrorConnection, "");
    }

    std::string text = WideToUtf8(connectionString);
    SQLRETURN rc = SQLDriverConnectA(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                     static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The text held a password: clear the copy at once.
    std::fill(text.begin(), text.end(), '\0');
    if (!SQL_SUCCEEDED(rc)) {
        std::string state;
        // Read before the handles are freed, as the diagnostic records vanish with them.
        std::wstring diagnostics = COdbcException::DiagnosticText(SQL_HANDLE_DBC, dbc, &state);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HANDLE;
        throw COdbcException(L"Connecting to the event database failed: " +
                                 (diagnostics.empty() ? std::wstring(L"no diagnostics") : diagnostics),
                             kEvhostDbErrorConnection, state);
    }
    m_dbc = dbc;

    rc = SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc)) {
        // Fail always throws. The connection is closed on the way out, so none is left open in
        // automatic commit, and the same exception then goes on to the caller.
        try {
            Fail(SQL_HANDLE_DBC, m_dbc, L"Switching the event database connection to manual commit");
        } catch (...) {
            Disconnect();
            throw;
        }
    }

    SQLCHAR name[256] = {0};
    SQLSMALLINT length = 0;
    // If the driver does not tell its name, this stays empty and the dialect becomes Other;
    // connecting still succeeds.
    m_dbmsName.clear();
    if (SQL_SUCCEEDED(SQLGetInfoA(m_dbc, SQL_DBMS_NAME, name, sizeof(name), &length)))
        m_dbmsName = Utf8ToWide(reinterpret_cast<char*>(name));
    std::wstring lowerName;
    // Compared in lower case and by part of the name: "PostgreSQL" becomes "postgresql", which
    // contains "postgres".
    for (wchar_t c : m_dbmsName) lowerName += static_cast<wchar_t>(towlower(c));
    if (lowerName.find(L"sqlite") != std::wstring::npos)
        m_dialect = EDbDialect::SQLite;
    else if (lowerName.find(L"postgres") != std::wstring::npos)
        m_dialect = EDbDialect::PostgreSQL;
    else
        m_dialect = EDbDialect::Other;
}

void COdbcConnection::Disconnect() {
    if (m_dbc != SQL_NULL_HANDLE) {
        // ODBC refuses to disconnect while a transaction is open, so the rollback comes first. The
        // connection handle must then go before the environment it was allocated from. With both
        // handles null this method does nothing, so it may be called repeatedly.
        SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = SQL_NULL_HANDLE;
    }
    if (m_env != SQL_NULL_HANDLE) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = SQL_NULL_HANDLE;
    }
}

// True also when there is no connection at all, so an owner needs this one test before working.
bool COdbcConnection::IsBroken() const {
    if (m_dbc == SQL_NULL_HANDLE) return true;
    if (m_broken) return true;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
        return dead == SQL_CD_TRUE;
    // A driver that cannot answer the question counts as connected; a real loss then shows at the
    // next failing call, through Fail.
    return false;
}

void COdbcConnection::Fail(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& what) {
    // The records first: asking the connection anything clears those of its handle.
    std::string state;
    std::wstring diagnostics = COdbcException::DiagnosticText(handleType, handle, &state);
    // Some drivers report a lost server with a general state (PostgreSQL's
    // "The connection has been lost" is HY000); the connection knows better.
    bool lost = COdbcException::IsConnectionLostState(state);
    if (!lost && m_dbc != SQL_NULL_HANDLE) {
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (SQL_SUCCEEDED(SQLGetConnectAttr(m_dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
            lost = dead == SQL_CD_TRUE;
    }
    // Set before Throw, which does not return. For example, state HY000 on a dead connection gives
    // lost = true, so the exception carries kEvhostDbErrorConnection instead of
    // kEvhostDbErrorDatabase.
    if (lost) m_broken = true;
    COdbcException::Throw(what, diagnostics, state, lost);
}

void COdbcConnection::EndTransaction(SQLSMALLINT completion, const wchar_t* what) {
    if (m_dbc == SQL_NULL_HANDLE)
        throw COdbcException(std::wstring(what) + L": not connected", kEvhostDbErrorConnection, "");
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, completion);
    if (!SQL_SUCCEEDED(rc)) {
        // A commit that fails leaves the work undone; say so to the caller.
        Fail(SQL_HANDLE_DBC, m_dbc, what);
    }
}

void COdbcConnection::Commit() { EndTransaction(SQL_COMMIT, L"Committing to the event database"); }

void COdbcConnection::Rollback() { EndTransaction(SQL_ROLLBACK, L"Rolling back the event database transaction"); }

void COdbcConnection::RollbackQuietly() noexcept {
    // The result is ignored and m_broken is left alone: the caller is already handling a failure
    // that this must not replace.
    if (m_dbc != SQL_NULL_HANDLE) SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
}

// The work is not committed here. The statement handle is freed on return, also when ExecDirect
// throws.
void COdbcConnection::Execute(const std::string& sql) {
    COdbcStatement statement(*this);
    statement.ExecDirect(sql);
}

void COdbcConnection::ExecuteOutsideTransaction(const std::string& sql) {
    if (m_dbc == SQL_NULL_HANDLE)
        throw COdbcException(L"The event database is not connected", kEvhostDbErrorConnection, "");
    // Turning automatic commit on commits a transaction that is still open, which is why the
    // caller must have ended its own work before.
    if (!SQL_SUCCEEDED(
            SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
        Fail(SQL_HANDLE_DBC, m_dbc, L"Switching the event database connection to automatic commit");
    // The statement's failure is held back until manual commit is restored; thrown at once, it
    // would leave the connection committing each later statement by itself. If the switch back
    // fails as well, that failure is the one reported.
    std::exception_ptr failure;
    try {
        Execute(sql);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!SQL_SUCCEEDED(
            SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        // Without manual commit the connection must not be used for batches.
        m_broken = true;
        Fail(SQL_HANDLE_DBC, m_dbc, L"Switching the event database connection back to manual commit");
    }
    if (failure) std::rethrow_exception(failure);
}

std::vector<std::wstring> COdbcConnection::ListTables() {
    // Stays empty for other dialects, and also when PostgreSQL has no current schema; Tables then
    // does not filter by schema.
    std::string schema;
    if (m_dialect == EDbDialect::PostgreSQL) {
        // Only the schema the connection works in, not tables of the same name
        // elsewhere in the database.
        COdbcStatement current(*this);
        current.ExecDirect("SELECT current_schema()");
        if (current.Fetch()) schema = WideToUtf8(current.GetText(1).value_or(L""));
    }
    COdbcStatement statement(*this);
    statement.Tables(schema, "TABLE");
    // Column 3 of the SQLTables result is the table name.
    std::vector<std::wstring> names;
    while (statement.Fetch()) names.push_back(statement.GetText(3).value_or(L""));
    return names;
}
