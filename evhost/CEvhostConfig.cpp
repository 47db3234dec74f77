/*
 * Reads the event manager's settings from an XML store and turns their texts into checked values,
 * with a default where a text is missing or unusable. Most getters go through Value, which trims,
 * and then through IsOn or NumberOrZero; alert rules use the stricter ParseDecimal, which refuses
 * a bad number instead of making it 0. Nothing is cached, so each getter reads the store as it is
 * at that moment. Both forms of Save make the file private before they write the content.
 */
#include "evhost/CEvhostConfig.h"

#include "evhost/EvhostPaths.h"

#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// "true" in any case, or "1".
bool IsOn(const std::wstring& value) { return EqualsNoCase(value, L"true") || value == L"1"; }

// A whole decimal number, optionally signed; false for anything else.
bool ParseDecimal(const std::wstring& text, int64_t& value) {
    const std::wstring trimmed = get_trim(text);
    // Twelve characters hold every 32-bit value with its sign and are far too few to overflow the
    // 64-bit result. Whenever the function returns false, value keeps what it held before.
    if (trimmed.empty() || trimmed.size() > 12) return false;
    size_t i = 0;
    bool negative = false;
    if (trimmed[0] == L'-' || trimmed[0] == L'+') {
        negative = trimmed[0] == L'-';
        i = 1;
    }
    // A sign alone is not a number.
    if (i == trimmed.size()) return false;
    int64_t result = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9') return false;
        result = result * 10 + (trimmed[i] - L'0');
    }
    value = negative ? -result : result;
    return true;
}

// Creates the file with mode 0600 when it is missing and makes an existing
// one private; the atomic rewrite of the store keeps that mode.
void MakePrivateFile(const std::wstring& file) {
    const std::string path = WideToUtf8(file);
    // There is no O_TRUNC: the old content stays in place until the store writes the new one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Exception(L"The configuration " + file + L" cannot be written: " + Utf8ToWide(std::strerror(errno)),
                        errno);
    // The mode given to open applies only to a file it creates; an existing file needs this call.
    const int chmodResult = ::fchmod(fd, 0600);
    // Kept at once, because close may change errno before the message is built.
    const int chmodError = errno;
    ::close(fd);
    if (chmodResult != 0)
        throw Exception(L"The configuration " + file + L" cannot be made private: " +
                            Utf8ToWide(std::strerror(chmodError)),
                        chmodError);
}

// The N1 form: a leading number, 0 for anything else.
int32_t NumberOrZero(const std::wstring& text) { return Str2Num(get_trim(text)); }

}  // namespace

CEvhostConfig::CEvhostConfig(const std::wstring& path) : m_store(path, true) {}

void CEvhostConfig::Save() {
    MakePrivateFile(m_store.getFileName());
    m_store.saveToFile();
}

// The new content is written through a separate object first. If that throws, m_store still holds
// the old settings, so memory does not run ahead of the file.
void CEvhostConfig::Save(const BasicConfig& content) {
    BasicXmlConfig updated;
    updated.setFileName(m_store.getFileName());
    // Only the BasicConfig part is assigned, here and below; the rest of the XML object stays as
    // it is.
    static_cast<BasicConfig&>(updated) = content;
    MakePrivateFile(updated.getFileName());
    updated.saveToFile();
    // Taken only for the change in memory, after the file has been written.
    CriticalSectionLock lock(m_store.get_lock());
    static_cast<BasicConfig&>(m_store) = content;
}

// Trimming makes a value of blanks count as empty, so the getters fall back to their defaults.
// Values in which blanks matter, such as passwords and the log format, are read from m_store
// directly.
std::wstring CEvhostConfig::Value(const wchar_t* section, const wchar_t* key) const {
    return get_trim(m_store.find_value(section, key));
}

std::wstring CEvhostConfig::GetBindAddress() const {
    const std::wstring value = Value(L"communication", L"ip");
    return value.empty() ? L"0.0.0.0" : value;
}

int CEvhostConfig::GetPort() const {
    const int32_t port = NumberOrZero(Value(L"evhost.communication", L"port"));
    // Both "0" and "70000" give the default port, as does a text without a number.
    return port > 0 && port <= 65535 ? port : kDefaultPort;
}

int CEvhostConfig::GetSessionCount() const {
    const int32_t count = NumberOrZero(Value(L"communication", L"session_count"));
    return count > 0 ? count : kDefaultSessionCount;
}

int CEvhostConfig::GetRequestTimeout() const {
    const int32_t seconds = NumberOrZero(Value(L"communication", L"request_timeout"));
    return seconds > 0 ? seconds : kDefaultRequestTimeout;
}

int CEvhostConfig::GetListenBacklog() const {
    const int32_t backlog = NumberOrZero(Value(L"communication", L"listen_backlog"));
    return backlog > 0 ? backlog : kDefaultListenBacklog;
}

bool CEvhostConfig::UseSsl() const { return IsOn(Value(L"soap", L"use_ssl")); }

// An empty value stays empty, a path starting with "/" is used as it stands, and any other is
// taken relative to the data directory.
std::wstring CEvhostConfig::GetSslKeyFile() const {
    const std::wstring value = Value(L"soap", L"ssl_key_file");
    if (value.empty() || value[0] == L'/') return value;
    return CPathString(GetEvhostDataPath()).getExtend(value);
}

std::wstring CEvhostConfig::GetSslPassword() const {
    const std::wstring value = m_store.find_value(L"soap", L"ssl_passwd");
    // The length alone decides: a value of exactly ENCODED_STRING_LENGTH characters is decoded,
    // any other is taken as plain text. It is not trimmed, since that would change the length.
    if (value.size() != ENCODED_STRING_LENGTH) return value;
    return Utf8ToWide(DecodeStringA(WideToUtf8(value)));
}

std::wstring CEvhostConfig::GetServerUri() const { return Value(L"soap", L"server_uri"); }

int CEvhostConfig::LogLevelFromWord(const std::wstring& word) {
    // The position of a word is the level number returned, so the order must stay that of the
    // logger's levels: " Warning " gives 3. An unknown or empty word gives KvLogInfo.
    static const wchar_t* const kWords[] = {L"debug", L"trace", L"info", L"warning", L"error", L"critical"};
    const std::wstring lowered = getLower(get_trim(word));
    for (int i = 0; i < 6; ++i) {
        if (lowered == kWords[i]) return i;
    }
    return KvLogInfo;
}

CKvLoggerConfiguration CEvhostConfig::GetLoggerConfiguration() const {
    CKvLoggerConfiguration configuration(LogLevelFromWord(Value(L"general", L"log_level")));
    const int64_t kib = NumberOrZero(Value(L"general", L"log_max_size"));
    // The setting is in KiB and is widened before multiplying: 4194304 KiB are 4294967296 bytes,
    // one more than 32 bits can hold.
    configuration.setMaxSize(kib > 0 ? static_cast<uint64_t>(kib) * 1024 : CKvLoggerConfiguration::kDefaultMaxSize);
    std::wstring format = m_store.find_value(L"general", L"log_format_string");
    if (!format.empty()) {
        // The setting spells a line break as a backslash and the letter n; these two characters
        // become a real one.
        string_replace(format, L"\\n", L"\n");
        configuration.setFormat(format);
    }
    configuration.setAppend(IsOn(Value(L"general", L"log_append")));
    const std::wstring backups = Value(L"general", L"log_backup_count");
    // Zero is a value of its own here, so only an empty setting gets the default; a text that is
    // not a number also gives 0.
    configuration.setBackupCount(backups.empty() ? kDefaultLogBackups : NumberOrZero(backups));
    return configuration;
}

CAlertMailSettings CEvhostConfig::GetMailSettings() const {
    CAlertMailSettings settings;
    settings.server = Value(L"communication", L"smtp_server");
    settings.from = Value(L"communication", L"smtp_from");
    settings.to = Value(L"evhost.general", L"smtp_to");
    const std::wstring required = Value(L"communication", L"smtp_login_required");
    // A missing key means that a login is required. CAlerter still skips the login when smtp_login
    // is empty.
    settings.loginRequired = required.empty() || IsOn(required);
    settings.login = Value(L"communication", L"smtp_login");
    const std::wstring stored = m_store.find_value(L"communication", L"smtp_password");
    // Unlike ssl_passwd, any stored value is decoded, whatever its length.
    if (!stored.empty()) settings.password = Utf8ToWide(DecodeStringA(WideToUtf8(stored)));
    return settings;
}

bool CEvhostConfig::DropOldEvents() const {
    // Only "true" counts here, in any case; "1", which IsOn accepts for other switches, leaves
    // this off.
    return EqualsNoCase(Value(L"evhost.general", L"drop_old_events"), L"true");
}

int32_t CEvhostConfig::GetMaxEventAge() const {
    const int32_t age = NumberOrZero(Value(L"evhost.general", L"max_event_age"));
    return age > 0 ? age : kDefaultMaxEventAge;
}

std::vector<std::wstring> CEvhostConfig::GetTrustedAddresses() const {
    std::vector<std::wstring> addresses;
    Tokenize(m_store.find_value(L"evhost.communication", L"trusted_addresses"), addresses, L" \t,;", true);
    std::vector<std::wstring> result;
    for (const std::wstring& address : addresses) {
        const std::wstring trimmed = get_trim(address);
        if (!trimmed.empty()) result.push_back(trimmed);
    }
    return result;
}

// Rules that are not enabled are passed over silently; enabled ones with unusable values are left
// out and, if ignored is not null, reported there as "3: reason". With rules 2 and 5 in use the
// result has two entries, so the position in it is not the rule number.
std::vector<CAlertRule> CEvhostConfig::GetAlertRules(std::vector<std::wstring>* ignored) const {
    std::vector<CAlertRule> rules;
    auto ignore = [&](uint32_t number, const std::wstring& reason) {
        if (ignored) ignored->push_back(std::to_wstring(number) + L": " + reason);
    };
    for (uint32_t n = 1; n <= kRuleCount; ++n) {
        const std::wstring section = L"evhost.rule" + std::to_wstring(n);
        if (!EqualsNoCase(Value(section.c_str(), L"enable"), L"true")) continue;

        CAlertRule rule;
        rule.number = n;
        int64_t value = 0;
        const std::wstring level = Value(section.c_str(), L"level");
        // The range is checked before the cast below, which would otherwise turn 4294967296 into
        // 0, the code for Critical.
        if (!ParseDecimal(level, value) || value < INT32_MIN || value > INT32_MAX) {
            ignore(n, L"its level \"" + level + L"\" is not a number");
            continue;
        }
        rule.level = static_cast<int32_t>(value);

        const std::wstring count = Value(section.c_str(), L"nrevents");
        // Zero is refused: CAlerter counts before it compares, so 0 would act just like 1.
        if (!ParseDecimal(count, value) || value < 1 || value > UINT32_MAX) {
            ignore(n, L"its nrevents \"" + count + L"\" is not a positive number");
            continue;
        }
        rule.eventCount = static_cast<uint32_t>(value);

        // The console writes "notification"; older configurations name the
        // kind "type".
        std::wstring kind = Value(section.c_str(), L"notification");
        // Only an empty "notification" falls back to "type". If it holds a text such as "mail",
        // the rule is ignored even when "type" has a valid number.
        if (kind.empty()) kind = Value(section.c_str(), L"type");
        if (!ParseDecimal(kind, value) || value < INT32_MIN || value > INT32_MAX) {
            ignore(n, kind.empty() ? std::wstring(L"it names no notification kind")
                                   : L"its notification kind \"" + kind + L"\" is not a number");
            continue;
        }
        rule.notification = static_cast<int32_t>(value);
        // A kind of 3 does both and 6 only the network message, while 4 has neither bit and is
        // refused. So is -1: its bits are set, but both tests ask for a positive number.
        if (!rule.Mails() && !rule.SendsNetworkMessage()) {
            ignore(n, L"its notification kind " + kind + L" notifies nobody");
            continue;
        }
        rules.push_back(rule);
    }
    return rules;
}
