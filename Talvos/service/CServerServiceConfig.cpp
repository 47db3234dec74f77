#include "service/CServerServiceConfig.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringEncoding.h"
#include "corlibw/StringUtils.h"
#include "service/ConfigValueForms.h"
#include "service/FileTools.h"
#include "service/ServerPaths.h"

namespace {

const wchar_t kServer[] = L"server";
const wchar_t kServerCommunication[] = L"server.communication";
const wchar_t kServerGeneral[] = L"server.general";
const wchar_t kAdsImportFilter[] = L"server.general.adsimport.filter";

constexpr int32_t kDefaultAsyncPort = 7001;
constexpr int32_t kDefaultAgentPort = 7030;

// A number whose default replaces 0.
int32_t NumberOr(const std::wstring& value, int32_t fallback) {
    const int32_t n = ParseConfigNumber(value);
    return n == 0 ? fallback : n;
}

// A number whose default replaces only an empty text.
int32_t Low32OrWhenEmpty(const std::wstring& value, int32_t fallback) {
    return value.empty() ? fallback : ParseConfigNumberLow32(value);
}

int32_t PortOr(const std::wstring& value, int32_t fallback) {
    const int32_t n = ParseConfigNumber(value);
    if (n > 0) return n;
    KVLOG(KvLogTrace, L"No port was specified.Defaulting to " << fallback);
    return fallback;
}

}  // namespace

CServerServiceConfig::CServerServiceConfig(const std::wstring& path) : SOAPServerConfig(path, true) {}

CServerServiceConfig::~CServerServiceConfig() = default;

int32_t CServerServiceConfig::GetUpdateJobDelay() const {
    return Low32OrWhenEmpty(find_value(kServer, L"updatejob_delay"), 10);
}

int32_t CServerServiceConfig::GetServerPort() const {
    return ParseConfigNumber(find_value(kServerCommunication, L"port"));
}

int32_t CServerServiceConfig::GetAsyncPort() const {
    return PortOr(find_value(kServerCommunication, L"soapasync"), kDefaultAsyncPort);
}

int32_t CServerServiceConfig::GetAgentPort() const {
    return PortOr(find_value(kServerCommunication, L"agentport"), kDefaultAgentPort);
}

int32_t CServerServiceConfig::GetAgentDefaultTimeout() const {
    return NumberOr(find_value(kServerCommunication, L"agentdefaulttimeout"), 5);
}

int32_t CServerServiceConfig::GetSshCheckTimeout() const {
    return NumberOr(find_value(kServerCommunication, L"ssh_check_timeout"), 25);
}

int32_t CServerServiceConfig::GetSshInstallTimeout() const {
    return NumberOr(find_value(kServerCommunication, L"ssh_install_timeout"), 120);
}

std::wstring CServerServiceConfig::GetSshProgram() const {
    const std::wstring value = get_trim(find_value(kServerCommunication, L"ssh_program"));
    return value.empty() ? L"ssh" : value;
}

std::wstring CServerServiceConfig::GetScpProgram() const {
    const std::wstring value = get_trim(find_value(kServerCommunication, L"scp_program"));
    return value.empty() ? L"scp" : value;
}

std::wstring CServerServiceConfig::GetSshpassProgram() const {
    const std::wstring value = get_trim(find_value(kServerCommunication, L"sshpass_program"));
    return value.empty() ? L"sshpass" : value;
}

std::wstring CServerServiceConfig::GetSshKnownHostsFile() const {
    const std::wstring value = get_trim(find_value(kServerCommunication, L"ssh_known_hosts"));
    if (value.empty()) return GetDataFilePath(L"ssh/known_hosts");
    if (value[0] == L'/') return value;
    return GetDataFilePath(value);
}

bool CServerServiceConfig::GetSshAcceptNewHostKeys() const {
    const std::wstring value = get_trim(find_value(kServerCommunication, L"ssh_host_key_policy"));
    if (value.empty() || CompareNoCase(value, L"strict") == 0) return false;
    if (CompareNoCase(value, L"accept-new") == 0) return true;
    KVLOG(KvLogWarning, L"ssh_host_key_policy \"" << value
                                                  << L"\" is neither \"strict\" nor \"accept-new\"; "
                                                     L"unknown host keys are refused.");
    return false;
}

int32_t CServerServiceConfig::GetKeepAlive() const {
    return NumberOr(find_value(kServerCommunication, L"keep_alive"), 10);
}

bool CServerServiceConfig::GetUpdateHostnameFromAgent() const {
    return ParseConfigBool(find_value(kServerCommunication, L"update_hostname_from_agent"),
                           ConfigBool::EmptyOrTrueOrOne);
}

bool CServerServiceConfig::GetUseAgentHostname() const {
    return ParseConfigBool(find_value(kServerCommunication, L"use_agent_hostname"), ConfigBool::TrueAnyCase);
}

bool CServerServiceConfig::GetUseAgentHostnameAsDisplayName() const {
    return ParseConfigBool(find_value(kServerCommunication, L"use_agent_hostname_as_displayname"),
                           ConfigBool::TrueAnyCase);
}

std::wstring CServerServiceConfig::GetGuxUriAsync() const { return ReadUri(L"server.soap", L"gux_uri_async"); }

bool CServerServiceConfig::GetUseConfigProfiles() const {
    return ParseConfigBool(find_value(kServerGeneral, L"use_config_profiles"), ConfigBool::TrueOrOne);
}

bool CServerServiceConfig::GetMinimizeRefresh() const {
    return ParseConfigBool(find_value(kServerGeneral, L"minimize_refresh"), ConfigBool::TrueOrOne);
}

int32_t CServerServiceConfig::GetGlobalThreadsCount() const {
    return Low32OrWhenEmpty(find_value(kServerGeneral, L"global_threads_count"), 10);
}

bool CServerServiceConfig::GetGlobalThreadsStatic() const {
    return ParseConfigBool(find_value(kServerGeneral, L"global_threads_static"), ConfigBool::TrueOrOne);
}

bool CServerServiceConfig::GetGuxGuiUpgradeDone() const {
    return ParseConfigBool(find_value(kServerGeneral, L"guxgui_upgrade_done"), ConfigBool::TrueExact);
}

void CServerServiceConfig::SetGuxGuiUpgradeDone() { manual_set(kServerGeneral, L"guxgui_upgrade_done", L"true"); }

std::wstring CServerServiceConfig::GetVekDefaultGux() const { return find_value(kServerGeneral, L"vek_default_gux"); }

void CServerServiceConfig::SetVekDefaultGux(const std::wstring& name) {
    manual_set(kServerGeneral, L"vek_default_gux", name);
}

bool CServerServiceConfig::GetGuxAutomaticPackageSync() const {
    return ParseConfigBool(find_value(kServerGeneral, L"gux_automatic_package_sync"), ConfigBool::UnlessFalse);
}

std::wstring CServerServiceConfig::GetGuxPassword() const {
    const std::wstring value = find_value(kServerGeneral, L"guxpassword");
    if (value.empty()) return value;
    return AnsiToWide(DecodeStringA(WideToAnsi(value)));
}

void CServerServiceConfig::SetGuxPassword(const std::wstring& password) {
    manual_set(kServerGeneral, L"guxpassword", AnsiToWide(EncodeStringA(WideToAnsi(password))));
}

bool CServerServiceConfig::GetMatchForHostname() const {
    return ParseConfigBool(find_value(kServerGeneral, L"match_for_hostname"), ConfigBool::TrueAnyCase);
}

bool CServerServiceConfig::GetMatchDisplayName() const {
    return ParseConfigBool(find_value(kServerGeneral, L"match_display_name"), ConfigBool::EmptyOrTrue);
}

bool CServerServiceConfig::GetAutoRemoveErrorStatesEnable() const {
    return ParseConfigBool(find_value(kServerGeneral, L"autoremove_errorstates_enable"), ConfigBool::TrueAnyCase);
}

int32_t CServerServiceConfig::GetAutoRemoveErrorStatesMaxAge() const {
    return ParseConfigNumberLow32(find_value(kServerGeneral, L"autoremove_errorstates_maxage"));
}

int32_t CServerServiceConfig::GetAutoRemoveErrorStatesCheckInterval() const {
    const int32_t n = ParseConfigNumberLow32(find_value(kServerGeneral, L"autoremove_errorstates_check_interval"));
    return n == 0 ? 3600 : n;
}

int32_t CServerServiceConfig::GetFilteringGroupsRefreshInterval() const {
    const int32_t n = ParseConfigNumberLow32(find_value(kServerGeneral, L"filtering_groups_refresh_interval"));
    return n == 0 ? 3600 : n;
}

std::wstring CServerServiceConfig::GetServerGuid() {
    // One lock, so that two first readers cannot store two identities.
    std::lock_guard<std::mutex> lock(m_guidMutex);
    std::wstring guid = find_value(kServerGeneral, L"guid");
    if (guid.empty()) {
        guid = CreateUuidString();
        manual_set(kServerGeneral, L"guid", guid);
        saveToFile();
    }
    return guid;
}

std::vector<std::wstring> CServerServiceConfig::GetAdsImportFilters() const {
    std::vector<std::wstring> filters;
    const BasicXmlConfig& store = GetStore();
    if (!store.has_section(kAdsImportFilter)) return filters;
    for (const std::wstring& key : store.get_key_names(kAdsImportFilter)) {
        if (key.size() >= 2 && getLower(key.substr(0, 2)) == L"ou")
            filters.push_back(store.find_value(kAdsImportFilter, key));
    }
    return filters;
}
