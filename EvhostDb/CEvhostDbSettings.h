#pragma once
// Where the event database is: the ODBC connection string, kept in the
// configuration file "EvhostDb.ini" in the event manager's data directory
//
//   [database]
//   connection_string=UID=ev_host;PWD=kd_tpw;DSN=ev_host
//
// The file holds a password, so it is written with mode 0600 (and reading a
// file that others may read logs a warning). Without the file, or without the
// key, the built-in connection string below is used. The event manager and
// SchemaLift read the same file.
//
// The data directory is the registry value DataPath of
// HKEY_LOCAL_MACHINE\SOFTWARE\ORLANI\Dxr Enterprise Console\Evhost, else its
// value Path, else the directory of the running program.

#include <string>

class CEvhostDbSettings {
public:
    static constexpr const wchar_t* kDefaultConnectionString = L"UID=ev_host;PWD=kd_tpw;DSN=ev_host";
    static constexpr const wchar_t* kFileName = L"EvhostDb.ini";
    static constexpr const wchar_t* kSection = L"database";
    static constexpr const wchar_t* kConnectionStringKey = L"connection_string";
    static constexpr const wchar_t* kRegistryKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console\\Evhost";
    // The file of the embedded SQLite database in the data directory.
    static constexpr const wchar_t* kEmbeddedDatabaseName = L"ev_host.db";

    // The settings of the configuration file in the event manager's data directory.
    CEvhostDbSettings();
    // The settings of another file.
    explicit CEvhostDbSettings(std::wstring filePath);

    const std::wstring& GetFilePath() const { return m_filePath; }

    // The connection string of the file, or the built-in one. Throws
    // Exception (kEvhostDbErrorSettings) when the file exists but cannot be
    // read.
    std::wstring GetConnectionString() const;
    // Stores a connection string in the file (created with mode 0600, other
    // lines kept). Throws Exception (kEvhostDbErrorSettings) on failure.
    void SetConnectionString(const std::wstring& connectionString) const;

    // The event manager's data directory (see above).
    static std::wstring GetEvhostDataPath();
    // The connection string of the embedded default: the SQLite ODBC driver
    // with the database file kEmbeddedDatabaseName in dataPath. Throws
    // Exception (kEvhostDbErrorArgument) for a path that a connection string
    // cannot carry.
    static std::wstring GetEmbeddedConnectionString(const std::wstring& dataPath);

private:
    std::wstring m_filePath;
};
