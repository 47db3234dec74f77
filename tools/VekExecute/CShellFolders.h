#pragma once
// The standard directories that VekExecute's placeholders stand for, as this
// platform has them:
//
//   folder                    id  directory  fallback
//   common application data   35  /var/lib   the value "AppData" of the current
//                                            user's key (kUserShellFoldersKey)
//                                            in the registry file
//   Windows directory         36  /usr       the directory above the system
//                                            directory that the C library names
//   system directory          37  /usr/bin   the first existing directory of the
//                                            C library's standard PATH
//
// A folder counts only when it exists as a directory. The primitive queries
// are virtual so that a test can make one of them fail.

#include <string>

class CShellFolders {
public:
    static constexpr int kCommonAppData = 35;
    static constexpr int kWindows = 36;
    static constexpr int kSystem = 37;

    static constexpr const wchar_t* kUserShellFoldersKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    static constexpr const wchar_t* kUserAppDataValue = L"AppData";

    CShellFolders() = default;
    virtual ~CShellFolders() = default;

    CShellFolders(const CShellFolders&) = delete;
    CShellFolders& operator=(const CShellFolders&) = delete;

    // The current path of a folder of the table; "" when the folder is not
    // known or does not exist.
    virtual std::wstring getFolderPath(int folderId);
    // What the system names as its Windows and system directories; "" when
    // it names none.
    virtual std::wstring getSystemWindowsDirectory();
    virtual std::wstring getSystemDirectory();
    // Reads a text value under the current user's key of the registry into
    // result; leaves result as it was when the key or the value is missing.
    virtual void readUserShellFolder(const std::wstring& key, const std::wstring& valueName, std::wstring& result);

    // The three directories with their fallbacks. Each throws Exception with
    // its code (VekExitCode.h) and text when neither source gives one.
    std::wstring getCommonAppDataDir();
    std::wstring getWindowsDir();
    std::wstring getSystemDir();
};
