#pragma once
// The communication, SSL, logging and mail settings of the server's SOAP
// programs, kept in one XML configuration file (corlibw BasicXmlConfig):
// sections of key/value texts, addressed by a section and a key, or by a
// section, a subsection and a key (the section "section.subsection").
//
// Every setting has one reader that fixes its section, key, form and
// default; an absent key reads as the empty text and so takes the default.
// Readers never fail. The file changes only when it is saved; it is written
// readable by its owner only (mode 0600), since it holds passwords.
//
//   communication  ip (bind address, "0.0.0.0"), proxy_use_auth, session_count
//                  (1000), request_timeout (seconds, 10), listen_backlog
//                  (1024), connect_timeout (10), smtp_server, smtp_login_required,
//                  smtp_login, smtp_password (encoded), smtp_from, update_uri,
//                  test_update_uri
//   soap           use_ssl, ssl_key_file, ssl_passwd, evhost_uri, server_uri,
//                  gux_uri, upmgr_uri
//   general        log_level (info), log_max_size (KiB, 1 MiB), log_format_string
//   upmgr.communication  port (7020)

#include "corlibw/BasicXmlConfig.h"

#include <cstdint>
#include <string>
#include <vector>

class SOAPServerConfig {
public:
    // The store on the file; with load, the file is read at once and the two
    // settings that must exist are written "true" (and saved) when missing.
    SOAPServerConfig(const std::wstring& path, bool load);
    virtual ~SOAPServerConfig();

    SOAPServerConfig(const SOAPServerConfig&) = delete;
    SOAPServerConfig& operator=(const SOAPServerConfig&) = delete;

    // ---- the store
    std::wstring find_value(const std::wstring& section, const std::wstring& key) const;
    std::wstring find_value(const std::wstring& section, const std::wstring& subsection, const std::wstring& key) const;
    void manual_set(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    void manual_set(const std::wstring& section, const std::wstring& subsection, const std::wstring& key,
                    const std::wstring& value);
    // Replaces the content with the file's (see BasicXmlConfig).
    bool loadFromFile();
    // Writes the file (mode 0600). Throws Exception when it cannot.
    void saveToFile();
    const std::wstring& getFileName() const { return m_store.getFileName(); }
    // The whole store, for callers that exchange it as a tree (console
    // settings); saving goes through saveToFile.
    const BasicXmlConfig& GetStore() const { return m_store; }
    BasicXmlConfig& GetStore() { return m_store; }

    // ---- communication
    std::wstring GetBindAddress() const;
    // True for "true" in any case or "1". An empty value is written "true"
    // and the file saved; that call answers false.
    bool GetProxyUseAuth();
    int32_t GetSessionCount() const;
    // Seconds a request may take to arrive from its first byte (and a
    // connection that has not logged in to send one); 0 or less gives 10.
    int32_t GetRequestTimeout() const;
    // Connections waiting to be accepted; 0 or less gives 1024.
    int32_t GetListenBacklog() const;
    int32_t GetConnectTimeout() const;
    std::wstring GetSmtpServer() const;
    // As GetProxyUseAuth, for smtp_login_required.
    bool GetSmtpLoginRequired();
    std::wstring GetSmtpLogin() const;
    // Decoded from its stored form.
    std::wstring GetSmtpPassword() const;
    std::wstring GetSmtpFrom() const;
    std::wstring GetUpdateUri() const;

    // ---- soap
    bool GetUseSsl() const;
    std::wstring GetSslKeyFile() const;
    // A stored value of exactly 100 characters is the encoded form and is
    // decoded; any other value is a password entered by hand.
    std::wstring GetSslPassword() const;
    // The URIs, with the scheme made to fit use_ssl (AdjustUriScheme).
    std::wstring GetEvhostUri() const;
    std::wstring GetServerUri() const;
    std::wstring GetGuxUri() const;
    // upmgr_uri; when empty, the scheme and host of the server's URI with
    // the update manager's port.
    std::wstring GetUpMgrUri() const;
    int32_t GetUpMgrPort() const;

    // The agent communication settings the server hands on: in the sections
    // "soap" and "communication" (names in any case) the keys server_uri,
    // evhost_uri, upmgr_uri and update_uri give their readers' values. False,
    // with value unchanged, for any other section or key.
    bool GetSoapUriSetting(std::wstring& value, const std::wstring& section, const std::wstring& key) const;

    // ---- general
    // The level number of log_level ("debug" 0 .. "critical" 5, any case);
    // 2 (info) for anything else.
    int GetLogLevel() const;
    // log_max_size KiB in bytes; 1 MiB when the product is not above 0.
    int64_t GetLogMaxSize() const;
    // log_format_string with each backslash-n turned into a line break.
    std::wstring GetLogFormatString() const;

    // Makes the scheme of a URI fit the SSL setting: with SSL off a "https://"
    // loses its "s"; with SSL on a URI without "https://" loses its first
    // "http://" and gains "https://" in front. Scheme names compare without
    // case; the rest keeps its case. An empty URI stays empty.
    static void AdjustUriScheme(std::wstring& uri, bool ssl);

protected:
    // A "true"-by-default flag that must exist in the file.
    bool ReadRequiredFlag(const std::wstring& section, const std::wstring& key);
    std::wstring ReadUri(const std::wstring& section, const std::wstring& key) const;

    BasicXmlConfig m_store;
};
