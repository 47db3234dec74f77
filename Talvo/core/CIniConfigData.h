#pragma once
// The console's own settings in Talvo.ini: how to reach the server (name,
// login, proxy, ports, TLS), how to reach client computers, the log level
// and a few switches of the front end. A declarative table over the typed
// ini reader; every key has a default, so a missing file reads as defaults.
//
// The file is written with mode 0600 in a directory of mode 0700; the proxy
// password is kept encoded (a plain stored value is read once and written
// back encoded). The server's certificate is checked unless the file says
// SSLUseServerAuth=False.

#include "KvCommon/CIniFileConfigReader.h"

#include <cstdint>
#include <string>

class CStaticNode;

class CIniConfigData : public CIniFileConfigReader {
public:
    CIniConfigData();
    ~CIniConfigData() override;

    // Reads every entry (always true with this table's defaults); an empty
    // SSLCAFile becomes "cacert.pem".
    bool Load(const std::wstring& path);
    // Writes every entry; false when the file or its directory could not be
    // written.
    bool Save(const std::wstring& path);

    // The logger's level from LogLevel (lower-cased in place): debug 0,
    // trace 1, info 2, warning 3, error 4, critical 5, any other word 3.
    int GetLogLevel();

    const std::wstring& GetServerName() const { return m_serverName; }
    void SetServerName(const std::wstring& value) { m_serverName = value; }
    const std::wstring& GetServerLogin() const { return m_serverLogin; }
    void SetServerLogin(const std::wstring& value) { m_serverLogin = value; }
    bool GetUseProxy() const { return m_useProxy; }
    void SetUseProxy(bool value) { m_useProxy = value; }
    const std::wstring& GetProxyUrl() const { return m_proxyUrl; }
    void SetProxyUrl(const std::wstring& value) { m_proxyUrl = value; }
    bool GetUseProxyLogin() const { return m_useProxyLogin; }
    void SetUseProxyLogin(bool value) { m_useProxyLogin = value; }
    const std::wstring& GetProxyLogin() const { return m_proxyLogin; }
    void SetProxyLogin(const std::wstring& value) { m_proxyLogin = value; }
    // The proxy password in the clear (decoded).
    const std::wstring& GetProxyPass() const { return m_proxyPass; }
    void SetProxyPass(const std::wstring& value) { m_proxyPass = value; }
    bool GetOverridePorts() const { return m_overridePorts; }
    void SetOverridePorts(bool value) { m_overridePorts = value; }
    int32_t GetSyncPort() const { return m_syncPort; }
    void SetSyncPort(int32_t value) { m_syncPort = value; }
    int32_t GetAsyncPort() const { return m_asyncPort; }
    void SetAsyncPort(int32_t value) { m_asyncPort = value; }
    bool GetSaveSettings() const { return m_saveSettings; }
    void SetSaveSettings(bool value) { m_saveSettings = value; }
    bool GetUseCurrentAccount() const { return m_useCurrentAccount; }
    void SetUseCurrentAccount(bool value) { m_useCurrentAccount = value; }
    bool GetSessionRememberPass() const { return m_sessionRememberPass; }
    void SetSessionRememberPass(bool value) { m_sessionRememberPass = value; }
    const std::wstring& GetAccountName() const { return m_accountName; }
    void SetAccountName(const std::wstring& value) { m_accountName = value; }
    bool GetUseSSL() const { return m_useSSL; }
    bool GetSSLUseServerAuth() const { return m_sslUseServerAuth; }
    void SetSSLUseServerAuth(bool value) { m_sslUseServerAuth = value; }
    const std::wstring& GetSSLCAFile() const { return m_sslCAFile; }
    bool GetSSLUseCNCheck() const { return m_sslUseCNCheck; }
    void SetSSLUseCNCheck(bool value) { m_sslUseCNCheck = value; }
    const std::wstring& GetLogLevelText() const { return m_logLevel; }
    bool GetUseProxyOnlyForUpdate() const { return m_useProxyOnlyForUpdate; }
    void SetUseProxyOnlyForUpdate(bool value) { m_useProxyOnlyForUpdate = value; }
    bool GetEnableManualUpdate() const { return m_enableManualUpdate; }
    bool GetUpdateFromGux() const { return m_updateFromGux; }
    void SetUpdateFromGux(bool value) { m_updateFromGux = value; }
    int32_t GetServerConnectTimeout() const { return m_serverConnectTimeout; }

    bool IsModified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }
    const std::wstring& GetSessionKeyFile() const { return m_sessionKeyFile; }
    void SetSessionKeyFile(const std::wstring& value) { m_sessionKeyFile = value; }
    CStaticNode* GetRootNode() const { return m_root; }
    void SetRootNode(CStaticNode* root) { m_root = root; }

    // The CA file for the server check: dataDir + SSLCAFile, else
    // dataDir + "SSL/" + SSLCAFile (dataDir ends with a separator).
    std::wstring FindCAFile(const std::wstring& dataDir) const;

private:
    CIniFileConfigTable m_table;
    std::wstring m_serverName;
    std::wstring m_serverLogin;
    bool m_useProxy = false;
    std::wstring m_proxyUrl;
    bool m_useProxyLogin = false;
    std::wstring m_proxyLogin;
    std::wstring m_proxyPass;
    std::wstring m_storedProxyPass;  // the file's form
    bool m_overridePorts = false;
    int32_t m_syncPort = 7000;
    int32_t m_asyncPort = 7001;
    bool m_saveSettings = false;
    bool m_useCurrentAccount = true;
    bool m_sessionRememberPass = false;
    std::wstring m_accountName;
    bool m_useSSL = true;
    bool m_sslUseServerAuth = true;
    std::wstring m_sslCAFile;
    bool m_sslUseCNCheck = true;
    std::wstring m_logLevel;
    bool m_useProxyOnlyForUpdate = false;
    bool m_enableManualUpdate = false;
    bool m_updateFromGux = true;
    int32_t m_serverConnectTimeout = 5;
    bool m_modified = false;
    std::wstring m_sessionKeyFile;
    CStaticNode* m_root = nullptr;
};
