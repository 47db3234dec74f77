#pragma once
// The server's settings in "talvos.ini" of the server data directory:
//   [Nodes] NodeSaveInterval  seconds between two saves of the node tree (1800)
// The same file holds the console accounts in sections of their own, which
// the account repository reads and writes.

#include "service/CIniFileConfigReader.h"

#include <cstdint>
#include <string>

class CKvLocalizedLogFile;

class CKvServerConfiguration : public CIniFileConfigReader {
public:
    explicit CKvServerConfiguration(const std::wstring& directory);
    ~CKvServerConfiguration() override;

    // Read or write "talvos.ini" in the directory.
    bool Load();
    bool Save();

    uint32_t GetNodeSaveInterval() const { return m_nodeSaveInterval; }
    void SetNodeSaveInterval(uint32_t seconds) { m_nodeSaveInterval = seconds; }

    const std::wstring& GetDirectory() const { return m_directory; }
    std::wstring GetIniPath() const;
    // The software repository's root: the directory extended by "Software".
    std::wstring GetSoftwareDirectory() const;
    // The repository's index file name, "Software.ini".
    std::wstring GetSoftwareIniName() const;

    // The log that receives the software repository's messages (not owned).
    void SetLogFile(CKvLocalizedLogFile* logFile) { m_logFile = logFile; }
    CKvLocalizedLogFile* GetLogFile() const { return m_logFile; }

private:
    uint32_t m_nodeSaveInterval = 1800;
    std::wstring m_directory;
    CKvLocalizedLogFile* m_logFile = nullptr;
    CIniFileConfigTable m_table;
};
