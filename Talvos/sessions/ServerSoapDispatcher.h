#pragma once
// Serves one connection accepted by a server listener on its own thread. Its
// context is a copy of the listener's, waits without time-out for the peer
// (a console keeps its connections open between requests) and carries the
// dispatcher's own connection record as user data, a copy of the listener's
// template record.

#include "sessions/CEventListeners.h"
#include "sessions/ConnectionContext.h"

#include "soapruntime/SrvSoapDispatcher.h"

class ServerSessionFactory;

class ServerSoapDispatcher : public SrvSoapDispatcher {
public:
    // listenerSoap holds the accepted connection. Throws std::bad_alloc when
    // the context cannot be copied.
    ServerSoapDispatcher(ServerSessionFactory* listener, struct soap* listenerSoap, SoapServeFunction serve,
                         bool async);
    // Ends the serving first; detaches the connection's link and lets go of
    // the session (an armed upload file is closed with the context).
    ~ServerSoapDispatcher() override;

    ConnectionContext& GetConnection() { return m_connection; }
    bool IsAsync() const { return m_async; }
    // The listeners told when a serve of this connection ended
    // (CSoapServeSuccessEventID).
    CEventListeners& GetEventListeners() { return m_listeners; }

    // The connection record attached to a context of a server listener or
    // dispatcher (null when none is attached).
    static ConnectionContext* GetConnection(struct soap* soap);

private:
    CEventListeners m_listeners;
    bool m_async;
    ConnectionContext m_connection;
};
