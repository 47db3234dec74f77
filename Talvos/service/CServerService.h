#pragma once
// The management server as a service. Its command line either writes
// settings and exits, or (with no argument) runs the server as the daemon:
//
//   --interface=address        communication/ip
//   --server_port=n            server.communication/port
//   --async_port=n             server.communication/soapasync
//   --agent_port=n             server.communication/agentport
//   --update_uri=uri           communication/update_uri
//   --test_update_uri=uri      communication/test_update_uri
//   --evhost_uri=uri           soap/evhost_uri
//   --server_uri=uri           soap/server_uri
//   --gux_uri=uri              soap/gux_uri
//   --gux_uri_async=uri        server.soap/gux_uri_async
//   --guxpassword=password     server.general/guxpassword (stored encoded)
//   --adminuserlogin=name      the user name of the account with user id 0
//   --adminuserpassword=pw     the password of the account with user id 0
//   --createaccount=name,pw    a new account with all rights, or a new
//                              password for the account of that name
// plus the SSL options of CSslService and the service verbs of CNTService.
// An argument that is not "name=value" or names no option is ignored.
//
// The service body starts the session manager and the SOAP interface that
// the factory builds, polls every 500 ms until the service is asked to stop
// and stops them in a fixed order.

#include "service/CSslService.h"
#include "service/CServerServiceConfig.h"
#include "service/IServerCoreFactory.h"

#include <memory>
#include <string>

class CServerService : public CSslService {
public:
    // The service on a program and a data directory (the registry values of
    // the server's paths); the configuration is data/vek.conf and is loaded
    // at once; the pid file lies in the data directory.
    CServerService(IServerCoreFactory& core, const std::wstring& programDirectory, const std::wstring& dataDirectory);
    ~CServerService() override;

    bool HandleCommands(int argc, const wchar_t* const* argv) override;
    bool OnInit(int argc, const wchar_t* const* argv) override;
    void Run() override;

    SOAPServerConfig& GetSslConfig() override { return *GetConfig(); }
    // Creates the configuration object on first use; reloads the file later.
    void LoadConfig();
    CServerServiceConfig* GetConfig() { return m_config.get(); }
    const std::wstring& GetConfigPath() const { return m_configPath; }

    // The exit code of the process after a daemon run: 0 after a stop that
    // was asked for, KV_EXIT_FAILURE when the server could not start or a
    // failure ended it.
    int GetRunExitCode() const { return m_runExitCode; }

    // The description of the service when the message file lacks its text.
    static const wchar_t* const kBuiltInDescription;

protected:
    // Milliseconds between two checks of the run loop.
    virtual int GetPollInterval() const { return 500; }

private:
    bool CheckServerPort();
    void StopServer(IServerSessionManager& manager);
    void LogCritical(IServerSessionManager* manager, const std::wstring& text, const char* file, int line);
    void HandleAccountOption(const std::wstring& name, const std::wstring& value);

    IServerCoreFactory& m_core;
    std::unique_ptr<CServerServiceConfig> m_config;
    std::wstring m_configPath;
    int m_runExitCode = 0;
};
