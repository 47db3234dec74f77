#include "service/KvPackLibrary.h"

#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"

void LoadKvPackLibraryOrThrow(const std::wstring& path) {
    if (LoadKvPackLibrary(path)) return;
    const std::wstring source = Utf8ToWide(__FILE__);
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_SERVER), -1, source.c_str(), __LINE__);
    e.ReportPortable(1013, path);
    throw e;
}
