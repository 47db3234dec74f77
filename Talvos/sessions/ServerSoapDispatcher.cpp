#include "sessions/ServerSoapDispatcher.h"

#include "sessions/CKvSession.h"
#include "sessions/ServerSessionFactory.h"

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
    m_connection.sessionNumber = 0;
    m_connection.session.reset();
    m_connection.dispatcher = this;
    m_connection.link = std::make_shared<ConnectionLink>();
    m_connection.link->Attach(this);
    soap->user = &m_connection;
}

ServerSoapDispatcher::~ServerSoapDispatcher() {
    Stop(-1);
    // From here on nobody reaches this connection through its link; the
    // context is freed by the base class after this body.
    if (m_connection.link) m_connection.link->Detach();
    GetSoap()->user = nullptr;
    m_connection.session.reset();
    // An armed upload descriptor is closed with the context.
    m_connection.uploadFile = -1;
}

ConnectionContext* ServerSoapDispatcher::GetConnection(struct soap* soap) {
    return soap ? static_cast<ConnectionContext*>(soap->user) : nullptr;
}
