#pragma once
// The event manager's configuration: the XML file "evhost.conf" in its data
// directory (BasicXmlConfig), read at start; Evhost:setConfig changes and
// saves it, and the event manager restarts to take it up.
//
// Sections and keys (a missing or empty key gives the default):
//   communication         ip (address to listen on, "0.0.0.0"),
//                         session_count (connections served at once, 1000),
//                         request_timeout (seconds a request may take to
//                         arrive, 10), listen_backlog (connections waiting
//                         to be accepted, 1024),
//                         smtp_server, smtp_from, smtp_login_required
//                         ("true"/"1"; empty counts as true), smtp_login,
//                         smtp_password (stored encoded)
//   soap                  use_ssl ("true"/"1"), ssl_key_file (PEM: key and
//                         certificate; relative to the data directory),
//                         ssl_passwd (the encoded form of 100 characters, or
//                         the password as entered), server_uri (the
//                         management server's address, trusted below)
//   general               log_level ("debug" ... "critical", "info"),
//                         log_max_size (KiB, 1024), log_format_string
//                         ("\n" for a line break), log_append ("true"/"1"),
//                         log_backup_count (5)
//   evhost.communication  port (7005), trusted_addresses (addresses or host
//                         names, separated by blanks, "," or ";", that may
//                         read, delete and configure; default: the host of
//                         soap/server_uri, without one 127.0.0.1 and ::1)
//   evhost.general        smtp_to (alert recipient), drop_old_events
//                         ("true"), max_event_age (seconds, 2592000)
//   evhost.rule1 .. evhost.rule10   the alert rules (CAlertRule)
//
// The file holds passwords: it is created with mode 0600.

#include "evhost/CAlertMailSettings.h"
#include "evhost/CAlertRule.h"

#include "corlibw/BasicXmlConfig.h"
#include "corlibw/CKvLoggerConfiguration.h"

#include <cstdint>
#include <string>
#include <vector>

class CEvhostConfig {
public:
    static constexpr int kDefaultPort = 7005;
    static constexpr int kDefaultSessionCount = 1000;
    static constexpr int kDefaultRequestTimeout = 10;
    static constexpr int kDefaultListenBacklog = 1024;
    static constexpr int32_t kDefaultMaxEventAge = 2592000;  // 30 days
    static constexpr uint32_t kRuleCount = 10;
    // Logs kept beside the current one.
    static constexpr int kDefaultLogBackups = 5;

    // Loads the file (a missing file gives the defaults).
    explicit CEvhostConfig(const std::wstring& path);

    BasicXmlConfig& Store() { return m_store; }
    const BasicXmlConfig& Store() const { return m_store; }
    const std::wstring& GetFilePath() const { return m_store.getFileName(); }

    // Writes the store into the file (created with mode 0600 when missing).
    // Throws Exception on failure.
    void Save();
    // Writes content into the file as Save does and, once it is saved, makes
    // it the store's content. Throws Exception on failure (the store is then
    // unchanged).
    void Save(const BasicConfig& content);

    std::wstring GetBindAddress() const;
    int GetPort() const;
    int GetSessionCount() const;
    int GetRequestTimeout() const;
    int GetListenBacklog() const;
    bool UseSsl() const;
    std::wstring GetSslKeyFile() const;
    std::wstring GetSslPassword() const;
    std::wstring GetServerUri() const;
    CKvLoggerConfiguration GetLoggerConfiguration() const;

    CAlertMailSettings GetMailSettings() const;
    bool DropOldEvents() const;
    int32_t GetMaxEventAge() const;
    // The configured trusted addresses; empty when the key is not set.
    std::vector<std::wstring> GetTrustedAddresses() const;

    // The enabled rules in the order of their numbers. A rule that is on but
    // cannot work (a value that is no number, no notification kind) is left
    // out, and why goes into ignored as "<n>: <reason>".
    std::vector<CAlertRule> GetAlertRules(std::vector<std::wstring>* ignored = nullptr) const;

    // The level word of the logger settings as a level ("info" for any other).
    static int LogLevelFromWord(const std::wstring& word);

private:
    std::wstring Value(const wchar_t* section, const wchar_t* key) const;

    BasicXmlConfig m_store;
};
