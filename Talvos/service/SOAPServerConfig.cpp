#include "service/SOAPServerConfig.h"

#include "corlibw/CKvLoggerConfiguration.h"
#include "corlibw/CURLString.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"
#include "service/ConfigValueForms.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const wchar_t kCommunication[] = L"communication";
const wchar_t kSoap[] = L"soap";
const wchar_t kGeneral[] = L"general";

// The configuration holds passwords: the file is made readable by its owner
// only before anything is written into it. The store replaces the file
// atomically and keeps the permission bits of the file it replaces, so the
// new file is 0600 as well.
void MakeOwnerOnlyFile(const std::wstring& path) {
    const std::string file = WideToUtf8(path);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != EEXIST) return;  // the save reports what is wrong with the place
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), st.st_mode & 0700) != 0)
            throw Exception(L"Cannot restrict the permissions of " + path, errno);
    }
}

}  // namespace

SOAPServerConfig::SOAPServerConfig(const std::wstring& path, bool load) : m_store(path, load) {
    if (load) {
        GetProxyUseAuth();
        GetSmtpLoginRequired();
    }
}

SOAPServerConfig::~SOAPServerConfig() = default;

std::wstring SOAPServerConfig::find_value(const std::wstring& section, const std::wstring& key) const {
    return m_store.find_value(section, key);
}

std::wstring SOAPServerConfig::find_value(const std::wstring& section, const std::wstring& subsection,
                                          const std::wstring& key) const {
    return m_store.find_value(section, subsection, key);
}

void SOAPServerConfig::manual_set(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    m_store.manual_set(section, key, value);
}

void SOAPServerConfig::manual_set(const std::wstring& section, const std::wstring& subsection, const std::wstring& key,
                                  const std::wstring& value) {
    m_store.manual_set(section, subsection, key, value);
}

bool SOAPServerConfig::loadFromFile() { return m_store.loadFromFile(); }

void SOAPServerConfig::saveToFile() {
    if (!m_store.getFileName().empty()) MakeOwnerOnlyFile(m_store.getFileName());
    m_store.saveToFile();
}

bool SOAPServerConfig::ReadRequiredFlag(const std::wstring& section, const std::wstring& key) {
    const std::wstring value = find_value(section, key);
    if (value.empty()) {
        manual_set(section, key, L"true");
        saveToFile();
        return false;
    }
    return ParseConfigBool(value, ConfigBool::TrueOrOne);
}

std::wstring SOAPServerConfig::ReadUri(const std::wstring& section, const std::wstring& key) const {
    std::wstring uri = find_value(section, key);
    AdjustUriScheme(uri, GetUseSsl());
    return uri;
}

std::wstring SOAPServerConfig::GetBindAddress() const {
    const std::wstring value = find_value(kCommunication, L"ip");
    return value.empty() ? L"0.0.0.0" : value;
}

bool SOAPServerConfig::GetProxyUseAuth() { return ReadRequiredFlag(kCommunication, L"proxy_use_auth"); }

int32_t SOAPServerConfig::GetSessionCount() const {
    const int32_t n = ParseConfigNumber(find_value(kCommunication, L"session_count"));
    return n == 0 ? 1000 : n;
}

int32_t SOAPServerConfig::GetRequestTimeout() const {
    const int32_t n = ParseConfigNumber(find_value(kCommunication, L"request_timeout"));
    return n > 0 ? n : 10;
}

int32_t SOAPServerConfig::GetListenBacklog() const {
    const int32_t n = ParseConfigNumber(find_value(kCommunication, L"listen_backlog"));
    return n > 0 ? n : 1024;
}

int32_t SOAPServerConfig::GetConnectTimeout() const {
    const int32_t n = ParseConfigNumber(find_value(kCommunication, L"connect_timeout"));
    return n == 0 ? 10 : n;
}

std::wstring SOAPServerConfig::GetSmtpServer() const { return find_value(kCommunication, L"smtp_server"); }

bool SOAPServerConfig::GetSmtpLoginRequired() { return ReadRequiredFlag(kCommunication, L"smtp_login_required"); }

std::wstring SOAPServerConfig::GetSmtpLogin() const { return find_value(kCommunication, L"smtp_login"); }

std::wstring SOAPServerConfig::GetSmtpPassword() const {
    return AnsiToWide(DecodeStringA(WideToAnsi(find_value(kCommunication, L"smtp_password"))));
}

std::wstring SOAPServerConfig::GetSmtpFrom() const { return find_value(kCommunication, L"smtp_from"); }

std::wstring SOAPServerConfig::GetUpdateUri() const { return find_value(kCommunication, L"update_uri"); }

bool SOAPServerConfig::GetUseSsl() const {
    return ParseConfigBool(find_value(kSoap, L"use_ssl"), ConfigBool::TrueOrOne);
}

std::wstring SOAPServerConfig::GetSslKeyFile() const { return find_value(kSoap, L"ssl_key_file"); }

std::wstring SOAPServerConfig::GetSslPassword() const {
    const std::wstring value = find_value(kSoap, L"ssl_passwd");
    if (value.size() != ENCODED_STRING_LENGTH) return value;
    return AnsiToWide(DecodeStringA(WideToAnsi(value)));
}

std::wstring SOAPServerConfig::GetEvhostUri() const { return ReadUri(kSoap, L"evhost_uri"); }

std::wstring SOAPServerConfig::GetServerUri() const { return ReadUri(kSoap, L"server_uri"); }

std::wstring SOAPServerConfig::GetGuxUri() const { return ReadUri(kSoap, L"gux_uri"); }

std::wstring SOAPServerConfig::GetUpMgrUri() const {
    std::wstring uri = find_value(kSoap, L"upmgr_uri");
    if (uri.empty()) {
        // Without an address of its own the update manager runs beside the
        // server: the server's host on the update manager's port. Without a
        // usable server address there is nothing to build.
        CURLString server;
        if (server.Split(GetServerUri()) && !server.GetHost().empty())
            uri = CURLString::Build(server.GetScheme(), server.GetHost(), L"", GetUpMgrPort());
    }
    AdjustUriScheme(uri, GetUseSsl());
    return uri;
}

int32_t SOAPServerConfig::GetUpMgrPort() const {
    const std::wstring value = find_value(L"upmgr", kCommunication, L"port");
    return value.empty() ? 7020 : ParseConfigNumber(value);
}

bool SOAPServerConfig::GetSoapUriSetting(std::wstring& value, const std::wstring& section,
                                         const std::wstring& key) const {
    const std::wstring s = getLower(section);
    if (s != L"soap" && s != L"communication") return false;
    const std::wstring k = getLower(key);
    if (k == L"server_uri")
        value = GetServerUri();
    else if (k == L"evhost_uri")
        value = GetEvhostUri();
    else if (k == L"upmgr_uri")
        value = GetUpMgrUri();
    else if (k == L"update_uri")
        value = GetUpdateUri();
    else
        return false;
    return true;
}

int SOAPServerConfig::GetLogLevel() const {
    return CKvLoggerConfiguration::levelFromName(find_value(kGeneral, L"log_level"), KvLogInfo);
}

int64_t SOAPServerConfig::GetLogMaxSize() const {
    // Computed in 64 bits: a large setting must not wrap into a small or
    // negative size.
    const int64_t bytes = int64_t(ParseConfigNumber(find_value(kGeneral, L"log_max_size"))) * 1024;
    return bytes > 0 ? bytes : 1024 * 1024;
}

std::wstring SOAPServerConfig::GetLogFormatString() const {
    std::wstring format = find_value(kGeneral, L"log_format_string");
    string_replace(format, L"\\n", L"\n");
    return format;
}

void SOAPServerConfig::AdjustUriScheme(std::wstring& uri, bool ssl) {
    // An absent address stays absent: "https://" alone would read as set.
    if (uri.empty()) return;
    const std::wstring lowered = getLower(uri);
    const size_t https = lowered.find(L"https://");
    if (!ssl) {
        if (https != std::wstring::npos) uri.erase(https + 4, 1);
        return;
    }
    if (https != std::wstring::npos) return;
    const size_t http = lowered.find(L"http://");
    if (http != std::wstring::npos) uri.erase(http, 7);
    uri.insert(0, L"https://");
}
