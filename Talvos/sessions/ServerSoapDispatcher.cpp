#include "sessions/ServerSoapDispatcher.h"

#include "sessions/ServerSessionFactory.h"

#include <unistd.h>

ServerSoapDispatcher::ServerSoapDispatcher(ServerSessionFactory* listener, struct soap* listenerSoap,
                                           SoapServeFunction serve, bool async)
    : SrvSoapDispatcher(listener, listenerSoap, serve), m_async(async) {
    struct soap* soap = GetSoap();
    soap->recv_timeout = 0;
    soap->send_timeout = 0;
    if (const auto* templateRecord = static_cast<const ConnectionContext*>(listenerSoap->user))
        m_connection = *templateRecord;
    m_connection.listener = listener;
    m_connection.sessionBound = false;
    m_connection.dispatcher = this;
    soap->user = &m_connection;
}

ServerSoapDispatcher::~ServerSoapDispatcher() {
    Stop(-1);
    GetSoap()->user = nullptr;
    if (m_connection.uploadFile >= 0) {
        ::close(m_connection.uploadFile);
        m_connection.uploadFile = -1;
    }
}

ConnectionContext* ServerSoapDispatcher::GetConnection(struct soap* soap) {
    return soap ? static_cast<ConnectionContext*>(soap->user) : nullptr;
}
