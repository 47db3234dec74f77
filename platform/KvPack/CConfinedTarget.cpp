#include "KvPack/CConfinedTarget.h"

#include "KvPack/KvPack.h"
#include "KvPack/KvPackError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

std::vector<std::string> CConfinedTarget::SplitRelative(const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, "absolute name \"" + name + "\"");
    }
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, "name with a drive \"" + name + "\"");
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, "name climbing out with \"..\": \"" + name + "\"");
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

CConfinedTarget::CConfinedTarget(const std::string& destination, std::vector<std::string> parts)
    : m_destination(destination), m_parts(std::move(parts)) {
    m_dirFd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_DESTINATION, destination + ": " + ErrnoText(err));
    }
    try {
        OpenFolders();
    } catch (...) {
        ::close(m_dirFd);
        m_dirFd = -1;
        throw;
    }
}

void CConfinedTarget::OpenFolders() {
    for (size_t i = 0; i + 1 < m_parts.size(); ++i) {
        const std::string& part = m_parts[i];
        if (::mkdirat(m_dirFd, part.c_str(), 0755) != 0 && errno != EEXIST) {
            const int err = errno;
            throw CKvPackFailure(KVPACK_E_WRITE,
                                 Describe() + ": cannot create folder \"" + part + "\": " + ErrnoText(err));
        }
        const int next = ::openat(m_dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int err = errno;
            struct stat st {};
            if (err == ELOOP ||
                (::fstatat(m_dirFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))) {
                throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, Describe() + ": \"" + part + "\" is a symbolic link");
            }
            if (err == ENOTDIR) {
                throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": \"" + part + "\" is no folder");
            }
            throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
        }
        ::close(m_dirFd);
        m_dirFd = next;
    }
}

CConfinedTarget::~CConfinedTarget() {
    if (m_fileFd >= 0) ::close(m_fileFd);
    if (!m_tempName.empty()) ::unlinkat(m_dirFd, m_tempName.c_str(), 0);
    if (m_dirFd >= 0) ::close(m_dirFd);
}

std::string CConfinedTarget::Describe() const {
    std::string path = m_destination;
    for (const std::string& part : m_parts) path += "/" + part;
    return path;
}

void CConfinedTarget::MakeDirectory() {
    if (m_parts.empty()) return;
    const std::string& last = m_parts.back();
    if (::mkdirat(m_dirFd, last.c_str(), 0755) != 0 && errno != EEXIST) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
    }
    struct stat st {};
    if (::fstatat(m_dirFd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
    }
    if (S_ISLNK(st.st_mode)) throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, Describe() + " is a link");
    if (!S_ISDIR(st.st_mode)) throw CKvPackFailure(KVPACK_E_WRITE, Describe() + " exists and is no folder");
}

int CConfinedTarget::CreateFile(bool executable) {
    if (m_parts.empty()) throw CKvPackFailure(KVPACK_E_UNSAFE_NAME, "empty target name");
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".kvpack-%08x%08x.tmp", random(), random());
        const int fd =
            ::openat(m_dirFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
        if (fd >= 0) {
            m_fileFd = fd;
            m_tempName = name;
            return fd;
        }
        const int err = errno;
        if (err != EEXIST) throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
    }
    throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": no temporary name is free");
}

void CConfinedTarget::Commit(int64_t modified) {
    if (modified != 0) {
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
        ::futimens(m_fileFd, times);
    }
    const int fd = m_fileFd;
    m_fileFd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
    }
    if (::renameat(m_dirFd, m_tempName.c_str(), m_dirFd, m_parts.back().c_str()) != 0) {
        const int err = errno;
        throw CKvPackFailure(KVPACK_E_WRITE, Describe() + ": " + ErrnoText(err));
    }
    m_tempName.clear();
}
