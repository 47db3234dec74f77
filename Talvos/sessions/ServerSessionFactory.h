#pragma once
// One listener of the server (the synchronous or the asynchronous port): the
// listener frame with the server's dispatcher for every accepted connection.

#include "soapruntime/SoapSessionFactory.h"

class CKvSessionManager;

class ServerSessionFactory : public SoapSessionFactory {
public:
    ServerSessionFactory(CKvSessionManager& manager, const SoapSessionFactoryConfig& config, bool async);
    // Stops the listener (and so every dispatcher) before its parts go.
    ~ServerSessionFactory() override;

    // The session manager the listener was built for.
    CKvSessionManager& GetSessionManager() const { return m_manager; }
    // False for the synchronous port.
    bool IsAsync() const { return m_async; }

protected:
    // A ServerSoapDispatcher for the accepted connection; null when memory
    // fails (the frame closes the connection then).
    SrvSoapDispatcher* spawnThread(struct soap* soap) override;

private:
    CKvSessionManager& m_manager;
    bool m_async;
};
