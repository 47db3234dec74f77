/*
 * Runs SQL on one statement handle and converts parameters and columns between C++ and ODBC types.
 * The usual path is Prepare, BindInt or BindText for each parameter, Execute, then Fetch and the
 * Get methods for each row; SetInt and SetText change values between runs. The driver keeps
 * pointers into m_parameters, so values must stay in place until they are rebound or cleared.
 * Return codes go through Check, which reports failures through the connection's Fail; the
 * connection must therefore outlive the statement and stay open while it is used.
 */
#include "EvhostDb/COdbcStatement.h"

#include "EvhostDb/COdbcConnection.h"
#include "EvhostDb/COdbcException.h"
#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/StringConv.h"

#include <sqlext.h>

#include <vector>

namespace {
// The first words of a statement, for messages (never parameter values: those
// are not part of the text).
std::wstring Describe(const std::string& sql) {
    std::string head = sql.substr(0, 80);
    if (sql.size() > head.size()) head += "...";
    return Utf8ToWide(head);
}
}  // namespace

COdbcStatement::COdbcStatement(COdbcConnection& connection) : m_connection(connection) {
    if (!connection.IsConnected())
        throw COdbcException(L"The event database is not connected", kEvhostDbErrorConnection, "");
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, connection.Handle(), &m_stmt);
    if (!SQL_SUCCEEDED(rc)) {
        m_stmt = SQL_NULL_HANDLE;
        // No statement handle exists, so the diagnostics are on the connection handle. As the
        // constructor throws, the destructor will not run.
        connection.Fail(SQL_HANDLE_DBC, connection.Handle(), L"Allocating a statement");
    }
}

COdbcStatement::~COdbcStatement() {
    if (m_stmt != SQL_NULL_HANDLE) SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
}

void COdbcStatement::Check(SQLRETURN rc, const wchar_t* what) {
    // SQL_NO_DATA is no failure: ODBC 3 drivers return it for an UPDATE or DELETE that matches no
    // row.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    m_connection.Fail(SQL_HANDLE_STMT, m_stmt, std::wstring(what) + L" (" + Describe(m_sql) + L")");
}

void COdbcStatement::Prepare(const std::string& sql) {
    CloseCursor();
    ClearParams();
    // Stored before the call, so that a failure message quotes this statement and not the previous
    // one.
    m_sql = sql;
    Check(SQLPrepareA(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                      static_cast<SQLINTEGER>(sql.size())),
          L"Preparing a statement");
}

void COdbcStatement::BindLast(Parameter& parameter, bool isText) {
    // The parameter is already appended, so the size is its number: the first one gets 1.
    Bind(static_cast<SQLUSMALLINT>(m_parameters.size()), parameter, isText);
}

// SQLBindParameter only records addresses; the driver reads value and indicator when the statement
// runs. Both must therefore live in the Parameter, not in locals.
void COdbcStatement::Bind(SQLUSMALLINT number, Parameter& parameter, bool isText) {
    SQLRETURN rc;
    if (isText) {
        // The indicator is in bytes, the column size in characters: "abc" gives 6 and 3.
        parameter.indicator = static_cast<SQLLEN>(parameter.text.size() * sizeof(char16_t));
        // Drivers refuse a column size of 0, so an empty text is described as one character.
        SQLULEN size = parameter.text.empty() ? 1 : parameter.text.size();
        rc = SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, size, 0,
                              parameter.text.data(), parameter.indicator, &parameter.indicator);
    } else {
        parameter.indicator = 0;
        rc = SQLBindParameter(m_stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &parameter.number, 0,
                              &parameter.indicator);
    }
    Check(rc, L"Binding a parameter");
}

void COdbcStatement::BindInt(int32_t value) {
    Parameter& parameter = m_parameters.emplace_back();
    parameter.number = value;
    BindLast(parameter, false);
}

void COdbcStatement::BindText(const std::wstring& value) {
    Parameter& parameter = m_parameters.emplace_back();
    parameter.text = WideToU16(value);
    BindLast(parameter, true);
}

COdbcStatement::Parameter& COdbcStatement::Bound(size_t number) {
    // Zero is refused first, as number - 1 would wrap around. With two parameters bound, 1 and 2
    // are valid, 0 and 3 throw.
    if (number == 0 || number > m_parameters.size())
        throw COdbcException(L"Parameter " + std::to_wstring(number) + L" of the statement is not bound (" +
                                 Describe(m_sql) + L")",
                             kEvhostDbErrorArgument, "");
    return m_parameters[number - 1];
}

// No new binding is needed: the driver already holds the address of this number and reads it at
// the next Execute. The parameter must have been bound with BindInt.
void COdbcStatement::SetInt(size_t number, int32_t value) { Bound(number).number = value; }

void COdbcStatement::SetText(size_t number, const std::wstring& value) {
    Parameter& parameter = Bound(number);
    parameter.text = WideToU16(value);
    // The text's place and length may have changed: the driver is told.
    Bind(static_cast<SQLUSMALLINT>(number), parameter, true);
}

void COdbcStatement::ClearParams() {
    // The driver drops its pointers before the values they point to are destroyed.
    if (m_stmt != SQL_NULL_HANDLE) SQLFreeStmt(m_stmt, SQL_RESET_PARAMS);
    m_parameters.clear();
}

void COdbcStatement::Execute() {
    // A result left open by the previous run would make the driver refuse to execute again.
    CloseCursor();
    Check(SQLExecute(m_stmt), L"Running a statement");
}

void COdbcStatement::ExecDirect(const std::string& sql) {
    CloseCursor();
    m_sql = sql;
    Check(SQLExecDirectA(m_stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                         static_cast<SQLINTEGER>(sql.size())),
          L"Running a statement");
}

void COdbcStatement::Tables(const std::string& schema, const std::string& type) {
    CloseCursor();
    m_sql = "SQLTables";
    // A null name means no restriction, whereas an empty string would ask for tables without a
    // schema.
    SQLCHAR* schemaName = schema.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(schema.c_str()));
    Check(SQLTablesA(m_stmt, nullptr, 0, schemaName, schemaName ? SQL_NTS : 0, nullptr, 0,
                     reinterpret_cast<SQLCHAR*>(const_cast<char*>(type.c_str())), SQL_NTS),
          L"Listing the tables");
}

bool COdbcStatement::Fetch() {
    SQLRETURN rc = SQLFetch(m_stmt);
    // Tested before Check, which lets SQL_NO_DATA pass and would make the end look like a row.
    if (rc == SQL_NO_DATA) return false;
    Check(rc, L"Fetching a row");
    return true;
}

void COdbcStatement::CloseCursor() {
    // Unlike SQLCloseCursor, this raises no error when no cursor is open. The prepared statement
    // and its bindings remain.
    if (m_stmt != SQL_NULL_HANDLE) SQLFreeStmt(m_stmt, SQL_CLOSE);
}

std::optional<int32_t> COdbcStatement::GetInt(int column) {
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &value, 0, &indicator),
          L"Reading a column");
    // The indicator alone tells NULL from a stored 0.
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<int64_t> COdbcStatement::GetInt64(int column) {
    SQLBIGINT value = 0;
    SQLLEN indicator = 0;
    Check(SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, 0, &indicator),
          L"Reading a column");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<std::wstring> COdbcStatement::GetText(int column) {
    // Long texts come in pieces: each call fills the buffer (with a closing
    // zero) and reports 01004 until the last piece.
    std::u16string text;
    std::vector<char16_t> buffer(2048);
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(m_stmt, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buffer.data(),
                                  static_cast<SQLLEN>(buffer.size() * sizeof(char16_t)), &indicator);
        if (rc == SQL_NO_DATA) break;
        Check(rc, L"Reading a column");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        size_t available = buffer.size() - 1;  // room left beside the closing zero
        size_t got;
        // The indicator gives the bytes left before this call, not those delivered. A text of 5000
        // characters reports 10000, then 5906, then 1812 bytes, so the pieces are 2047, 2047 and
        // 906 characters.
        if (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(char16_t) > available)
            got = available;
        else
            got = static_cast<size_t>(indicator) / sizeof(char16_t);
        text.append(buffer.data(), got);
        // The last piece was complete. An empty text also ends here and is returned as an empty
        // string, not as a missing value.
        if (rc == SQL_SUCCESS) break;
        if (got < available) break;  // a warning other than truncation
    }
    return U16ToWide(text);
}

// To be called after the statement has run; ODBC gives -1 when the count is not available.
int64_t COdbcStatement::RowCount() {
    SQLLEN count = 0;
    Check(SQLRowCount(m_stmt, &count), L"Counting the changed rows");
    return static_cast<int64_t>(count);
}
