#pragma once
// One statement handle on a COdbcConnection: prepare or run a statement,
// bind its parameters in order (numbers as 32-bit integers, text as UTF-16),
// fetch rows and read their columns. Columns of a row are read in increasing
// order, as every driver allows.

#include <sql.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class COdbcConnection;

class COdbcStatement {
public:
    explicit COdbcStatement(COdbcConnection& connection);
    ~COdbcStatement();
    COdbcStatement(const COdbcStatement&) = delete;
    COdbcStatement& operator=(const COdbcStatement&) = delete;

    void Prepare(const std::string& sql);
    // Appends the next parameter of the prepared statement.
    void BindInt(int32_t value);
    void BindText(const std::wstring& value);
    // Forgets the bound parameters (to bind new values for the next run).
    void ClearParams();
    // New values for parameters already bound (numbered from 1, in binding
    // order), for running the prepared statement again: the statement stays
    // prepared as it is.
    void SetInt(size_t number, int32_t value);
    void SetText(size_t number, const std::wstring& value);
    // Runs the prepared statement with the bound parameters.
    void Execute();
    // Runs a statement at once with the bound parameters (none usually).
    void ExecDirect(const std::string& sql);
    // The catalogue's tables of a schema (empty: any) and type.
    void Tables(const std::string& schema, const std::string& type);

    // Moves to the next row; false after the last.
    bool Fetch();
    // Closes an open result so that the statement can run again.
    void CloseCursor();

    // Column values of the current row, numbered from 1; no value for NULL.
    std::optional<int32_t> GetInt(int column);
    std::optional<int64_t> GetInt64(int column);
    std::optional<std::wstring> GetText(int column);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t RowCount();

private:
    struct Parameter {
        int32_t number = 0;
        std::u16string text;
        SQLLEN indicator = 0;
    };

    void Check(SQLRETURN rc, const wchar_t* what);
    void BindLast(Parameter& parameter, bool isText);
    void Bind(SQLUSMALLINT number, Parameter& parameter, bool isText);
    Parameter& Bound(size_t number);

    COdbcConnection& m_connection;
    SQLHSTMT m_stmt = SQL_NULL_HANDLE;
    std::deque<Parameter> m_parameters;  // stable addresses for the driver
    std::string m_sql;                   // for messages
};
