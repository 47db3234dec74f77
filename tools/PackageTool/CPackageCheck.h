#pragma once
// The offline check of a package file: the server's own reader finds and
// reads its descriptor and extracts the files it names into a scratch
// folder, and every library the server would load (GUI plug-in, reporting
// library) must carry a valid signature of the build's key. Nothing is
// loaded.

#include "repository/CSoftwarePackageInfo.h"

#include <string>

class CPackageCheck {
public:
    // kvPackLibrary: the archive library's file (libKvPack.so).
    explicit CPackageCheck(std::wstring kvPackLibrary);

    // The entry the package would become; throws the server's localized
    // exception (7112, 7287, 7329, 7467, 7697, ...) when it would be refused.
    CSoftwarePackageInfo Check(const std::wstring& packagePath);

private:
    std::wstring m_kvPackLibrary;
};
