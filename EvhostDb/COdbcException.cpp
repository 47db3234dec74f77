/*
 * Turns ODBC diagnostic records into one exception and decides whether a failure means a lost
 * connection. ThrowFrom collects the records with DiagnosticText and hands them to Throw, which
 * picks the error code. A caller that must query the connection in between calls the two steps
 * itself, since further calls can clear the records.
 */
#include "EvhostDb/COdbcException.h"

#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/StringConv.h"

#include <sqlext.h>

COdbcException::COdbcException(std::wstring text, int32_t code, std::string sqlState)
    : Exception(std::move(text), code), m_sqlState(std::move(sqlState)) {}

// Either sign is enough: an exception made with kEvhostDbErrorConnection and an empty state, as
// for "not connected", counts as lost too.
bool COdbcException::isConnectionLost() const {
    return code() == kEvhostDbErrorConnection || IsConnectionLostState(m_sqlState);
}

bool COdbcException::IsConnectionLostState(const std::string& state) {
    if (state.size() < 2) return false;
    // Class 08 is the standard's connection exceptions: "08S01" matches, "HY000" does not.
    if (state.compare(0, 2, "08") == 0) return true;
    // PostgreSQL: administrator or crash shutdown, cannot connect now.
    return state == "57P01" || state == "57P02" || state == "57P03";
}

std::wstring COdbcException::DiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle, std::string* firstState) {
    std::wstring text;
    if (handle == SQL_NULL_HANDLE) return text;
    // Records count from 1 and normally end with SQL_NO_DATA; the limit of 20 bounds the text.
    // Without a record the result is empty and firstState is left untouched.
    for (SQLSMALLINT record = 1; record <= 20; ++record) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR message[2048] = {0};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecA(handleType, handle, record, state, &native, message, sizeof(message), &length);
        // SQL_SUCCESS_WITH_INFO means that the message was cut to fit the buffer; the shortened
        // text is still used.
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        std::string stateText(reinterpret_cast<char*>(state));
        if (record == 1 && firstState) *firstState = stateText;
        std::string messageText(reinterpret_cast<char*>(message));
        // Drivers end their messages with line breaks; keep the text on one line.
        for (char& c : messageText)
            if (c == '\n' || c == '\r') c = ' ';
        while (!messageText.empty() && messageText.back() == ' ') messageText.pop_back();
        if (!text.empty()) text += L"; ";
        text += L"[" + Utf8ToWide(stateText) + L"] " + Utf8ToWide(messageText);
    }
    return text;
}

void COdbcException::ThrowFrom(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& what,
                               bool connectionDead) {
    std::string state;
    std::wstring diagnostics = DiagnosticText(handleType, handle, &state);
    Throw(what, diagnostics, state, connectionDead);
}

void COdbcException::Throw(const std::wstring& what, const std::wstring& diagnostics, const std::string& state,
                           bool connectionDead) {
    bool lost = connectionDead || IsConnectionLostState(state);
    std::wstring text = what;
    // Gives, for example, "Fetching a row: [HY000] message".
    text += diagnostics.empty() ? std::wstring(L": the driver gave no diagnostics") : L": " + diagnostics;
    throw COdbcException(text, lost ? kEvhostDbErrorConnection : kEvhostDbErrorDatabase, state);
}
