#include "sessions/ServerSessionFactory.h"

#include "sessions/ServerSoapDispatcher.h"

#include <new>

ServerSessionFactory::ServerSessionFactory(CKvSessionManager& manager, const SoapSessionFactoryConfig& config,
                                           bool async)
    : SoapSessionFactory(config), m_manager(manager), m_async(async) {}

ServerSessionFactory::~ServerSessionFactory() { Stop(-1); }

SrvSoapDispatcher* ServerSessionFactory::spawnThread(struct soap* soap) {
    try {
        return new ServerSoapDispatcher(this, soap, GetServeFunction(), m_async);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
