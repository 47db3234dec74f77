#pragma once
// The server's own settings in "vek.conf" (besides those of SOAPServerConfig):
//
//   server                 updatejob_delay (10)
//   server.communication   port (no default), soapasync (7001), agentport (7030),
//                          agentdefaulttimeout (5), ssh_check_timeout (25),
//                          ssh_install_timeout (120), keep_alive (10),
//                          ssh_program, scp_program, sshpass_program,
//                          ssh_known_hosts, ssh_host_key_policy,
//                          update_hostname_from_agent, use_agent_hostname,
//                          use_agent_hostname_as_displayname
//   server.soap            gux_uri_async
//   server.general         use_config_profiles, minimize_refresh,
//                          global_threads_count (10), global_threads_static,
//                          guxgui_upgrade_done, vek_default_gux,
//                          gux_automatic_package_sync, guxpassword (encoded),
//                          match_for_hostname, match_display_name,
//                          autoremove_errorstates_enable / _maxage / _check_interval
//                          (3600), filtering_groups_refresh_interval (3600), guid
//   server.general.adsimport.filter   the "ou..." keys of the directory import
//
// The object is created once by the service and shared by every thread.

#include "service/SOAPServerConfig.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CServerServiceConfig : public SOAPServerConfig {
public:
    // Loads the file at once (see SOAPServerConfig).
    explicit CServerServiceConfig(const std::wstring& path);
    ~CServerServiceConfig() override;

    int32_t GetUpdateJobDelay() const;

    // ---- server.communication
    // The synchronous listener's port; 0 when none is set (there is no default).
    int32_t GetServerPort() const;
    // 7001 (resp. 7030) when the value is not above 0; that is logged at trace.
    int32_t GetAsyncPort() const;
    int32_t GetAgentPort() const;
    int32_t GetAgentDefaultTimeout() const;
    int32_t GetSshCheckTimeout() const;
    int32_t GetSshInstallTimeout() const;
    // The SSH programs: "ssh", "scp" and "sshpass" (found on PATH) when empty.
    std::wstring GetSshProgram() const;
    std::wstring GetScpProgram() const;
    std::wstring GetSshpassProgram() const;
    // The file of the targets' known host keys: "ssh/known_hosts" of the data
    // directory when empty; a relative name lies below the data directory.
    std::wstring GetSshKnownHostsFile() const;
    // "accept-new" (in any case) trusts the host key of a target that has
    // none in the file yet; anything else is "strict" (an unknown key fails).
    bool GetSshAcceptNewHostKeys() const;
    // Seconds.
    int32_t GetKeepAlive() const;
    // True when empty, else "true" in any case or "1".
    bool GetUpdateHostnameFromAgent() const;
    bool GetUseAgentHostname() const;
    bool GetUseAgentHostnameAsDisplayName() const;

    // ---- server.soap
    std::wstring GetGuxUriAsync() const;

    // ---- server.general
    bool GetUseConfigProfiles() const;
    bool GetMinimizeRefresh() const;
    int32_t GetGlobalThreadsCount() const;
    bool GetGlobalThreadsStatic() const;
    bool IsGlobalThreadsStatic() const { return GetGlobalThreadsStatic(); }
    // Only the exact lower-case "true" counts.
    bool GetGuxGuiUpgradeDone() const;
    void SetGuxGuiUpgradeDone();
    std::wstring GetVekDefaultGux() const;
    void SetVekDefaultGux(const std::wstring& name);
    // True unless "false" in any case.
    bool GetGuxAutomaticPackageSync() const;
    // The plain password (stored encoded); empty when none is stored.
    std::wstring GetGuxPassword() const;
    // Stores the encoded form of the plain password. Throws Exception when
    // the password is too long to be encoded.
    void SetGuxPassword(const std::wstring& password);
    bool GetMatchForHostname() const;
    // True when absent, else "true" in any case.
    bool GetMatchDisplayName() const;
    bool GetAutoRemoveErrorStatesEnable() const;
    bool IsErrorStateAgingEnabled() const { return GetAutoRemoveErrorStatesEnable(); }
    // Seconds; 0 when not set (there is no default).
    int32_t GetAutoRemoveErrorStatesMaxAge() const;
    int32_t GetErrorStateMaxAge() const { return GetAutoRemoveErrorStatesMaxAge(); }
    int32_t GetAutoRemoveErrorStatesCheckInterval() const;
    int32_t GetErrorStateCheckInterval() const { return GetAutoRemoveErrorStatesCheckInterval(); }
    int32_t GetFilteringGroupsRefreshInterval() const;
    // The server's identity: created, stored and saved on the first read of
    // a file without one; the same text afterwards.
    std::wstring GetServerGuid();
    // The values of the keys of server.general.adsimport.filter whose names
    // start with "ou" in any case, in the store's order; empty without the
    // section.
    std::vector<std::wstring> GetAdsImportFilters() const;

private:
    std::mutex m_guidMutex;
};
