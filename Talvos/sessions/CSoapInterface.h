#pragma once
// The server's SOAP interface: the synchronous listener, on which consoles
// and agents send their requests, and the asynchronous listener, on which a
// console fetches its asynchronous replies. Both serve the same operations
// (CServerOperations).

#include "sessions/CBaseInterface.h"
#include "sessions/CServerOperations.h"
#include "sessions/ConnectionContext.h"
#include "sessions/ServerSessionFactory.h"

#include "soapruntime/SoapSessionFactoryConfig.h"

#include <memory>

class CServerServiceConfig;

class CSoapInterface : public CBaseInterface {
public:
    explicit CSoapInterface(CKvSessionManager& owner);
    // Stops and deletes both listeners, then their template records.
    ~CSoapInterface() override;

    // Builds both listeners from the owner's configuration; false when one
    // cannot be built.
    bool Init() override;
    // Reports message 5009 and starts the synchronous listener, then 5002
    // and the asynchronous one; false when a thread cannot be started or
    // Init did not succeed.
    bool Start() override;
    // Stops both listeners, synchronous first, each waiting without limit
    // for its accepting thread and for every connection it serves. True.
    bool Stop() override;
    const Exception* GetListenerException() const override;

    // Null before Init.
    ServerSessionFactory* GetSyncListener() const { return m_sync.get(); }
    ServerSessionFactory* GetAsyncListener() const { return m_async.get(); }

    // The settings of one listener from the server configuration: bind
    // address (communication/ip), port (server.communication port or
    // soapasync), session count, and with SSL the key file (the name of
    // soap/ssl_key_file in the "ssl" directory of the data directory, else
    // of the installation directory) and its password.
    static SoapSessionFactoryConfig MakeListenerConfig(const CServerServiceConfig& config, bool async);

private:
    bool StartListener(ServerSessionFactory& listener, std::unique_ptr<ConnectionContext>& templateRecord);

    // Declared first: the listeners serve through it until they are gone.
    CServerOperations m_operations;
    std::unique_ptr<ServerSessionFactory> m_sync;
    std::unique_ptr<ServerSessionFactory> m_async;
    std::unique_ptr<ConnectionContext> m_syncTemplate;
    std::unique_ptr<ConnectionContext> m_asyncTemplate;
};
