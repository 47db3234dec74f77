#pragma once
// The server's central object. The service body constructs it with the
// server configuration and starts it; it then owns, for the whole run, the
// server's settings ("talvos.ini") and the SOAP interface built over it, and
// it is the process-wide session manager.
//
// Life cycle, as the service body drives it: constructor (nothing started),
// Start, the SOAP interface is set, initialised and started, Stop, Shutdown,
// destructor. Start, Stop and Shutdown run on the service thread.

#include "service/CAgentInstallerPaths.h"
#include "service/CKvServerConfiguration.h"
#include "service/IServerSessionManager.h"

#include <memory>

class CKvLocalizedLogFile;
class CServerServiceConfig;

class CKvSessionManager : public IServerSessionManager {
public:
    // The manager over the server configuration (not owned); the settings
    // of "talvos.ini" are those of the server data directory.
    explicit CKvSessionManager(CServerServiceConfig& config);
    // Deletes the SOAP interface first (its listeners stopped), then the rest.
    ~CKvSessionManager() override;

    CKvSessionManager(const CKvSessionManager&) = delete;
    CKvSessionManager& operator=(const CKvSessionManager&) = delete;

    // Starts the server, in this order: registers the manager and the
    // configuration process-wide; checks the message file against the
    // digests of this build and loads it into the process-wide message table
    // (either failure is logged at critical level and throws
    // CKvCriticalException 30011); registers that table for messages and for
    // localized exceptions; sets the server log to the configured level,
    // line format and size and reports message 1001; hands the log to the
    // settings and loads "talvos.ini".
    void Start();

    // Stops the server: sets the shutting-down flag, stops the SOAP
    // interface (no request is served after it, every connection's dispatcher
    // has ended), reports message 1002 and saves "talvos.ini". True.
    bool Stop() override;
    // Releases what the start set up: the SOAP interface is stopped (if Stop
    // did not run) and the message table released. True.
    bool Shutdown() override;

    void SetInterface(std::unique_ptr<IServerInterface> soapInterface) override;
    IServerInterface* GetInterface() override { return m_interface.get(); }

    // The server log: the process-wide logger, seen as the server's
    // localized log file.
    CKvLogger& GetLogFile() override;
    CKvLocalizedLogFile& GetServerService();

    CServerServiceConfig& GetServerConfig() const { return m_config; }
    CKvServerConfiguration& GetServerSettings() { return m_serverSettings; }
    CAgentInstallerPaths& GetAgentInstallerPaths() { return m_agentInstallerPaths; }

private:
    void CheckMessageFile();
    void ConfigureServerLog();
    void StopInterface();

    CServerServiceConfig& m_config;
    CKvServerConfiguration m_serverSettings;
    CAgentInstallerPaths m_agentInstallerPaths;
    // The process-wide logger when it is the server's localized log (set up
    // by the program entry); otherwise a log of our own that writes nothing,
    // so that reports by message id still have a receiver.
    CKvLocalizedLogFile* m_log = nullptr;
    std::unique_ptr<CKvLocalizedLogFile> m_ownLog;
    std::unique_ptr<IServerInterface> m_interface;
    bool m_stopped = false;
};
