#pragma once
// Thrown by the node tree; the code is 30005 (a job holds a computer of the
// subtree that the request needs).

#include "service/CKvExceptionBase.h"

constexpr uint32_t KV_NODE_EXCEPTION_CODE = 30005;

class CKvNodeException : public CKvExceptionBase {
public:
    explicit CKvNodeException(uint32_t code = KV_NODE_EXCEPTION_CODE) : CKvExceptionBase(code) {}
};
