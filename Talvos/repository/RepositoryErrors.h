#pragma once
// The repository's failures: the server's localized exception with a
// message of the message table (component: the server).

#include "service/CKvMessageParam.h"

#include <cstdint>

[[noreturn]] void ThrowRepositoryError(uint32_t id);
[[noreturn]] void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1);
[[noreturn]] void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2);
[[noreturn]] void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                                       const CKvMessageParam& p3);
// The same with an exception code other than -1 (the duplicate checks).
[[noreturn]] void ThrowRepositoryErrorWithCode(int32_t code, uint32_t id, const CKvMessageParam& p1);
