#include "service/ServerPaths.h"

#include "corlibw/CPathString.h"
#include "corlibw/FileUtils.h"
#include "corlibw/Registry.h"
#include "service/CKvConfiguration.h"
#include "service/CKvFileException.h"
#include "service/FileTools.h"

#include <mutex>

const wchar_t* const kServerRegistryKey = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";
const wchar_t* const kServerPathValue = L"ServerPath";
const wchar_t* const kServerDataPathValue = L"ServerDataPath";

namespace {

std::mutex g_pathMutex;
std::wstring g_serverPath;
std::wstring g_serverDataPath;

std::wstring ReadPathValue(const wchar_t* valueName) {
    std::wstring value;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, kServerRegistryKey, valueName, value)) return std::wstring();
    return value;
}

std::wstring InData(const std::wstring& name) { return CPathString(GetServerDataPath()).getExtend(name); }

}  // namespace

std::wstring GetServerPath() {
    std::lock_guard<std::mutex> lock(g_pathMutex);
    if (g_serverPath.empty()) g_serverPath = ReadPathValue(kServerPathValue);
    return g_serverPath;
}

std::wstring GetServerDataPath() {
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_serverDataPath.empty()) return g_serverDataPath;
    }
    std::wstring path = ReadPathValue(kServerDataPathValue);
    if (path.empty()) path = GetServerPath();
    std::lock_guard<std::mutex> lock(g_pathMutex);
    if (g_serverDataPath.empty()) g_serverDataPath = path;
    return g_serverDataPath;
}

std::wstring GetMessageFilePath() { return CPathString(GetServerPath()).getExtend(L"messages.txt"); }
std::wstring GetServerConfigFilePath() { return InData(L"vek.conf"); }
std::wstring GetServerIniPath() { return InData(L"talvos.ini"); }
std::wstring GetNodesFilePath() { return InData(L"Nodes.xml"); }

std::wstring GetSslKeyFilePath(const std::wstring& name) {
    if (!name.empty() && name[0] == L'/') return name;
    const std::wstring inData = CPathString(GetServerDataPath()).getExtend(L"ssl").getExtend(name);
    if (FileExists(inData)) return inData;
    return CPathString(GetServerPath()).getExtend(L"ssl").getExtend(name);
}
std::wstring GetLogsDirectory() { return InData(L"logs"); }
std::wstring GetEvhostLogPath() { return InData(L"logs/evhost.log"); }
std::wstring GetServerUpdateLogPath() { return InData(L"logs/Update_Server.log"); }

std::wstring GetProductUpdateKitLogPath(uint32_t softwareId) {
    return InData(L"logs/update_kit" + std::to_wstring(softwareId) + L".log");
}

std::wstring GetProductUpdateFilesLogPath(uint32_t softwareId) {
    return InData(L"logs/update_files" + std::to_wstring(softwareId) + L".log");
}

std::wstring GetReportsDirectory() {
    const std::wstring path = InData(L"Reports");
    DirectoryExists(path);
    return path;
}

std::wstring GetTempDirectory() {
    const std::wstring path = InData(L"Temp");
    DirectoryExists(path);
    DeleteDirectoryContents(path);
    return path;
}

std::wstring GetDataFilePath(const std::wstring& relativeName) { return InData(relativeName); }

std::wstring MakeUniqueDataFileName(const std::wstring& name) {
    std::wstring candidate = name;
    for (uint64_t suffix = 1; PathExists(GetDataFilePath(candidate)); ++suffix)
        candidate = name + std::to_wstring(suffix);
    return candidate;
}

std::wstring GetAccountDirectoryPath(const std::wstring& accountDirectoryName) { return InData(accountDirectoryName); }

std::wstring MakeLogsDirectory(const std::wstring& baseDirectory) {
    const std::wstring path = CPathString(baseDirectory).getExtend(L"logs");
    try {
        CreateDirectoryTree(path);
    } catch (const CKvFileException&) {
        // The caller logs into the directory or falls back; nothing to add.
    }
    return path;
}

void DeleteDirectoryContentsQuietly(const std::wstring& directory) {
    try {
        DeleteDirectoryContents(directory);
    } catch (const CKvFileException&) {
    }
}

std::wstring GetSessionLogsPath(const CKvConfiguration* configuration) {
    if (!configuration) return GetServerDataPath();
    return MakeLogsDirectory(configuration->GetDirectory());
}

std::wstring GetSessionTempPath(const CKvConfiguration& configuration) {
    return CPathString(configuration.GetDirectory()).getExtend(L"Temp");
}

void PrepareSessionTempDirectory(const CKvConfiguration& configuration) {
    const std::wstring path = GetSessionTempPath(configuration);
    DirectoryExists(path);
    DeleteDirectoryContentsQuietly(path);
}

std::wstring MakeVekClientType(const std::wstring& text) { return L"ClientType=Vek(" + text + L")"; }
