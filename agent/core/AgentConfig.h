#pragma once
// agent.ini, the agent's configuration file (in the data directory).
//
// One accessor per key, with that key's parse rule and default; every other
// part of the agent reads the configuration only through them. Values are
// read from the in-memory store at each call, so a setter's change is seen at
// once; it reaches the file with the next saveToFile. All writes go through
// SetValue, which maps the key names of older versions onto the current ones.
//
// The file holds the SSL key password; it is written readable by its owner
// only.

#include "corlibw/BasicIniConfig.h"

#include <cstdint>
#include <map>
#include <string>

struct PluginConfiguration;

class AgentConfig : public BasicIniConfig {
public:
    // The file's name in the data directory and its sections.
    static constexpr const wchar_t FILE_NAME[] = L"agent.ini";
    static constexpr const wchar_t SECTION_GENERAL[] = L"general";
    static constexpr const wchar_t SECTION_COMMUNICATION[] = L"communication";
    static constexpr const wchar_t SECTION_PLUGINS[] = L"plugins";

    // Defaults of the keys that have one.
    static constexpr const wchar_t DEFAULT_IP[] = L"0.0.0.0";
    static constexpr int32_t DEFAULT_SESSION_COUNT = 1000;
    static constexpr int32_t DEFAULT_REQUEST_TIMEOUT = 10;
    static constexpr int32_t DEFAULT_LISTEN_BACKLOG = 1024;
    static constexpr int64_t DEFAULT_LOG_FILE_SIZE = 1048576;
    static constexpr int32_t DEFAULT_DROP_EVENTS = 1;
    static constexpr int32_t DEFAULT_EVENTS_COMMIT_INTERVAL = 60;
    static constexpr int32_t DEFAULT_PULL_INTERVAL = 60;
    static constexpr int32_t DEFAULT_REGISTRATION_DELAY = 30;
    static constexpr int32_t NO_LOG_LEVEL = -1;

    // The data directory's agent.ini.
    static std::wstring GetDefaultPath();

    // load: read the file at once (a missing file gives an empty store).
    explicit AgentConfig(const std::wstring& path, bool load = true);
    ~AgentConfig() override;

    AgentConfig(const AgentConfig&) = default;
    AgentConfig& operator=(const AgentConfig&) = default;

    // The one write path: renames older section and key names, then sets the
    // value in memory. A plain (not yet encoded) SSL key password of at most
    // 50 bytes is stored in its encoded form.
    void SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);

    // Writes the whole store into the file, creating the file (and its
    // directory) when missing. The file is made readable and writable by its
    // owner only. Throws Exception when it cannot be written.
    void saveToFile();

    // ---- communication ----
    std::wstring GetIp() const;
    void SetIp(const std::wstring& ip);
    int32_t GetPort() const;
    void SetPort(int32_t port);
    // server_uri and evhost_uri, lower-cased, with the scheme matched to
    // ssl_enable ("https://" with SSL, "http://" without).
    std::wstring GetServerUri() const;
    void SetServerUri(const std::wstring& uri);
    std::wstring GetEvhostUri() const;
    void SetEvhostUri(const std::wstring& uri);
    std::wstring GetUpdateUri() const;
    void SetUpdateUri(const std::wstring& uri);
    int32_t GetSessionCount() const;
    // request_timeout: seconds a request to the agent may take to arrive
    // (and a connection to send one); listen_backlog: connections waiting to
    // be accepted. 0 or less gives the default.
    int32_t GetRequestTimeout() const;
    int32_t GetListenBacklog() const;
    bool IsSslEnabled() const;
    std::wstring GetSslKeyFile() const;
    // The password of the SSL key (a stored, encoded value is decoded).
    // Throws Exception (message 1113, code -1) when none is configured.
    std::wstring GetSslKeyPassword() const;
    bool IsSslServerAuthEnabled() const;
    bool IsSslServerAuthCnCheckEnabled() const;
    std::wstring GetSslServerAuthCaFile() const;

    // ---- general ----
    // 0 debug .. 5 critical; NO_LOG_LEVEL (-1) for an absent or unknown word.
    int32_t GetLogLevel() const;
    // Bytes (the key holds KiB).
    int64_t GetLogFileSize() const;
    bool IsLogAppend() const;
    std::wstring GetLogFormatString() const;
    int32_t GetDropEvents() const;
    int32_t GetEventsCommitInterval() const;
    bool IsPullModeEnabled() const;
    void SetPullModeEnabled(bool enabled);
    // Minutes.
    int32_t GetPullInterval() const;
    std::wstring GetDisplayName() const;
    void SetDisplayName(const std::wstring& name);
    void SetNetworkName(const std::wstring& name);
    std::wstring GetGuid() const;
    void SetGuid(const std::wstring& guid);
    uint32_t GetVekId() const;
    void SetVekId(uint32_t id);
    // Seconds.
    int32_t GetRegistrationDelay() const;
    bool IsErrorOnCriticalEventEnabled() const;
    bool IsNotifyConfigurationChangeEnabled() const;
    bool IsTasksServerSynced() const;
    // Writes tasks_server_sync "true".
    void SetTasksServerSynced();
    int32_t GetTasksVersion() const;
    void SetTasksVersion(int32_t version);
    bool IsPackagesFromPovEnabled() const;

    // ---- plugins ----
    void SetPlugin(const std::wstring& name, const std::wstring& value);
    void RemovePlugin(const std::wstring& name);
    // Plug-in name to value, ordered by name; empty without the section.
    std::map<std::wstring, std::wstring> GetPlugins() const;

    // Appends one section per section of the store, each with its keys and
    // raw values (UTF-8). Secrets (keys holding passwords) are left out: the
    // export goes to the server and the console.
    void ExportConfiguration(PluginConfiguration& configuration) const;
    // Sets every parameter of every section through SetValue. A secret whose
    // value is empty or the mask of a logged secret is ignored, so that a
    // configuration that comes back without it does not wipe it.
    void ImportConfiguration(const PluginConfiguration& configuration);

private:
    std::wstring Get(const wchar_t* section, const wchar_t* key) const;
    int32_t GetNumber(const wchar_t* section, const wchar_t* key) const;
    // On only for "true" or "1".
    bool GetFlagDefaultOff(const wchar_t* section, const wchar_t* key) const;
    // Off only for "false" or "0".
    bool GetFlagDefaultOn(const wchar_t* section, const wchar_t* key) const;
    std::wstring GetUriWithScheme(const wchar_t* key) const;
};
