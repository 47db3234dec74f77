/*
 * Finds, reads and writes the connection string of the event database, which is kept in a settings
 * file in the data directory. That directory comes from the registry or else is the program's own.
 * Reading falls back to a default string when the file or its value is missing, while other
 * failures throw. Writing restricts the file to its owner before the new string goes into it.
 */
#include "EvhostDb/CEvhostDbSettings.h"

#include "EvhostDb/EvhostDbErrors.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
std::wstring ProgramDirectory() {
    const std::wstring program = GetProgramFilePath();
    // Without a known program path the current directory is used.
    if (program.empty()) return L".";
    return CPathString(program).GetPath();
}

std::wstring ErrnoText(int error) { return Utf8ToWide(strerror(error)); }
}  // namespace

CEvhostDbSettings::CEvhostDbSettings() : m_filePath(CPathString(GetEvhostDataPath()).getExtend(kFileName)) {}

CEvhostDbSettings::CEvhostDbSettings(std::wstring filePath) : m_filePath(std::move(filePath)) {}

std::wstring CEvhostDbSettings::GetEvhostDataPath() {
    std::wstring path;
    // DataPath goes before Path, and an entry that is present but empty counts as missing.
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kRegistryKey, L"DataPath", path) && !path.empty()) return path;
    if (ReadRegistryString(HKEY_LOCAL_MACHINE, kRegistryKey, L"Path", path) && !path.empty()) return path;
    return ProgramDirectory();
}

std::wstring CEvhostDbSettings::GetEmbeddedConnectionString(const std::wstring& dataPath) {
    std::wstring file = CPathString(dataPath).getExtend(kEmbeddedDatabaseName);
    // The path is put into the string without quoting. A semicolon would end the value early and
    // braces have a meaning of their own, so such a path is refused rather than cut.
    for (wchar_t c : file) {
        if (c == L';' || c == L'{' || c == L'}' || c == L'\n' || c == L'\r')
            throw Exception(L"The data directory " + dataPath + L" cannot be named in a connection string",
                            kEvhostDbErrorArgument);
    }
    // Always the "SQLite3" driver: Debian's "SQLite" entry names a library
    // that the package does not ship.
    return L"Driver=SQLite3;Database=" + file;
}

std::wstring CEvhostDbSettings::GetConnectionString() const {
    struct stat status;
    if (stat(WideToUtf8(m_filePath).c_str(), &status) != 0) {
        // A missing file, or a path through something that is not a directory, means that nothing
        // was configured. Other errors, such as denied access, must not lead silently to the
        // default database.
        if (errno == ENOENT || errno == ENOTDIR) return kDefaultConnectionString;
        throw Exception(L"The event database settings " + m_filePath + L" cannot be read: " + ErrnoText(errno),
                        kEvhostDbErrorSettings);
    }
    if (!S_ISREG(status.st_mode))
        throw Exception(L"The event database settings " + m_filePath + L" are not a file", kEvhostDbErrorSettings);
    // Mode 0640, for example, leaves 0040 and gives the warning; reading goes on regardless.
    if (status.st_mode & (S_IRWXG | S_IRWXO))
        KVLOG(KvLogWarning, L"The event database settings "
                                << m_filePath
                                << L" hold a password and may be read by others; make the file mode 0600");
    IniFile file;
    try {
        file.Load(m_filePath);
    } catch (const Exception& e) {
        throw Exception(L"The event database settings " + m_filePath + L" cannot be read: " + e.text(),
                        kEvhostDbErrorSettings);
    }
    std::wstring value = file.GetString(kSection, kConnectionStringKey);
    return value.empty() ? std::wstring(kDefaultConnectionString) : value;
}

void CEvhostDbSettings::SetConnectionString(const std::wstring& connectionString) const {
    const std::string path = WideToUtf8(m_filePath);
    // Make the file with mode 0600 before anything is written into it; a
    // rewrite keeps the mode of the file it replaces.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // The file was opened without O_TRUNC, so the settings already in it are still there for Load
    // below.
    if (fd < 0)
        throw Exception(L"The event database settings " + m_filePath + L" cannot be written: " + ErrnoText(errno),
                        kEvhostDbErrorSettings);
    // The mode given to open applies to a newly created file alone; this call also restricts one
    // that existed before.
    int chmodResult = fchmod(fd, 0600);
    // Saved at once, because close may change errno.
    int chmodError = errno;
    close(fd);
    if (chmodResult != 0)
        throw Exception(L"The event database settings " + m_filePath + L" cannot be made private: " +
                            ErrnoText(chmodError),
                        kEvhostDbErrorSettings);
    try {
        IniFile file;
        // Loaded before the change, so that the other entries are written back by Save.
        file.Load(m_filePath);
        file.WriteString(kSection, kConnectionStringKey, connectionString);
        file.Save(m_filePath);
    } catch (const Exception& e) {
        throw Exception(L"The event database settings " + m_filePath + L" cannot be written: " + e.text(),
                        kEvhostDbErrorSettings);
    }
}
