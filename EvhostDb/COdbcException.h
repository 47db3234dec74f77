#pragma once
// A failure reported by the ODBC driver manager or a driver: the Exception's
// text holds what the call was doing and the driver's diagnostic records, its
// code one of EvhostDbError; the SQLSTATE of the first record is kept apart.

#include "corlibw/Exception.h"

#include <sql.h>

#include <string>

class COdbcException : public Exception {
public:
    COdbcException(std::wstring text, int32_t code, std::string sqlState);

    // Five characters, or empty when the driver gave none.
    const std::string& sqlState() const { return m_sqlState; }
    // True for the states that mean the connection is gone (class 08 and the
    // server's shutdown states).
    bool isConnectionLost() const;

    // Collects the diagnostic records of a handle after a failed call and
    // throws them; connectionDead tells whether the connection is known to be
    // gone (beside the states that say so). Nothing else may be called on the
    // handle between the failed call and this one.
    [[noreturn]] static void ThrowFrom(SQLSMALLINT handleType, SQLHANDLE handle, const std::wstring& what,
                                       bool connectionDead = false);
    // The same with the diagnostics collected already.
    [[noreturn]] static void Throw(const std::wstring& what, const std::wstring& diagnostics, const std::string& state,
                                   bool connectionDead);
    // The diagnostic records of a handle as one text ("[state] message; ...").
    static std::wstring DiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle, std::string* firstState = nullptr);
    static bool IsConnectionLostState(const std::string& state);

private:
    std::string m_sqlState;
};
