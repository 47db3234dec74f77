#include "sessions/CSshKeyStore.h"

#include "sessions/ConsoleOperationFrame.h"

#include "corlibw/StringConv.h"
#include "service/ServerPaths.h"

#include <openssl/rand.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFileNotCreated = 7115;
constexpr const wchar_t* kKeyNamePrefix = L"SSH";
constexpr size_t kRandomBytes = 16;

// The file of that path created anew for writing by this process alone;
// -1 when it cannot be (an existing file is never reused).
int CreatePrivateFile(const std::wstring& path) {
    return ::open(WideToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool ReadAll(const std::wstring& path, std::string& out) {
    const int fd = ::open(WideToUtf8(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return ok;
}

bool IsLowerHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }

}  // namespace

CSshKeyStore::CSshKeyStore() : CSshKeyStore(GetDataFilePath(L"SSHKeys")) {}

CSshKeyStore::CSshKeyStore(std::wstring directory) : m_directory(std::move(directory)) {}

void CSshKeyStore::EnsureDirectory() const {
    const std::string path = WideToUtf8(m_directory);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) ThrowServerMessage(-1, kFileNotCreated, m_directory);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        ThrowServerMessage(-1, kFileNotCreated, m_directory);
    // Only the server may list the keys.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        ThrowServerMessage(-1, kFileNotCreated, m_directory);
}

std::wstring CSshKeyStore::CreateKey(const std::wstring& passPhrase, std::wstring& keyPath) const {
    EnsureDirectory();
    unsigned char random[kRandomBytes];
    if (RAND_bytes(random, sizeof random) != 1) ThrowServerMessage(-1, kFileNotCreated, m_directory);
    std::wstring name = kKeyNamePrefix;
    static const wchar_t kDigits[] = L"0123456789abcdef";
    for (unsigned char byte : random) {
        name += kDigits[byte >> 4];
        name += kDigits[byte & 0xF];
    }
    const std::wstring path = m_directory + L"/" + name;
    const int keyFile = CreatePrivateFile(path);
    if (keyFile < 0) ThrowServerMessage(-1, kFileNotCreated, path);
    ::close(keyFile);
    if (!passPhrase.empty()) {
        const std::wstring passPath = path + kPassPhraseSuffix;
        const int passFile = CreatePrivateFile(passPath);
        const bool written = passFile >= 0 && WriteAll(passFile, WideToUtf8(passPhrase));
        if (passFile >= 0 && ::close(passFile) != 0) {
            // A failed close may have lost the text.
            ::unlink(WideToUtf8(passPath).c_str());
            ::unlink(WideToUtf8(path).c_str());
            ThrowServerMessage(-1, kFileNotCreated, passPath);
        }
        if (!written) {
            if (passFile >= 0) ::unlink(WideToUtf8(passPath).c_str());
            ::unlink(WideToUtf8(path).c_str());
            ThrowServerMessage(-1, kFileNotCreated, passPath);
        }
    }
    keyPath = path;
    return std::wstring(kIdentifierPrefix) + name;
}

std::wstring CSshKeyStore::KeyNameOf(const std::wstring& identifier) {
    const std::wstring prefix = kIdentifierPrefix;
    if (identifier.size() != prefix.size() + 3 + 2 * kRandomBytes || identifier.compare(0, prefix.size(), prefix) != 0)
        return std::wstring();
    const std::wstring name = identifier.substr(prefix.size());
    if (name.compare(0, 3, kKeyNamePrefix) != 0) return std::wstring();
    for (size_t i = 3; i < name.size(); ++i)
        if (!IsLowerHex(name[i])) return std::wstring();
    return name;
}

bool CSshKeyStore::Resolve(const std::wstring& identifier, std::wstring& keyPath, std::wstring& passPhrase) const {
    const std::wstring name = KeyNameOf(identifier);
    if (name.empty()) return false;
    const std::wstring path = m_directory + L"/" + name;
    struct stat info {};
    if (::lstat(WideToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::string pass;
    const std::wstring passPath = path + kPassPhraseSuffix;
    if (::lstat(WideToUtf8(passPath).c_str(), &info) == 0 && !ReadAll(passPath, pass)) return false;
    keyPath = path;
    passPhrase = Utf8ToWide(pass);
    return true;
}

bool CSshKeyStore::Remove(const std::wstring& identifier) const {
    const std::wstring name = KeyNameOf(identifier);
    if (name.empty()) return false;
    const std::wstring path = m_directory + L"/" + name;
    const bool removed = ::unlink(WideToUtf8(path).c_str()) == 0;
    ::unlink(WideToUtf8(path + kPassPhraseSuffix).c_str());
    return removed;
}
