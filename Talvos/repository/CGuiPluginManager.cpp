#include "repository/CGuiPluginManager.h"

#include "repository/RepositoryErrors.h"

void CGuiPluginManager::RefuseLoad(const std::wstring& path, const std::wstring& reason) const {
    ThrowRepositoryError(7467, path, reason);
}

void CGuiPluginManager::RefusePairing(const std::wstring& path, const wchar_t* first, const wchar_t* second) const {
    ThrowRepositoryError(7465, path, first, second);
}

void CGuiPluginManager::RefuseMissing(const std::wstring& path, const wchar_t* name) const {
    ThrowRepositoryError(7466, path, name);
}
