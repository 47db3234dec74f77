#include "mirror/GuxSessionText.h"

#include "nodes/NodeTreeMessages.h"
#include "service/ServerPaths.h"
#include "service/TextTools.h"

#include "corlibw/Registry.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"

#include "enterpriseH.h"

#include <cwctype>
#include <mutex>

namespace {

const wchar_t kSessionNumber[] = L"VekSessionID";
const wchar_t kSyncUrl[] = L"GuxUriSync";
const wchar_t kAsyncUrl[] = L"GuxUriAsync";
const wchar_t kServerSection[] = L"ServerName=";
const wchar_t kUserParamSection[] = L"VEKUserParam";

// A decimal number within [minimum, maximum]; false for anything else.
bool ReadNumber(const std::wstring& text, long long minimum, long long maximum, long long& value) {
    if (text.empty() || text.size() > 12) return false;
    size_t i = text[0] == L'-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < L'0' || text[j] > L'9') return false;
    value = std::stoll(text);
    return value >= minimum && value <= maximum;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

}  // namespace

std::wstring FormatGuxSessionText(uint32_t sessionNumber, const std::wstring& syncUrl, const std::wstring& asyncUrl) {
    return std::wstring(kSessionNumber) + L"=" + std::to_wstring(sessionNumber) + L";" + kSyncUrl + L"=" + syncUrl +
           L";" + kAsyncUrl + L"=" + asyncUrl;
}

void ParseGuxSessionText(const std::wstring& text, uint32_t* sessionNumber, int32_t* leadingNumber,
                         std::wstring* syncUrl, std::wstring* asyncUrl) {
    bool haveSession = false, haveLeading = false, haveSync = false, haveAsync = false;
    uint32_t session = 0;
    int32_t leading = 0;
    std::wstring sync, async;
    bool valid = true;
    std::vector<std::wstring> pieces;
    SplitQuoted(pieces, text, L";", false, true);
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::vector<std::wstring> parts;
        SplitQuoted(parts, pieces[i], L"=", false, true);
        long long number = 0;
        if (parts.size() == 1 && i == 0) {
            // Numbers beyond 32 bits are refused, never wrapped into another.
            if (!ReadNumber(parts[0], INT32_MIN, UINT32_MAX, number)) valid = false;
            leading = static_cast<int32_t>(number);
            haveLeading = true;
        } else if (parts.size() == 2) {
            if (parts[0] == kSessionNumber) {
                if (!ReadNumber(parts[1], 0, UINT32_MAX, number)) valid = false;
                session = static_cast<uint32_t>(number);
                haveSession = true;
            } else if (parts[0] == kSyncUrl) {
                sync = parts[1];
                haveSync = true;
            } else if (parts[0] == kAsyncUrl) {
                async = parts[1];
                haveAsync = true;
            }
        }
    }
    if (!valid || (sessionNumber && !haveSession) || (leadingNumber && !haveLeading) || (syncUrl && !haveSync) ||
        (asyncUrl && !haveAsync))
        throw MakeNodeException(7718, text);
    if (sessionNumber) *sessionNumber = session;
    if (leadingNumber) *leadingNumber = leading;
    if (syncUrl) *syncUrl = sync;
    if (asyncUrl) *asyncUrl = async;
}

std::wstring GetGuxSessionText(struct soap* soap) {
    if (!soap || !soap->header || !soap->header->userData) throw MakeNodeException(7716, L"-1");
    return Utf8ToWide(soap->header->userData);
}

void RemoveVekUserParamSection(BasicConfig& config) { config.remove_section(kUserParamSection); }

bool IsGuxServerSection(const std::wstring& sectionName) {
    const std::wstring prefix = kServerSection;
    return sectionName.size() >= prefix.size() && Lower(sectionName.substr(0, prefix.size())) == Lower(prefix);
}

void ReadGuxServerConfig(std::vector<GuxServerEntry>& entries, const BasicConfig& config) {
    entries.clear();
    const std::wstring prefix = kServerSection;
    for (const BasicConfig::Section& section : config.getConfig()) {
        if (!IsGuxServerSection(section.name)) continue;
        GuxServerEntry entry;
        entry.serverName = section.name.substr(prefix.size());
        for (const auto& [key, value] : section.keys) {
            const std::wstring name = Lower(key);
            if (name == L"port")
                entry.port = Str2Num(value);
            else if (name == L"port_async")
                entry.asyncPort = Str2Num(value);
            else if (name == L"ssl_server_auth_enable")
                entry.serverAuthentication = Lower(value) == L"true";
            else if (name == L"ssl_server_auth_cn_check_enable")
                entry.commonNameCheck = Lower(value) != L"false";
            else if (name == L"login_password" && !value.empty())
                entry.loginPassword = Utf8ToWide(DecodeStringA(WideToUtf8(value)));
        }
        entries.push_back(entry);
    }
}

void WriteGuxServerConfig(const std::vector<GuxServerEntry>& entries, BasicConfig& config) {
    const std::wstring prefix = kServerSection;
    for (const std::wstring& name : config.get_section_names())
        if (IsGuxServerSection(name)) config.remove_section(name);
    for (const GuxServerEntry& entry : entries) {
        const std::wstring section = prefix + entry.serverName;
        config.manual_set(section, L"port", std::to_wstring(entry.port));
        config.manual_set(section, L"port_async", std::to_wstring(entry.asyncPort));
        config.manual_set(section, L"ssl_server_auth_enable", entry.serverAuthentication ? L"true" : L"false");
        config.manual_set(section, L"ssl_server_auth_cn_check_enable", entry.commonNameCheck ? L"true" : L"false");
        if (!entry.loginPassword.empty())
            config.manual_set(section, L"login_password", Utf8ToWide(EncodeStringA(WideToUtf8(entry.loginPassword))));
    }
}

void AddGuxServerEntry(std::vector<GuxServerEntry>& entries, const std::wstring& serverName, int32_t port,
                       int32_t asyncPort, bool serverAuthentication, bool commonNameCheck,
                       const std::wstring& password) {
    entries.push_back({serverName, port, asyncPort, serverAuthentication, commonNameCheck, password});
}

std::wstring GetGuxDataPath() {
    static std::once_flag once;
    static std::wstring path;
    std::call_once(once, [] {
        if (!GetRegKeyValue(HKEY_LOCAL_MACHINE, L"Software\\ORLANI\\Gux Server", L"GuxDataPath", path) || path.empty())
            path = GetServerPath();
    });
    return path;
}
