#include "service/CSambaNetworkInfo.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/IniFile.h"
#include "corlibw/Process.h"
#include "corlibw/StringUtils.h"
#include "service/SambaAuthFile.h"

#include <cwctype>
#include <sstream>

namespace {

constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_DATA = 13;
constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t ERROR_BAD_NETPATH = 53;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t ERROR_SEM_TIMEOUT = 121;
constexpr uint32_t ERROR_LOGON_FAILURE = 1326;

constexpr int kQueryTimeoutMs = 20000;

// A host name or address that rpcclient takes as its target and nothing else:
// letters, digits and the punctuation of names and addresses, not starting
// like an option.
bool IsPlainHost(const std::wstring& host) {
    if (host.empty() || host[0] == L'-') return false;
    for (wchar_t c : host)
        if (!std::iswalnum(c) && std::wstring_view(L".-_:[]").find(c) == std::wstring_view::npos) return false;
    return true;
}

// The value after "name :" on a line of srvinfo's answer.
bool FieldOf(const std::wstring& line, const wchar_t* name, std::wstring& value) {
    const std::wstring trimmed = get_trim(line, TRIM_BOTH);
    const size_t colon = trimmed.find(L':');
    if (colon == std::wstring::npos || get_trim(trimmed.substr(0, colon), TRIM_BOTH) != name) return false;
    value = get_trim(trimmed.substr(colon + 1), TRIM_BOTH);
    return true;
}

}  // namespace

CSambaNetworkInfo::CSambaNetworkInfo(std::wstring rpcclient, std::wstring smbConf)
    : m_rpcclient(std::move(rpcclient)), m_smbConf(std::move(smbConf)) {}

bool CSambaNetworkInfo::ParseSrvinfo(const std::wstring& output, ServerInfo101& info) {
    ServerInfo101 result;
    bool havePlatform = false, haveVersion = false, first = true;
    std::wistringstream lines(output);
    std::wstring line, value;
    while (std::getline(lines, line)) {
        if (get_trim(line, TRIM_BOTH).empty()) continue;
        if (FieldOf(line, L"platform_id", value)) {
            result.platformId = static_cast<uint32_t>(Str2Num(value));
            havePlatform = true;
        } else if (FieldOf(line, L"os version", value)) {
            const size_t dot = value.find(L'.');
            result.versionMajor = static_cast<uint32_t>(Str2Num(value.substr(0, dot)));
            result.versionMinor = dot == std::wstring::npos ? 0 : static_cast<uint32_t>(Str2Num(value.substr(dot + 1)));
            haveVersion = true;
        } else if (FieldOf(line, L"server type", value)) {
            result.type = static_cast<uint32_t>(std::wcstoul(value.c_str(), nullptr, 0));
        } else if (first) {
            // The first line: the server's name, its role flags and comment.
            std::wistringstream words(line);
            words >> result.name;
        }
        first = false;
    }
    if (!havePlatform || !haveVersion) return false;
    info = result;
    return true;
}

uint32_t CSambaNetworkInfo::ErrorFromOutput(const std::wstring& output) {
    if (output.find(L"NT_STATUS_ACCESS_DENIED") != std::wstring::npos) return ERROR_ACCESS_DENIED;
    if (output.find(L"NT_STATUS_LOGON_FAILURE") != std::wstring::npos) return ERROR_LOGON_FAILURE;
    if (output.find(L"NT_STATUS_IO_TIMEOUT") != std::wstring::npos) return ERROR_SEM_TIMEOUT;
    return ERROR_BAD_NETPATH;
}

uint32_t CSambaNetworkInfo::GetServerInfo(const std::wstring& host, ServerInfo101& info) {
    return GetServerInfoAs(host, L"", L"", info);
}

uint32_t CSambaNetworkInfo::GetServerInfoAs(const std::wstring& host, const std::wstring& login,
                                            const std::wstring& password, ServerInfo101& info) {
    if (!IsPlainHost(host)) return ERROR_INVALID_PARAMETER;
    SambaAuthFile auth;
    if (!login.empty() && !auth.Create(login, password)) return ERROR_INVALID_PARAMETER;
    std::wstring arguments;
    for (const std::wstring& option : auth.Options()) arguments += QuoteArgument(option) + L" ";
    arguments += L"-c srvinfo " + QuoteArgument(host);
    std::wstring output, errors;
    uint32_t exitCode = 0;
    try {
        if (!RunProcessWithPipes(m_rpcclient, arguments, L"", kQueryTimeoutMs, exitCode, output, errors))
            return ERROR_SEM_TIMEOUT;
    } catch (const Exception& e) {
        KVLOG(KvLogDebug, L"Server information of " << host << L" cannot be asked: " << e.text());
        return ERROR_NOT_SUPPORTED;
    }
    // What a target prints is bounded before it is looked at.
    constexpr size_t kMaxOutput = 64 * 1024;
    if (output.size() > kMaxOutput) output.resize(kMaxOutput);
    if (errors.size() > kMaxOutput) errors.resize(kMaxOutput);
    if (exitCode != 0) {
        KVLOG(KvLogDebug, L"Server information of " << host << L" refused: " << get_trim(output + errors, TRIM_BOTH));
        return ErrorFromOutput(output + errors);
    }
    return ParseSrvinfo(output, info) ? 0 : ERROR_INVALID_DATA;
}

bool CSambaNetworkInfo::GetLocalWorkgroup(std::wstring& name) {
    try {
        IniFile conf;
        if (!conf.Load(m_smbConf)) return false;
        // Samba's own default when the setting is absent.
        const std::wstring value = get_trim(conf.GetString(L"global", L"workgroup", L"WORKGROUP"), TRIM_BOTH);
        if (value.empty()) return false;
        name = value;
        return true;
    } catch (const Exception&) {
        return false;
    }
}
