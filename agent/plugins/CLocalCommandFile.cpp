#include "plugins/CLocalCommandFile.h"

#include "plugins/LocalCommandChannelNames.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

std::wstring SystemError(int err) { return Utf8ToWide(std::strerror(err)); }

[[noreturn]] void Refuse(const std::wstring& path, const std::wstring& reason) {
    throw Exception(L"The command file " + path + L" is refused: " + reason, -1);
}

// The checks of an open command file.
void CheckOpenFile(int fd, const std::wstring& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        throw Exception(L"Cannot examine " + path + L": " + SystemError(err), err);
    }
    if (!S_ISREG(st.st_mode)) Refuse(path, L"it is not a plain file");
    if (st.st_uid != ::geteuid())
        Refuse(path,
               L"it belongs to user " + std::to_wstring(st.st_uid) + L", not to user " + std::to_wstring(::geteuid()));
    if ((st.st_mode & kWritableByOthers) != 0) Refuse(path, L"other users may write it");
    if (st.st_nlink != 1) Refuse(path, L"it has more than one name");
}

}  // namespace

std::wstring CLocalCommandFile::PathIn(const std::wstring& dataDirectory) {
    return CPathString(dataDirectory).getExtend(LOCAL_COMMAND_FILE);
}

void CLocalCommandFile::CheckDirectory(const std::wstring& directory) {
    struct stat st {};
    if (::stat(WideToUtf8(directory).c_str(), &st) != 0) {
        const int err = errno;
        throw Exception(L"Cannot examine the directory " + directory + L": " + SystemError(err), err);
    }
    if (!S_ISDIR(st.st_mode)) throw Exception(L"The data directory " + directory + L" is not a directory", -1);
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        throw Exception(L"The data directory " + directory + L" belongs to user " + std::to_wstring(st.st_uid) +
                            L"; the local command channel is not used there",
                        -1);
    if ((st.st_mode & kWritableByOthers) != 0)
        throw Exception(L"Other users may write the data directory " + directory +
                            L"; the local command channel is not used there",
                        -1);
}

void CLocalCommandFile::SecureDirectory(const std::wstring& directory) {
    const std::string narrow = WideToUtf8(directory);
    struct stat st {};
    if (::stat(narrow.c_str(), &st) != 0) {
        CreateDir(directory);
        if (::chmod(narrow.c_str(), 0700) != 0) {
            const int err = errno;
            throw Exception(L"Cannot restrict the access to " + directory + L": " + SystemError(err), err);
        }
    } else if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & kWritableByOthers) != 0) {
        KVLOG(KvLogWarning, L"Other users could write the data directory " << directory << L"; they no longer can");
        if (::chmod(narrow.c_str(), st.st_mode & 07777 & ~kWritableByOthers) != 0) {
            const int err = errno;
            throw Exception(L"Cannot restrict the access to " + directory + L": " + SystemError(err), err);
        }
    }
    CheckDirectory(directory);
}

CLocalCommandFile::CLocalCommandFile(const std::wstring& path, Side side) : m_path(path) {
    const std::wstring directory = CPathString(path).GetPath();
    CheckDirectory(directory.empty() ? std::wstring(L".") : directory);
    int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (side == Side::Client) flags |= O_CREAT;
    m_fd = ::open(WideToUtf8(path).c_str(), flags, 0600);
    if (m_fd < 0) {
        const int err = errno;
        if (err == ELOOP) Refuse(path, L"it is a symbolic link");
        throw Exception(L"Cannot open the command file " + path + L": " + SystemError(err), err);
    }
    try {
        CheckOpenFile(m_fd, path);
        if (side == Side::Client) {
            int rc;
            do {
                rc = ::flock(m_fd, LOCK_EX);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                const int err = errno;
                throw Exception(L"Cannot lock the command file " + path + L": " + SystemError(err), err);
            }
        }
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

CLocalCommandFile::~CLocalCommandFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::vector<std::wstring> CLocalCommandFile::ReadLines() {
    std::string bytes;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw Exception(L"Cannot read the command file " + m_path + L": " + SystemError(err), err);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        offset += n;
        if (bytes.size() > MAX_FILE_SIZE)
            throw Exception(L"The command file " + m_path + L" is too large for a command", -1);
    }
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
        static_cast<unsigned char>(bytes[1]) != 0xFE)
        throw Exception(L"The command file " + m_path + L" does not begin with the UTF-16 byte-order mark", -1);
    const std::wstring text = Utf16LEToWide(std::string_view(bytes).substr(2));
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(L'\n', start);
        const size_t stop = end == std::wstring::npos ? text.size() : end;
        lines.push_back(get_trim(std::wstring_view(text).substr(start, stop - start)));
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return lines;
}

void CLocalCommandFile::WriteLines(const std::vector<std::wstring>& lines) {
    std::string bytes("\xFF\xFE", 2);
    for (const std::wstring& line : lines) bytes += WideToUtf16LE(line + L"\n");
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0 ||
        !WriteAllToDescriptor(m_fd, bytes.data(), bytes.size())) {
        const int err = errno;
        throw Exception(L"Cannot write the command file " + m_path + L": " + SystemError(err), err);
    }
}
