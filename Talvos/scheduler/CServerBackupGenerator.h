#pragma once
// The server backup: "serverbackup.zip" in a console session's temporary
// directory, holding the server's data directory, the update mirror's
// configuration and logs, and every account directory. Temporary
// directories (uploads and archives of the consoles) and pid files are left
// out. The archive is readable by the server's user only.

#include "scheduler/CBackupGenerator.h"

#include <string>
#include <vector>

struct ServerBackupSources {
    std::wstring tempDirectory;  // the session's, where the archive goes
    std::wstring dataDirectory;
    std::wstring mirrorDataDirectory;
    std::vector<std::wstring> accountDirectories;
};

class CServerBackupGenerator : public CBackupGenerator {
public:
    static constexpr const wchar_t* kArchiveName = L"serverbackup.zip";

    // zipProgram empty: "zip" of the server's program directory when it is
    // there, else the system's.
    explicit CServerBackupGenerator(ServerBackupSources sources, std::wstring zipProgram = std::wstring());

    // Builds the archive anew; its path. A failure throws and leaves no
    // archive behind.
    bool Generate(std::wstring& archivePath);

    static std::wstring DefaultZipProgram();

private:
    ServerBackupSources m_sources;
};
