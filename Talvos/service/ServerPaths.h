#pragma once
// Where the server finds its files. Two registry values under
// HKEY_LOCAL_MACHINE\SOFTWARE\ORLANI\Dxr Enterprise Console root everything:
//   ServerPath      the program directory (program, libraries, messages.txt)
//   ServerDataPath  the data directory (settings, node file, logs, accounts);
//                   when absent, the program directory serves as data directory.
// Both are kept once read with a non-empty result; an empty result is not
// kept, so a later call reads the registry again. With neither value every
// path below is relative to the current directory.
//
// Directories are returned without a trailing separator.

#include <cstdint>
#include <string>

class CKvConfiguration;

// The registry key of the server's paths (under HKEY_LOCAL_MACHINE) and its
// two values.
extern const wchar_t* const kServerRegistryKey;
extern const wchar_t* const kServerPathValue;
extern const wchar_t* const kServerDataPathValue;

std::wstring GetServerPath();
std::wstring GetServerDataPath();

// Fixed paths (nothing is created).
std::wstring GetMessageFilePath();       // program/messages.txt
std::wstring GetServerConfigFilePath();  // data/vek.conf
std::wstring GetServerIniPath();         // data/talvos.ini
std::wstring GetNodesFilePath();         // data/Nodes.xml
std::wstring GetLogsDirectory();         // data/logs
std::wstring GetEvhostLogPath();         // data/logs/evhost.log
std::wstring GetServerUpdateLogPath();   // data/logs/Update_Server.log
// data/logs/update_kit<id>.log and data/logs/update_files<id>.log (id in decimal).
std::wstring GetProductUpdateKitLogPath(uint32_t softwareId);
std::wstring GetProductUpdateFilesLogPath(uint32_t softwareId);

// data/Reports, created when missing.
std::wstring GetReportsDirectory();
// data/Temp, created when missing and then emptied; a failure to empty it
// throws CKvFileException.
std::wstring GetTempDirectory();

// data + a relative name.
std::wstring GetDataFilePath(const std::wstring& relativeName);
// The server's SSL key file of that name (ssl_key_file): an absolute name as
// it stands; a relative one below data/ssl, else below the program's ssl.
std::wstring GetSslKeyFilePath(const std::wstring& name);
// The first of name, name1, name2, ... (decimal suffix appended directly)
// that names nothing in the data directory; the relative name.
std::wstring MakeUniqueDataFileName(const std::wstring& name);

// The directory of a console account: data + the account's directory name.
std::wstring GetAccountDirectoryPath(const std::wstring& accountDirectoryName);

// base/logs, created with all missing levels; a failure to create it is
// ignored and the path returned in any case.
std::wstring MakeLogsDirectory(const std::wstring& baseDirectory);
// Empties a directory, ignoring a CKvFileException.
void DeleteDirectoryContentsQuietly(const std::wstring& directory);

// A console session's directories, from the session's job configuration
// (its directory is the account's directory). Without a configuration the
// logs path is the data directory.
std::wstring GetSessionLogsPath(const CKvConfiguration* configuration);
std::wstring GetSessionTempPath(const CKvConfiguration& configuration);
// Makes sure the session's temporary directory exists, then empties it,
// ignoring file errors. Called when a session's configuration is set.
void PrepareSessionTempDirectory(const CKvConfiguration& configuration);

// The client identification the server gives the update mirror:
// "ClientType=Vek(" + text + ")".
std::wstring MakeVekClientType(const std::wstring& text);
