#pragma once
// Thrown by the server's start-up when it cannot go on: the message file is
// missing, unreadable or fails its identity check, or the registry key of the
// server's paths is missing. The code is 30011.

#include "service/CKvExceptionBase.h"

constexpr uint32_t KV_CRITICAL_EXCEPTION_CODE = 30011;

class CKvCriticalException : public CKvExceptionBase {
public:
    explicit CKvCriticalException(uint32_t code = KV_CRITICAL_EXCEPTION_CODE) : CKvExceptionBase(code) {}
};
