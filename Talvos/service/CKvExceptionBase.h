#pragma once
// The light exceptions of the server: they carry nothing but a numeric code,
// whose meaning depends on the subclass.

#include <cstdint>
#include <string>

class CKvExceptionBase {
public:
    explicit CKvExceptionBase(uint32_t code = 0) : code(code) {}
    CKvExceptionBase(const CKvExceptionBase&) = default;
    CKvExceptionBase& operator=(const CKvExceptionBase&) = default;
    virtual ~CKvExceptionBase() = default;

    uint32_t code;
};

// The name of the exception's class ("CKvCriticalException"), for the log
// line that reports it.
std::wstring GetExceptionClassName(const CKvExceptionBase& exception);
