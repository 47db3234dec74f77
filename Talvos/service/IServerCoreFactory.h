#pragma once
// Builds the parts of the server behind its service shell: the session
// manager, the SOAP interface over it, and the account repository that the
// command line edits. The server program hands its factory to the service.

#include "service/IServerAccounts.h"
#include "service/IServerInterface.h"
#include "service/IServerSessionManager.h"

#include <memory>

class CServerServiceConfig;

class IServerCoreFactory {
public:
    virtual ~IServerCoreFactory() = default;

    // The session manager over the configuration, started (see
    // IServerSessionManager). Throws when the start fails.
    virtual std::unique_ptr<IServerSessionManager> CreateSessionManager(CServerServiceConfig& config) = 0;
    // The SOAP interface over the session manager (not yet initialised).
    virtual std::unique_ptr<IServerInterface> CreateInterface(IServerSessionManager& manager) = 0;
    // The account repository of the server's data directory.
    virtual std::unique_ptr<IServerAccounts> OpenAccounts(CServerServiceConfig& config) = 0;
};
