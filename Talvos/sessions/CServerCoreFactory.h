#pragma once
// Builds the parts of the server behind its service shell: the session
// manager (started), the SOAP interface over it, and the console account
// repository that the command line's account options edit.

#include "service/IServerCoreFactory.h"

class CServerCoreFactory : public IServerCoreFactory {
public:
    std::unique_ptr<IServerSessionManager> CreateSessionManager(CServerServiceConfig& config) override;
    // The manager must be one that CreateSessionManager made.
    std::unique_ptr<IServerInterface> CreateInterface(IServerSessionManager& manager) override;
    std::unique_ptr<IServerAccounts> OpenAccounts(CServerServiceConfig& config) override;
};
