#include "service/SambaAuthFile.h"

#include "corlibw/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool HasControlCharacter(const std::wstring& text) {
    return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

SambaAuthFile::~SambaAuthFile() { Remove(); }

void SambaAuthFile::Remove() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    if (!m_directory.empty()) ::rmdir(m_directory.c_str());
    m_path.clear();
    m_directory.clear();
}

bool SambaAuthFile::Create(const std::wstring& login, const std::wstring& password) {
    Remove();
    if (login.empty() || HasControlCharacter(login) || HasControlCharacter(password)) return false;
    std::error_code ignored;
    std::string pattern = (std::filesystem::temp_directory_path(ignored) / "kv-smbauth-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return false;  // mode 0700
    m_directory = pattern;
    const std::string path = m_directory + "/auth";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Remove();
        return false;
    }
    m_path = path;
    const size_t slash = login.find(L'\\');
    std::string text;
    if (slash != std::wstring::npos) text += "domain=" + WideToUtf8(login.substr(0, slash)) + "\n";
    text += "username=" + WideToUtf8(slash == std::wstring::npos ? login : login.substr(slash + 1)) + "\n";
    text += "password=" + WideToUtf8(password) + "\n";
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(put);
    }
    std::fill(text.begin(), text.end(), '\0');
    if (::close(fd) != 0) ok = false;
    if (!ok) Remove();
    return ok;
}

std::vector<std::wstring> SambaAuthFile::Options() const {
    if (m_path.empty()) return {L"--use-kerberos=required", L"--no-pass"};
    return {L"-A", Utf8ToWide(m_path)};
}
