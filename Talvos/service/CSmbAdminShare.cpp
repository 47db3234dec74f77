#include "service/CSmbAdminShare.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include <libsmbclient.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_NOT_READY = 21;
constexpr uint32_t ERROR_WRITE_FAULT = 29;
constexpr uint32_t ERROR_READ_FAULT = 30;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_FILE_EXISTS = 80;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_DISK_FULL = 112;
constexpr uint32_t ERROR_INVALID_NAME = 123;
constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
constexpr uint32_t ERROR_LOGON_FAILURE = 1326;

// Deep enough for any installer directory; a deeper tree is a loop or an attack.
constexpr int kMaxTreeDepth = 64;
constexpr size_t kCopyChunk = 64 * 1024;

// Cuts a credential to what the library's buffers hold.
void CopyField(char* target, int length, const std::string& value) {
    if (length <= 0) return;
    const size_t n = std::min(value.size(), static_cast<size_t>(length - 1));
    std::memcpy(target, value.data(), n);
    target[n] = '\0';
}

bool HasControlCharacter(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

// A name that a Windows path can carry: no control characters, wildcards or
// reserved punctuation, not "." or "..".
bool IsPlainName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..") return false;
    if (HasControlCharacter(name)) return false;
    return name.find_first_of(L"<>:\"|?*/\\") == std::wstring::npos;
}

std::string PercentEncode(const std::string& bytes) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || std::strchr("-._~$!&'()+,;=@", c) != nullptr) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Several jobs use shares at once, each with its own context. The library
// keeps global state behind its contexts and this build offers no thread
// support of its own, so its calls are made one at a time.
std::recursive_mutex& LibraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

std::unique_ptr<IAdminShare> MakeSmbAdminShare() { return std::make_unique<CSmbAdminShare>(); }

CSmbAdminShare::CSmbAdminShare() = default;

CSmbAdminShare::~CSmbAdminShare() { Disconnect(); }

uint32_t CSmbAdminShare::WindowsErrorFromErrno(int error, bool connecting) {
    switch (error) {
    case 0: return 0;
    case EACCES: return ERROR_ACCESS_DENIED;
    // libsmbclient reports a refused logon as EPERM (NT_STATUS_LOGON_FAILURE
    // and the disabled or expired account forms).
    case EPERM: return connecting ? ERROR_LOGON_FAILURE : ERROR_ACCESS_DENIED;
    case ENOENT: return connecting ? ERROR_BAD_NETPATH : ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
    case EILSEQ: return ERROR_INVALID_NAME;
    case ENOSPC: return ERROR_DISK_FULL;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case ENODEV: return ERROR_NOT_READY;
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case ENXIO:
    case EPIPE:
    case ENOTCONN: return ERROR_BAD_NETPATH;
    default: return connecting ? ERROR_BAD_NETPATH : ERROR_WRITE_FAULT;
    }
}

bool CSmbAdminShare::ShareUrl(const std::wstring& host, const std::wstring& sharePath, std::string& url) {
    std::wstring path = sharePath;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    const std::wstring prefix = L"\\\\" + host + L"\\";
    if (host.empty() || path.size() < prefix.size() || std::wstring_view(path).substr(0, prefix.size()) != prefix)
        return false;
    std::vector<std::wstring> names;
    size_t start = prefix.size();
    while (start <= path.size()) {
        const size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (names.empty()) return false;
    std::wstring share = names.front();
    std::transform(share.begin(), share.end(), share.begin(), [](wchar_t c) { return std::towupper(c); });
    if (share != L"C$") return false;
    std::string result = "smb://" + PercentEncode(WideToUtf8(host)) + "/C$";
    for (size_t i = 1; i < names.size(); ++i) {
        if (!IsPlainName(names[i])) return false;
        result += "/" + PercentEncode(WideToUtf8(names[i]));
    }
    url = result;
    return true;
}

void CSmbAdminShare::AuthCallback(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupLength,
                                  char* user, int userLength, char* password, int passwordLength) {
    const auto* self = static_cast<const CSmbAdminShare*>(smbc_getOptionUserData(context));
    if (self == nullptr) return;
    if (!self->m_domain.empty()) CopyField(workgroup, workgroupLength, self->m_domain);
    CopyField(user, userLength, self->m_user);
    CopyField(password, passwordLength, self->m_password);
}

uint32_t CSmbAdminShare::Connect(const CIpAddress& address, const std::wstring& login, const std::wstring& password) {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    Disconnect();
    if (!address.IsValid()) return ERROR_BAD_NETPATH;
    if (HasControlCharacter(login) || HasControlCharacter(password)) return ERROR_INVALID_PARAMETER;
    m_host = address.ToString();
    const size_t slash = login.find(L'\\');
    m_domain = slash == std::wstring::npos ? std::string() : WideToUtf8(login.substr(0, slash));
    m_user = WideToUtf8(slash == std::wstring::npos ? login : login.substr(slash + 1));
    m_password = WideToUtf8(password);

    SMBCCTX* context = smbc_new_context();
    if (context == nullptr) return ERROR_NOT_READY;
    smbc_setOptionUserData(context, this);
    smbc_setFunctionAuthDataWithContext(context, &CSmbAdminShare::AuthCallback);
    // Never a guest or anonymous session; an empty login takes the server
    // account's Kerberos ticket and nothing else.
    smbc_setOptionNoAutoAnonymousLogin(context, 1);
    const bool kerberos = m_user.empty();
    smbc_setOptionUseKerberos(context, kerberos ? 1 : 0);
    smbc_setOptionFallbackAfterKerberos(context, 0);
    smbc_setOptionUseCCache(context, kerberos ? 1 : 0);
    smbc_setOptionProtocols(context, "SMB2_02", nullptr);
    smbc_setDebug(context, 0);
    if (smbc_init_context(context) == nullptr) {
        const int error = errno;
        smbc_free_context(context, 1);
        KVLOG(KvLogDebug, L"The SMB client cannot be set up: " << Utf8ToWide(std::strerror(error)));
        return ERROR_NOT_READY;
    }
    m_context = context;

    // The server's list of shares needs a session and nothing more: a
    // refusal there is the logon's (libsmbclient tells no NT status, and a
    // refused logon and a refused folder both read EACCES).
    const std::string server = "smb://" + PercentEncode(WideToUtf8(m_host)) + "/";
    if (SMBCFILE* shares = smbc_getFunctionOpendir(m_context)(m_context, server.c_str())) {
        smbc_getFunctionClosedir(m_context)(m_context, shares);
    } else if (errno == EACCES || errno == EPERM) {
        Disconnect();
        return ERROR_LOGON_FAILURE;
    }

    std::string root;
    ShareUrl(m_host, L"\\\\" + m_host + L"\\C$", root);
    // Reading: the root can be listed.
    SMBCFILE* dir = smbc_getFunctionOpendir(m_context)(m_context, root.c_str());
    if (dir == nullptr) {
        const uint32_t code = WindowsErrorFromErrno(errno, true);
        Disconnect();
        return code;
    }
    smbc_getFunctionClosedir(m_context)(m_context, dir);
    // Writing: a probe file can be made there and removed again.
    static std::atomic<unsigned> probeCount{0};
    const std::string probe =
        root + "/.kv-access-" + std::to_string(::getpid()) + "-" + std::to_string(probeCount.fetch_add(1));
    SMBCFILE* file = smbc_getFunctionOpen(m_context)(m_context, probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (file == nullptr) {
        const int error = errno;
        Disconnect();
        return error == EPERM ? ERROR_ACCESS_DENIED : WindowsErrorFromErrno(error, false);
    }
    smbc_getFunctionClose(m_context)(m_context, file);
    smbc_getFunctionUnlink(m_context)(m_context, probe.c_str());
    return 0;
}

void CSmbAdminShare::Disconnect() {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    if (m_context != nullptr) {
        smbc_free_context(m_context, 1);
        m_context = nullptr;
    }
    // The password leaves memory with the connection.
    std::fill(m_password.begin(), m_password.end(), '\0');
    m_password.clear();
}

uint32_t CSmbAdminShare::CreateDirectoryTree(const std::wstring& sharePath) {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    if (m_context == nullptr) return ERROR_NOT_READY;
    std::string url;
    if (!ShareUrl(m_host, sharePath, url)) return ERROR_INVALID_NAME;
    const std::string rootUrl = "smb://" + PercentEncode(WideToUtf8(m_host)) + "/C$";
    // Each directory below the share's root, the shortest first.
    size_t pos = rootUrl.size();
    while (pos < url.size()) {
        size_t next = url.find('/', pos + 1);
        if (next == std::string::npos) next = url.size();
        const std::string part = url.substr(0, next);
        struct stat st {};
        if (smbc_getFunctionStat(m_context)(m_context, part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        } else if (smbc_getFunctionMkdir(m_context)(m_context, part.c_str(), 0755) != 0 && errno != EEXIST) {
            return WindowsErrorFromErrno(errno, false);
        }
        pos = next;
    }
    return 0;
}

uint32_t CSmbAdminShare::CopyFileTo(const std::wstring& localPath, const std::wstring& sharePath) {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    if (m_context == nullptr) return ERROR_NOT_READY;
    std::string url;
    if (!ShareUrl(m_host, sharePath, url)) return ERROR_INVALID_NAME;
    const int local = ::open(WideToUtf8(localPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (local < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    SMBCFILE* file = smbc_getFunctionOpen(m_context)(m_context, url.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (file == nullptr) {
        const int error = errno;
        ::close(local);
        return WindowsErrorFromErrno(error, false);
    }
    uint32_t result = 0;
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const ssize_t got = ::read(local, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            result = ERROR_READ_FAULT;
            break;
        }
        if (got == 0) break;
        size_t done = 0;
        while (done < static_cast<size_t>(got)) {
            const ssize_t put = smbc_getFunctionWrite(m_context)(m_context, file, buffer.data() + done,
                                                                 static_cast<size_t>(got) - done);
            if (put <= 0) {
                result = put == 0 ? ERROR_WRITE_FAULT : WindowsErrorFromErrno(errno, false);
                break;
            }
            done += static_cast<size_t>(put);
        }
        if (result != 0) break;
    }
    ::close(local);
    if (smbc_getFunctionClose(m_context)(m_context, file) != 0 && result == 0)
        result = WindowsErrorFromErrno(errno, false);
    return result;
}

uint32_t CSmbAdminShare::ReadFile(const std::wstring& sharePath, uint64_t offset, size_t maxBytes, std::string& bytes) {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    bytes.clear();
    if (m_context == nullptr) return ERROR_NOT_READY;
    std::string url;
    if (!ShareUrl(m_host, sharePath, url)) return ERROR_INVALID_NAME;
    SMBCFILE* file = smbc_getFunctionOpen(m_context)(m_context, url.c_str(), O_RDONLY, 0);
    if (file == nullptr) return WindowsErrorFromErrno(errno, false);
    uint32_t result = 0;
    if (offset > 0 && smbc_getFunctionLseek(m_context)(m_context, file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        result = WindowsErrorFromErrno(errno, false);
    } else {
        std::vector<char> buffer(std::min(maxBytes, kCopyChunk));
        while (bytes.size() < maxBytes && !buffer.empty()) {
            const size_t want = std::min(buffer.size(), maxBytes - bytes.size());
            const ssize_t got = smbc_getFunctionRead(m_context)(m_context, file, buffer.data(), want);
            if (got < 0) {
                result = WindowsErrorFromErrno(errno, false);
                break;
            }
            if (got == 0) break;
            bytes.append(buffer.data(), static_cast<size_t>(got));
        }
    }
    smbc_getFunctionClose(m_context)(m_context, file);
    return result;
}

uint32_t CSmbAdminShare::RemoveTreeUrl(const std::string& url, int depth) {
    if (depth > kMaxTreeDepth) return ERROR_INVALID_NAME;
    SMBCFILE* dir = smbc_getFunctionOpendir(m_context)(m_context, url.c_str());
    if (dir == nullptr) return WindowsErrorFromErrno(errno, false);
    std::vector<std::pair<std::string, bool>> entries;
    while (struct smbc_dirent* entry = smbc_getFunctionReaddir(m_context)(m_context, dir)) {
        const std::string name(entry->name);
        if (name == "." || name == "..") continue;
        entries.emplace_back(name, entry->smbc_type == SMBC_DIR);
    }
    smbc_getFunctionClosedir(m_context)(m_context, dir);
    for (const auto& [name, isDir] : entries) {
        const std::string child = url + "/" + PercentEncode(name);
        if (isDir) {
            if (const uint32_t code = RemoveTreeUrl(child, depth + 1); code != 0) return code;
        } else if (smbc_getFunctionUnlink(m_context)(m_context, child.c_str()) != 0) {
            return WindowsErrorFromErrno(errno, false);
        }
    }
    if (smbc_getFunctionRmdir(m_context)(m_context, url.c_str()) != 0) return WindowsErrorFromErrno(errno, false);
    return 0;
}

uint32_t CSmbAdminShare::RemoveTree(const std::wstring& sharePath) {
    std::lock_guard<std::recursive_mutex> library(LibraryLock());
    if (m_context == nullptr) return ERROR_NOT_READY;
    std::string url;
    if (!ShareUrl(m_host, sharePath, url)) return ERROR_INVALID_NAME;
    // The share's root itself is never removed.
    if (url == "smb://" + PercentEncode(WideToUtf8(m_host)) + "/C$") return ERROR_ACCESS_DENIED;
    struct stat st {};
    if (smbc_getFunctionStat(m_context)(m_context, url.c_str(), &st) != 0)
        return errno == ENOENT ? 0 : WindowsErrorFromErrno(errno, false);
    if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return RemoveTreeUrl(url, 0);
}
