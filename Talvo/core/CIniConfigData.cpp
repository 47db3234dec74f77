#include "CIniConfigData.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CIniConfigData::CIniConfigData() {
    size_t i = 0;
    auto add = [&](const wchar_t* section, const wchar_t* key, int32_t type, void* target, const wchar_t* def) {
        AddEntry(m_table, i++, section, key, type, target, def);
    };
    add(L"Server", L"ServerName", INI_TYPE_STRING, &m_serverName, L"");
    add(L"Server", L"ServerLogin", INI_TYPE_STRING, &m_serverLogin, L"");
    add(L"Server", L"UseProxy", INI_TYPE_BOOL, &m_useProxy, L"False");
    add(L"Server", L"ProxyUrl", INI_TYPE_STRING, &m_proxyUrl, L"");
    add(L"Server", L"UseProxyLogin", INI_TYPE_BOOL, &m_useProxyLogin, L"False");
    add(L"Server", L"ProxyLogin", INI_TYPE_STRING, &m_proxyLogin, L"");
    add(L"Server", L"ProxyPass", INI_TYPE_STRING, &m_storedProxyPass, L"");
    add(L"Server", L"OverridePorts", INI_TYPE_BOOL, &m_overridePorts, L"False");
    add(L"Server", L"SyncPort", INI_TYPE_INT, &m_syncPort, L"7000");
    add(L"Server", L"AsyncPort", INI_TYPE_INT, &m_asyncPort, L"7001");
    add(L"ClientAuth", L"SaveSettings", INI_TYPE_BOOL, &m_saveSettings, L"False");
    add(L"ClientAuth", L"UseCurrentAccount", INI_TYPE_BOOL, &m_useCurrentAccount, L"True");
    add(L"ClientAuth", L"SessionRememberPass", INI_TYPE_BOOL, &m_sessionRememberPass, L"False");
    add(L"ClientAuth", L"AccountName", INI_TYPE_STRING, &m_accountName, L"Administrator");
    add(L"Server", L"UseSSL", INI_TYPE_BOOL, &m_useSSL, L"True");
    // Checked unless the file opts out: the console sends its password there.
    add(L"Server", L"SSLUseServerAuth", INI_TYPE_BOOL, &m_sslUseServerAuth, L"True");
    add(L"Server", L"SSLCAFile", INI_TYPE_STRING, &m_sslCAFile, L"cacert.pem");
    add(L"Server", L"SSLUseCNCheck", INI_TYPE_BOOL, &m_sslUseCNCheck, L"True");
    add(L"Frontend", L"LogLevel", INI_TYPE_STRING, &m_logLevel, L"info");
    add(L"Server", L"UseProxyOnlyForUpdate", INI_TYPE_BOOL, &m_useProxyOnlyForUpdate, L"False");
    add(L"Frontend", L"EnableManualUpdate", INI_TYPE_BOOL, &m_enableManualUpdate, L"False");
    add(L"Frontend", L"UpdateFromGux", INI_TYPE_BOOL, &m_updateFromGux, L"True");
    add(L"Frontend", L"ServerConnectTimeout", INI_TYPE_INT, &m_serverConnectTimeout, L"5");
    EndTable(m_table, i);
}

CIniConfigData::~CIniConfigData() = default;

bool CIniConfigData::Load(const std::wstring& path) {
    const bool ok = Read(path, &m_table);
    if (m_sslCAFile.empty()) m_sslCAFile = L"cacert.pem";
    // A value not in the encoded form is a password stored in the clear: it
    // is taken as it stands and written back encoded.
    const std::string stored = WideToUtf8(m_storedProxyPass);
    const std::string plain = DecodeStringA(stored);
    m_proxyPass = Utf8ToWide(plain);
    if (!stored.empty() && plain == stored) m_modified = true;
    return ok;
}

bool CIniConfigData::Save(const std::wstring& path) {
    namespace fs = std::filesystem;
    const fs::path file(WideToUtf8(path));
    std::error_code error;
    const fs::path directory = file.parent_path();
    if (!directory.empty() && !fs::exists(directory, error)) {
        fs::create_directories(directory, error);
        if (error) return false;
        ::chmod(directory.c_str(), 0700);
    }
    if (!fs::exists(file, error)) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        ::close(fd);
    }
    ::chmod(file.c_str(), 0600);
    m_storedProxyPass.clear();
    if (!m_proxyPass.empty()) {
        try {
            m_storedProxyPass = Utf8ToWide(EncodeStringA(WideToUtf8(m_proxyPass)));
        } catch (const Exception&) {
            KVLOG(KvLogWarning, L"The proxy password is too long to be stored; it is not kept in " << path);
        }
    }
    return Write(path, &m_table);
}

int CIniConfigData::GetLogLevel() {
    std::transform(m_logLevel.begin(), m_logLevel.end(), m_logLevel.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    static const wchar_t* const words[] = {L"debug", L"trace", L"info", L"warning", L"error", L"critical"};
    for (int i = 0; i < 6; ++i)
        if (m_logLevel == words[i]) return i;
    return 3;
}

std::wstring CIniConfigData::FindCAFile(const std::wstring& dataDir) const {
    const std::wstring direct = dataDir + m_sslCAFile;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(WideToUtf8(direct)), error)) return direct;
    return dataDir + L"SSL/" + m_sslCAFile;
}
