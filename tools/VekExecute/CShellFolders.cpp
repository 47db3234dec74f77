#include "CShellFolders.h"

#include "VekExitCode.h"

#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <string>

#include <unistd.h>

namespace {

// The directories the folder ids stand for.
const wchar_t* FolderDirectory(int folderId) {
    switch (folderId) {
    case CShellFolders::kCommonAppData: return L"/var/lib";
    case CShellFolders::kWindows: return L"/usr";
    case CShellFolders::kSystem: return L"/usr/bin";
    default: return nullptr;
    }
}

}  // namespace

std::wstring CShellFolders::getFolderPath(int folderId) {
    const wchar_t* directory = FolderDirectory(folderId);
    if (!directory || !DirExists(directory)) return L"";
    return directory;
}

std::wstring CShellFolders::getSystemDirectory() {
    // The C library's standard search path for the system's programs.
    const size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return L"";
    std::string path(size, '\0');
    confstr(_CS_PATH, path.data(), size);
    path.resize(size - 1);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::wstring directory = Utf8ToWide(path.substr(start, end - start));
        if (!directory.empty() && directory.front() == L'/' && DirExists(directory)) return directory;
        start = end + 1;
    }
    return L"";
}

std::wstring CShellFolders::getSystemWindowsDirectory() {
    const CPathString system = getSystemDirectory();
    if (system.empty()) return L"";
    return system.GetPath();
}

void CShellFolders::readUserShellFolder(const std::wstring& key, const std::wstring& valueName, std::wstring& result) {
    std::wstring value;
    if (!GetRegKeyValue(HKEY_CURRENT_USER, key, valueName, value)) return;
    // The text up to its first NUL, as a registry string is stored.
    const size_t nul = value.find(L'\0');
    if (nul != std::wstring::npos) value.resize(nul);
    result = value;
}

std::wstring CShellFolders::getCommonAppDataDir() {
    std::wstring directory = getFolderPath(kCommonAppData);
    if (directory.empty()) readUserShellFolder(kUserShellFoldersKey, kUserAppDataValue, directory);
    if (directory.empty())
        throw Exception(L"Couldn't retrieve common application data directory", VEK_ERROR_COMMON_APPDATA_DIR);
    return directory;
}

std::wstring CShellFolders::getWindowsDir() {
    std::wstring directory = getFolderPath(kWindows);
    if (directory.empty()) directory = getSystemWindowsDirectory();
    if (directory.empty()) throw Exception(L"Couldn't retrieve windows directory", VEK_ERROR_WINDOWS_DIR);
    return directory;
}

std::wstring CShellFolders::getSystemDir() {
    std::wstring directory = getFolderPath(kSystem);
    if (directory.empty()) directory = getSystemDirectory();
    if (directory.empty()) throw Exception(L"Couldn't retrieve system32 directory", VEK_ERROR_SYSTEM_DIR);
    return directory;
}
