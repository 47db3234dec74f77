#include "core/AgentConfig.h"

#include "core/AgentMessages.h"
#include "core/AgentUtils.h"
#include "core/SecretMasking.h"
#include "plugins/EnterprisePlugin.h"

#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const wchar_t* kGeneral = AgentConfig::SECTION_GENERAL;
constexpr const wchar_t* kCommunication = AgentConfig::SECTION_COMMUNICATION;
constexpr const wchar_t* kPlugins = AgentConfig::SECTION_PLUGINS;

// Section and key names of older versions, compared exactly.
struct Renaming {
    const wchar_t* from;
    const wchar_t* to;
};
constexpr Renaming kSectionRenamings[] = {
    {L"agent.general", L"general"},
    {L"soap", L"communication"},
};
constexpr Renaming kKeyRenamings[] = {
    {L"set_error_on_critical_event", L"error_on_critical_event_enable"},
    {L"use_pull_mode", L"pull_mode_enable"},
    {L"ssl_passwd", L"ssl_key_password"},
    {L"ssl_use_clientauth", L"ssl_client_auth_enable"},
};

std::wstring Rename(const std::wstring& name, const Renaming* table, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (name == table[i].from) return table[i].to;
    }
    return name;
}

const wchar_t* FlagText(bool on) { return on ? L"true" : L"false"; }

// Creates the file empty and owner-only when it is missing, and takes the
// group and other bits off an existing one, so that the password it holds is
// never readable by others.
void MakeOwnerOnly(const std::wstring& path) {
    const std::string narrow = WideToUtf8(path);
    const int fd = ::open(narrow.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == ELOOP) return;  // a link: WriteFileAtomic writes the file it names
        throw Exception(L"Cannot create " + path + L": " + Utf8ToWide(std::strerror(errno)), errno);
    }
    struct stat st {};
    int err = 0;
    if (::fstat(fd, &st) != 0) err = errno;
    if (err == 0 && (st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 07700) != 0) err = errno;
    ::close(fd);
    if (err != 0)
        throw Exception(L"Cannot restrict the access to " + path + L": " + Utf8ToWide(std::strerror(err)), err);
}

}  // namespace

std::wstring AgentConfig::GetDefaultPath() { return GetAgentDataPath().getExtend(FILE_NAME); }

AgentConfig::AgentConfig(const std::wstring& path, bool load) : BasicIniConfig(path, load) {}

AgentConfig::~AgentConfig() = default;

void AgentConfig::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
    const std::wstring newSection = Rename(section, kSectionRenamings, std::size(kSectionRenamings));
    const std::wstring newKey = Rename(key, kKeyRenamings, std::size(kKeyRenamings));
    std::wstring stored = value;
    const bool keyPassword = EqualsNoCase(newKey, L"ssl_key_password") || EqualsNoCase(newKey, L"ssl_password");
    if (keyPassword && !value.empty() && value.size() != ENCODED_STRING_LENGTH &&
        WideToUtf8(value).size() <= ENCODED_STRING_MAX_PLAIN)
        stored = EncodeStringW(value);
    manual_set(newSection, newKey, stored);
}

void AgentConfig::saveToFile() {
    const CPathString path(getFileName());
    if (path.empty()) throw Exception(L"The agent configuration has no file to be saved to", EINVAL);
    const CPathString directory = path.GetPath();
    if (!directory.empty()) CreateDir(directory);
    MakeOwnerOnly(path);
    BasicIniConfig::saveToFile();
}

std::wstring AgentConfig::Get(const wchar_t* section, const wchar_t* key) const { return find_value(section, key); }

int32_t AgentConfig::GetNumber(const wchar_t* section, const wchar_t* key) const {
    return Str2Num(find_value(section, key));
}

bool AgentConfig::GetFlagDefaultOff(const wchar_t* section, const wchar_t* key) const {
    const std::wstring value = getLower(find_value(section, key));
    return value == L"true" || value == L"1";
}

bool AgentConfig::GetFlagDefaultOn(const wchar_t* section, const wchar_t* key) const {
    const std::wstring value = getLower(find_value(section, key));
    return !(value == L"false" || value == L"0");
}

std::wstring AgentConfig::GetUriWithScheme(const wchar_t* key) const {
    std::wstring uri = getLower(find_value(kCommunication, key));
    if (IsSslEnabled()) {
        const size_t at = uri.find(L"http://");
        if (at != std::wstring::npos) uri.insert(at + 4, 1, L's');
    } else {
        const size_t at = uri.find(L"https://");
        if (at != std::wstring::npos) uri.erase(at + 4, 1);
    }
    return uri;
}

// ---- communication ----

std::wstring AgentConfig::GetIp() const {
    const std::wstring ip = Get(kCommunication, L"ip");
    return ip.empty() ? DEFAULT_IP : ip;
}
void AgentConfig::SetIp(const std::wstring& ip) { SetValue(kCommunication, L"ip", ip); }

int32_t AgentConfig::GetPort() const { return GetNumber(kCommunication, L"port"); }
void AgentConfig::SetPort(int32_t port) { SetValue(kCommunication, L"port", Num2Str(port)); }

std::wstring AgentConfig::GetServerUri() const { return GetUriWithScheme(L"server_uri"); }
void AgentConfig::SetServerUri(const std::wstring& uri) { SetValue(kCommunication, L"server_uri", uri); }

std::wstring AgentConfig::GetEvhostUri() const { return GetUriWithScheme(L"evhost_uri"); }
void AgentConfig::SetEvhostUri(const std::wstring& uri) { SetValue(kCommunication, L"evhost_uri", uri); }

std::wstring AgentConfig::GetUpdateUri() const { return Get(kCommunication, L"update_uri"); }
void AgentConfig::SetUpdateUri(const std::wstring& uri) { SetValue(kCommunication, L"update_uri", uri); }

int32_t AgentConfig::GetSessionCount() const {
    const int32_t count = GetNumber(kCommunication, L"session_count");
    return count == 0 ? DEFAULT_SESSION_COUNT : count;
}

int32_t AgentConfig::GetRequestTimeout() const {
    const int32_t seconds = GetNumber(kCommunication, L"request_timeout");
    return seconds > 0 ? seconds : DEFAULT_REQUEST_TIMEOUT;
}

int32_t AgentConfig::GetListenBacklog() const {
    const int32_t backlog = GetNumber(kCommunication, L"listen_backlog");
    return backlog > 0 ? backlog : DEFAULT_LISTEN_BACKLOG;
}

bool AgentConfig::IsSslEnabled() const { return GetFlagDefaultOn(kCommunication, L"ssl_enable"); }

std::wstring AgentConfig::GetSslKeyFile() const { return Get(kCommunication, L"ssl_key_file"); }

std::wstring AgentConfig::GetSslKeyPassword() const {
    std::wstring value = Get(kCommunication, L"ssl_key_password");
    if (value.empty()) value = Get(kCommunication, L"ssl_password");
    if (value.empty()) throw Exception(LoadMessage(GetAgentMessageTable(), MSG_NO_KEY_PASSWORD), -1);
    if (value.size() == ENCODED_STRING_LENGTH) return DecodeStringW(value);
    return value;
}

bool AgentConfig::IsSslServerAuthEnabled() const {
    return GetFlagDefaultOff(kCommunication, L"ssl_server_auth_enable");
}

bool AgentConfig::IsSslServerAuthCnCheckEnabled() const {
    return GetFlagDefaultOn(kCommunication, L"ssl_server_auth_cn_check_enable");
}

std::wstring AgentConfig::GetSslServerAuthCaFile() const {
    const std::wstring file = Get(kCommunication, L"ssl_server_auth_ca_file");
    return file.empty() ? Get(kCommunication, L"ssl_ca_file") : file;
}

// ---- general ----

int32_t AgentConfig::GetLogLevel() const {
    static const wchar_t* const kWords[] = {L"debug", L"trace", L"info", L"warning", L"error", L"critical"};
    const std::wstring word = getLower(Get(kGeneral, L"log_level"));
    for (int32_t level = 0; level < static_cast<int32_t>(std::size(kWords)); ++level) {
        if (word == kWords[level]) return level;
    }
    return NO_LOG_LEVEL;
}

int64_t AgentConfig::GetLogFileSize() const {
    const int32_t kib = GetNumber(kGeneral, L"log_file_size");
    // A size of 0 or below cannot be meant: the default holds.
    return kib <= 0 ? DEFAULT_LOG_FILE_SIZE : static_cast<int64_t>(kib) * 1024;
}

bool AgentConfig::IsLogAppend() const { return GetFlagDefaultOff(kGeneral, L"log_append"); }

std::wstring AgentConfig::GetLogFormatString() const { return Get(kGeneral, L"log_format_string"); }

int32_t AgentConfig::GetDropEvents() const {
    const int32_t value = GetNumber(kGeneral, L"drop_events");
    return value == 0 ? DEFAULT_DROP_EVENTS : value;
}

int32_t AgentConfig::GetEventsCommitInterval() const {
    const int32_t value = GetNumber(kGeneral, L"events_commit_interval");
    return value == 0 ? DEFAULT_EVENTS_COMMIT_INTERVAL : value;
}

bool AgentConfig::IsPullModeEnabled() const { return GetFlagDefaultOff(kGeneral, L"pull_mode_enable"); }
void AgentConfig::SetPullModeEnabled(bool enabled) { SetValue(kGeneral, L"pull_mode_enable", FlagText(enabled)); }

int32_t AgentConfig::GetPullInterval() const {
    const int32_t value = GetNumber(kGeneral, L"pull_interval");
    return value == 0 ? DEFAULT_PULL_INTERVAL : value;
}

std::wstring AgentConfig::GetDisplayName() const { return Get(kGeneral, L"display_name"); }
void AgentConfig::SetDisplayName(const std::wstring& name) { SetValue(kGeneral, L"display_name", name); }

void AgentConfig::SetNetworkName(const std::wstring& name) { SetValue(kGeneral, L"network_name", name); }

std::wstring AgentConfig::GetGuid() const { return Get(kGeneral, L"guid"); }
void AgentConfig::SetGuid(const std::wstring& guid) { SetValue(kGeneral, L"guid", guid); }

uint32_t AgentConfig::GetVekId() const { return static_cast<uint32_t>(GetNumber(kGeneral, L"vek_id")); }
void AgentConfig::SetVekId(uint32_t id) { SetValue(kGeneral, L"vek_id", Num2Str(id)); }

int32_t AgentConfig::GetRegistrationDelay() const {
    const int32_t value = GetNumber(kGeneral, L"registration_delay");
    return value == 0 ? DEFAULT_REGISTRATION_DELAY : value;
}

bool AgentConfig::IsErrorOnCriticalEventEnabled() const {
    return GetFlagDefaultOff(kGeneral, L"error_on_critical_event_enable");
}

bool AgentConfig::IsNotifyConfigurationChangeEnabled() const {
    return GetFlagDefaultOn(kGeneral, L"notify_configuration_change_enable");
}

bool AgentConfig::IsTasksServerSynced() const {
    std::wstring value = getLower(Get(kGeneral, L"tasks_server_sync"));
    if (value.empty()) value = getLower(Get(kGeneral, L"tasks_server_synced"));
    return value == L"true" || value == L"1";
}
void AgentConfig::SetTasksServerSynced() { SetValue(kGeneral, L"tasks_server_sync", L"true"); }

int32_t AgentConfig::GetTasksVersion() const { return GetNumber(kGeneral, L"tasks_version"); }
void AgentConfig::SetTasksVersion(int32_t version) { SetValue(kGeneral, L"tasks_version", Num2Str(version)); }

bool AgentConfig::IsPackagesFromPovEnabled() const { return GetFlagDefaultOff(kGeneral, L"packages_from_pov"); }

// ---- plugins ----

void AgentConfig::SetPlugin(const std::wstring& name, const std::wstring& value) { SetValue(kPlugins, name, value); }

void AgentConfig::RemovePlugin(const std::wstring& name) { remove_key(kPlugins, name); }

std::map<std::wstring, std::wstring> AgentConfig::GetPlugins() const {
    std::map<std::wstring, std::wstring> plugins;
    if (!has_section(kPlugins)) return plugins;
    for (const std::wstring& name : get_key_names(kPlugins)) plugins.emplace(name, find_value(kPlugins, name));
    return plugins;
}

// ---- export and import ----

void AgentConfig::ExportConfiguration(PluginConfiguration& configuration) const {
    for (const std::wstring& sectionName : get_section_names()) {
        PluginSection section;
        section.name = WideToUtf8(sectionName);
        for (const std::wstring& key : get_key_names(sectionName)) {
            if (IsSecretKeyName(key)) continue;
            section.parameters.push_back({WideToUtf8(key), WideToUtf8(find_value(sectionName, key))});
        }
        configuration.sections.push_back(std::move(section));
    }
}

void AgentConfig::ImportConfiguration(const PluginConfiguration& configuration) {
    for (const PluginSection& section : configuration.sections) {
        const std::wstring sectionName = Utf8ToWide(section.name);
        for (const PluginParameter& parameter : section.parameters) {
            const std::wstring key = Utf8ToWide(parameter.name);
            const std::wstring value = Utf8ToWide(parameter.value);
            if (IsSecretKeyName(key) && (value.empty() || value == MASKED_SECRET)) continue;
            SetValue(sectionName, key, value);
        }
    }
}
