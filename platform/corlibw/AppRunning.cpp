#include "corlibw/AppRunning.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string LockDirectory() {
    if (access("/run/lock", W_OK) == 0) return "/run/lock";
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime && access(runtime, W_OK) == 0)
        return runtime;
    return "/tmp";
}

// A bare name becomes a plain file name: anything but letters, digits, ".",
// "-" and "_" turns into "_", so that a name never leaves the directory.
std::string FileNameOf(const std::wstring& name) {
    std::string out;
    for (wchar_t c : name) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                           c == L'-' || c == L'_' || c == L'.';
        out += plain ? static_cast<char>(c) : '_';
    }
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "_" + out;
    return out + ".lock";
}

// Whether fd is locked by somebody: a shared lock cannot be had.
bool HeldByOther(int fd) {
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

}  // namespace

AppRunning::AppRunning(const std::wstring& name) : m_path(lockFilePath(name)) {}

AppRunning::~AppRunning() { unlock(); }

std::string AppRunning::lockFilePath(const std::wstring& name) {
    if (name.find(L'/') != std::wstring::npos) return WideToUtf8(name);
    return LockDirectory() + "/" + FileNameOf(name);
}

bool AppRunning::lock() {
    if (m_fd >= 0) return true;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            const int err = errno;
            throw Exception(L"The lock file " + Utf8ToWide(m_path) + L" cannot be opened: " + Utf8ToWide(strerror(err)),
                            err);
        }
        // A status probe holds a shared lock for an instant: a busy lock is
        // tried again for a short while before it counts as held.
        bool locked = false;
        for (int probe = 0; probe < 20 && !locked; ++probe) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0)
                locked = true;
            else if (errno == EWOULDBLOCK)
                usleep(5000);
            else
                break;
        }
        if (!locked) {
            close(fd);
            return false;
        }
        // The previous holder may have removed the file between our open and
        // our lock: then the lock is on a file nobody else can find; retry.
        struct stat byFd {
        }, byPath{};
        if (fstat(fd, &byFd) != 0 || stat(m_path.c_str(), &byPath) != 0 || byFd.st_dev != byPath.st_dev ||
            byFd.st_ino != byPath.st_ino) {
            close(fd);
            continue;
        }
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
            const int err = errno;
            close(fd);
            throw Exception(
                L"The lock file " + Utf8ToWide(m_path) + L" cannot be written: " + Utf8ToWide(strerror(err)), err);
        }
        m_fd = fd;
        return true;
    }
    return false;
}

void AppRunning::unlock() {
    if (m_fd < 0) return;
    // Removed while still locked, so that no new holder's file is removed.
    unlink(m_path.c_str());
    close(m_fd);
    m_fd = -1;
}

bool AppRunning::isRunning(const std::wstring& name) {
    const std::string path = lockFilePath(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool held = HeldByOther(fd);
    close(fd);
    return held;
}

pid_t AppRunning::runningPid(const std::wstring& name) {
    const std::string path = lockFilePath(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    pid_t pid = 0;
    if (HeldByOther(fd)) {
        char buffer[32] = {};
        const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
        if (n > 0) pid = static_cast<pid_t>(strtol(buffer, nullptr, 10));
    }
    close(fd);
    return pid;
}
