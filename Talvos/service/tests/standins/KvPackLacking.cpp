// An archive library that exports every entry point of KvPack but one (the
// one named by the KVPACK_LACKING_<name> definition it is built with). The
// loader must refuse it; its entry points are never called.

#include "KvPack/KvPack.h"

extern "C" {

#ifndef KVPACK_LACKING_KvPackInit
KVPACK_API void* KvPackInit(int32_t, int32_t* pError, uint32_t*) {
    if (pError) *pError = KVPACK_E_UNSUPPORTED;
    return nullptr;
}
#endif
#ifndef KVPACK_LACKING_KvPackUninit
KVPACK_API void KvPackUninit(void*) {}
#endif
#ifndef KVPACK_LACKING_ArchiveOpenW
KVPACK_API void* ArchiveOpenW(void*, const wchar_t*, uint32_t, int32_t* pError, uint32_t*, uintptr_t) {
    if (pError) *pError = KVPACK_E_UNSUPPORTED;
    return nullptr;
}
#endif
#ifndef KVPACK_LACKING_ArchiveCloseW
KVPACK_API void ArchiveCloseW(void*) {}
#endif
#ifndef KVPACK_LACKING_ArchiveFindFirst
KVPACK_API const KvPackEntry* ArchiveFindFirst(void*, uint32_t*) { return nullptr; }
#endif
#ifndef KVPACK_LACKING_ArchiveFindNext
KVPACK_API const KvPackEntry* ArchiveFindNext(void*, uint32_t*) { return nullptr; }
#endif
#ifndef KVPACK_LACKING_ArchiveExtractFileW
KVPACK_API int32_t ArchiveExtractFileW(void*, const KvPackEntry*, const wchar_t*, const wchar_t*) {
    return KVPACK_E_UNSUPPORTED;
}
#endif
#ifndef KVPACK_LACKING_ArchiveGetSize
KVPACK_API int64_t ArchiveGetSize(void*) { return -1; }
#endif
#ifndef KVPACK_LACKING_ArchiveGetExpSize
KVPACK_API int64_t ArchiveGetExpSize(void*) { return -1; }
#endif
#ifndef KVPACK_LACKING_ArchiveGetFileCount
KVPACK_API int32_t ArchiveGetFileCount(void*) { return -1; }
#endif
#ifndef KVPACK_LACKING_ArchiveGetVersionInfo
KVPACK_API int32_t ArchiveGetVersionInfo(wchar_t* buffer, uint32_t chars) {
    if (buffer && chars) buffer[0] = L'\0';
    return 0;
}
#endif
#ifndef KVPACK_LACKING_ArchiveGetErrorMessageW
KVPACK_API void ArchiveGetErrorMessageW(int32_t, wchar_t* buffer) {
    if (buffer) buffer[0] = L'\0';
}
#endif

}  // extern "C"
