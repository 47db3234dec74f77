#include "sessions/CLoginOperations.h"

#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

namespace {

constexpr uint32_t kLoginNoLongerSupported = 7745;

// The refusal of the old logins: a localized exception, which the
// operations layer answers with a fault carrying its text and code.
[[noreturn]] void RefuseOldLogin(int line) {
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, L"" __FILE__, line);
    e.ReportPortable(kLoginNoLongerSupported);
    throw e;
}

}  // namespace



int CLoginOperations::InitServer2(struct soap*, char*, char*, unsigned int&) { RefuseOldLogin(__LINE__); }

int CLoginOperations::InitServer(struct soap*, char*, char*, unsigned int&) { RefuseOldLogin(__LINE__); }
