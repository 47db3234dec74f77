#pragma once
// Builds the parts of the server behind its service shell: the session
// manager (started) and the SOAP interface over it. The console account
// repository is not part of this build: the account options of the command
// line fail with an Exception that says so.

#include "service/IServerCoreFactory.h"

class CServerCoreFactory : public IServerCoreFactory {
public:
    std::unique_ptr<IServerSessionManager> CreateSessionManager(CServerServiceConfig& config) override;
    // The manager must be one that CreateSessionManager made.
    std::unique_ptr<IServerInterface> CreateInterface(IServerSessionManager& manager) override;
    std::unique_ptr<IServerAccounts> OpenAccounts(CServerServiceConfig& config) override;
};
