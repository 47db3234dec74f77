#include "service/FileTools.h"

#include "service/CKvFileException.h"

#include "corlibw/CPathString.h"
#include "corlibw/CSimpleFile.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/IniFile.h"
#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <mutex>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const wchar_t kProductKey[] = L"SOFTWARE\\ORLANI\\Dxr Enterprise Console";

std::string Native(const std::wstring& path) { return WideToUtf8(path); }

bool LstatOf(const std::wstring& path, struct stat& info) { return ::lstat(Native(path).c_str(), &info) == 0; }

}  // namespace

// ---- paths and directories -------------------------------------------------

bool PathExists(const std::wstring& path) {
    struct stat info;
    return ::stat(Native(path).c_str(), &info) == 0;
}

bool DirectoryExists(const std::wstring& path) { return DirExists(path, true); }

bool CreateDirectoryTree(const std::wstring& input) {
    std::wstring path = get_trim(input, TRIM_RIGHT);
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // A Windows network path: host, then a share name that starts with a
        // letter. The share is not reachable through this file system.
        const size_t afterHost = path.find(L'\\', 2);
        if (afterHost == std::wstring::npos || afterHost + 1 >= path.size() || !std::iswalpha(path[afterHost + 1]))
            return false;
        throw CKvFileException(EREMOTE);
    }
    if (path.empty()) return true;
    if (path.back() != L'/') path += L'/';
    for (size_t pos = path.find(L'/', 1); pos != std::wstring::npos; pos = path.find(L'/', pos + 1)) {
        const std::string prefix = Native(path.substr(0, pos));
        struct stat info;
        if (::stat(prefix.c_str(), &info) == 0) continue;
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) throw CKvFileException(static_cast<uint32_t>(errno));
    }
    return true;
}

bool DeleteDirectoryContents(const std::wstring& input) {
    std::wstring directory = input;
    if (directory.empty() || directory.back() != L'/') directory += L'/';
    // The directory named by the caller may be a link to one; what is inside
    // is never followed.
    struct stat info;
    if (::stat(Native(directory).c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;

    DIR* dir = ::opendir(Native(directory).c_str());
    if (!dir) throw CKvFileException(static_cast<uint32_t>(errno));
    struct Closer {
        DIR* d;
        ~Closer() { ::closedir(d); }
    } closer{dir};

    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) throw CKvFileException(static_cast<uint32_t>(errno));
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::wstring child = directory + Utf8ToWide(name);
        struct stat childInfo;
        if (!LstatOf(child, childInfo)) {
            if (errno == ENOENT) continue;  // removed meanwhile
            throw CKvFileException(static_cast<uint32_t>(errno));
        }
        if (S_ISDIR(childInfo.st_mode)) {
            DeleteDirectoryTree(child);
        } else if (::unlink(Native(child).c_str()) != 0 && errno != ENOENT) {
            // A link is removed itself: what it points to is left alone.
            throw CKvFileException(static_cast<uint32_t>(errno));
        }
    }
    return true;
}

bool DeleteDirectoryTree(const std::wstring& directory) {
    std::wstring link = directory;
    while (link.size() > 1 && link.back() == L'/') link.pop_back();
    struct stat info;
    if (LstatOf(link, info) && S_ISLNK(info.st_mode)) {
        // A link to a directory goes, what it points to stays.
        struct stat target;
        if (::stat(Native(link).c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
        if (::unlink(Native(link).c_str()) != 0) throw CKvFileException(static_cast<uint32_t>(errno));
        return true;
    }
    if (!DeleteDirectoryContents(directory)) return false;
    if (::rmdir(Native(directory).c_str()) != 0) throw CKvFileException(static_cast<uint32_t>(errno));
    return true;
}

bool BuildAdminSharePath(std::wstring& out, const std::wstring& host, const std::wstring& localPath) {
    if (localPath.size() < 3 || !std::iswalpha(localPath[0]) || localPath[1] != L':' || localPath[2] != L'\\')
        return false;
    std::wstring path = host.compare(0, 2, L"\\\\") == 0 ? host : L"\\\\" + host;
    path += L'\\';
    path += localPath[0];
    path += L'$';
    path += localPath.substr(2);
    out = std::move(path);
    return true;
}

std::wstring GetDirectoryPart(const std::wstring& path) {
    const size_t pos = path.find_last_of(L"/\\");
    return pos == std::wstring::npos ? path : path.substr(0, pos);
}

std::wstring GetFileName(const std::wstring& path) {
    const size_t pos = path.find_last_of(L"/\\");
    return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

std::wstring RemoveExtension(const std::wstring& path) {
    const size_t pos = path.rfind(L'.');
    return pos == std::wstring::npos ? path : path.substr(0, pos);
}

size_t FindLastOfAny(const std::wstring& text, const std::wstring& characters) {
    return characters.empty() ? std::wstring::npos : text.find_last_of(characters);
}

std::wstring ToBackslashes(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out)
        if (c == L'/') c = L'\\';
    return out;
}

std::wstring NormalizeSlashes(const std::wstring& path) {
    std::wstring out = path;
    for (wchar_t& c : out)
        if (c == L'\\') c = L'/';
    return out;
}

std::wstring JoinPath(const std::wstring& base, const std::wstring& part) { return CPathString(base).getExtend(part); }

std::wstring GetModulePath(void* module) {
    if (!module) {
        std::string buffer(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::wstring();
        buffer.resize(static_cast<size_t>(n));
        return Utf8ToWide(buffer);
    }
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name) return std::wstring();
    return Utf8ToWide(map->l_name);
}

std::wstring GetModuleDirectory(void* module) { return CPathString(GetModulePath(module)).GetPath(); }

namespace {

std::mutex g_pathsMutex;
std::wstring g_serverPath;
std::wstring g_serverDataPath;

}  // namespace

std::wstring GetServerPathOrProgramDirectory() {
    std::lock_guard<std::mutex> lock(g_pathsMutex);
    if (g_serverPath.empty()) {
        std::wstring value;
        if (GetRegKeyValue(HKEY_LOCAL_MACHINE, kProductKey, L"ServerPath", value) && !value.empty())
            g_serverPath = value;
        else
            g_serverPath = GetModuleDirectory(nullptr);
    }
    return g_serverPath;
}

std::wstring GetServerDataPathOrServerPath() {
    {
        std::lock_guard<std::mutex> lock(g_pathsMutex);
        if (!g_serverDataPath.empty()) return g_serverDataPath;
        std::wstring value;
        if (GetRegKeyValue(HKEY_LOCAL_MACHINE, kProductKey, L"ServerDataPath", value) && !value.empty()) {
            g_serverDataPath = value;
            return g_serverDataPath;
        }
    }
    const std::wstring fallback = GetServerPathOrProgramDirectory();
    std::lock_guard<std::mutex> lock(g_pathsMutex);
    if (g_serverDataPath.empty()) g_serverDataPath = fallback;
    return g_serverDataPath;
}

// ---- files -------------------------------------------------------------------

bool GetFileLength(const std::wstring& path, uint64_t& size) {
    try {
        CSimpleFile file(path, "rb");
        file.SetEndPos();
        size = static_cast<uint64_t>(file.GetPos());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool ReadWholeFile(const std::wstring& path, std::vector<char>& buffer, uint64_t& size) {
    try {
        const std::string bytes = ReadFileBytes(path);
        buffer.assign(bytes.begin(), bytes.end());
        buffer.push_back('\0');
        size = static_cast<uint64_t>(bytes.size()) + 1;
        return true;
    } catch (const Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IsUnicodeFileSafe(const std::wstring& path) {
    try {
        return IsUnicodeFile(path);
    } catch (...) {
        return false;
    }
}

// ---- profiles and system texts ------------------------------------------------

bool ReadIniString(const std::wstring& section, const std::wstring& key, const std::wstring& defaultValue,
                   std::wstring& out, const std::wstring& file) {
    const std::wstring value = GetPrivateProfileStringW(section, key, defaultValue, file);
    if (value.empty()) return false;
    out = value;
    return true;
}

std::wstring CreateUuidString() {
    uint8_t bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception(L"No random bytes for a UUID: " + Utf8ToWide(std::strerror(errno)), errno);
        }
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4, random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static const wchar_t hex[] = L"0123456789abcdef";
    std::wstring text;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += L'-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

std::wstring GetSystemErrorText(uint32_t code) {
    const char* description = ::strerrordesc_np(static_cast<int>(code));
    if (!description || code > 0x7FFFFFFFu) return std::wstring();
    return get_trim(Utf8ToWide(description), TRIM_BOTH);
}
