#pragma once
// Thrown by the directory-tree tools; the code is the system error number
// (errno) of the file-system call that failed.

#include "service/CKvExceptionBase.h"

class CKvFileException : public CKvExceptionBase {
public:
    explicit CKvFileException(uint32_t code = 0) : CKvExceptionBase(code) {}
};
