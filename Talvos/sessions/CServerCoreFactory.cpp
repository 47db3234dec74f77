#include "sessions/CServerCoreFactory.h"

#include "sessions/CAccountRepository.h"
#include "sessions/CKvSessionManager.h"
#include "sessions/CSoapInterface.h"

#include "corlibw/Exception.h"
#include "service/ServerPaths.h"

std::unique_ptr<IServerSessionManager> CServerCoreFactory::CreateSessionManager(CServerServiceConfig& config) {
    auto manager = std::make_unique<CKvSessionManager>(config);
    manager->Start();
    return manager;
}

std::unique_ptr<IServerInterface> CServerCoreFactory::CreateInterface(IServerSessionManager& manager) {
    auto* sessionManager = dynamic_cast<CKvSessionManager*>(&manager);
    if (!sessionManager) throw Exception(L"The SOAP interface needs the server's own session manager.", -1);
    return std::make_unique<CSoapInterface>(*sessionManager);
}

std::unique_ptr<IServerAccounts> CServerCoreFactory::OpenAccounts(CServerServiceConfig&) {
    // The command line may create the first account: an empty file is fine.
    return std::make_unique<CAccountRepository>(GetServerDataPath(), nullptr, nullptr,
                                                CAccountRepository::LoadMode::AllowEmpty);
}
