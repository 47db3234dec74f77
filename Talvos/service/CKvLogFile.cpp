#include "service/CKvLogFile.h"

#include "corlibw/FileUtils.h"

CKvLogFile::~CKvLogFile() = default;

bool CKvLogFile::DeleteLogFile() {
    const std::wstring path = getLogFileName();
    if (!path.empty()) RemoveFile(path, true);
    return true;
}
