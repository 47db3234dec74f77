#include "repository/RepositoryErrors.h"

#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

namespace {

CKvLocalizedException MakeError(int32_t code) {
    return CKvLocalizedException(GetComponentDisplayName(0), code, nullptr, -1);
}

}  // namespace

void ThrowRepositoryError(uint32_t id) {
    CKvLocalizedException e = MakeError(-1);
    e.ReportPortable(id);
    throw e;
}

void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1) {
    CKvLocalizedException e = MakeError(-1);
    e.ReportPortable(id, p1);
    throw e;
}

void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2) {
    CKvLocalizedException e = MakeError(-1);
    e.ReportPortable(id, p1, p2);
    throw e;
}

void ThrowRepositoryError(uint32_t id, const CKvMessageParam& p1, const CKvMessageParam& p2,
                          const CKvMessageParam& p3) {
    CKvLocalizedException e = MakeError(-1);
    e.ReportPortable(id, p1, p2, p3);
    throw e;
}

void ThrowRepositoryErrorWithCode(int32_t code, uint32_t id, const CKvMessageParam& p1) {
    CKvLocalizedException e = MakeError(code);
    e.ReportPortable(id, p1);
    throw e;
}
