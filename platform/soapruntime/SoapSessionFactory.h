#pragma once
// A SOAP listener: a Thread that binds an address and port, accepts
// connections on its own thread and hands each to a dispatcher thread
// (SrvSoapDispatcher) that serves it with the serve function on a copy of the
// listener's context. At most sessionCount connections are served at once;
// further ones are closed at once (logged once a second per address). Every
// connection gets the admission bounds of the settings: a request must arrive
// within the request time-out from its first byte (a connection that has not
// logged in gets the same time to begin one, the SSL handshake included), and
// the size bound before a login. With SSL, the handshake runs on the
// dispatcher's thread. The listener owns its dispatchers: finished ones
// are deleted as it goes, and Stop ends the accepting, shuts every open
// connection down and waits for all dispatchers before the thread ends.
//
// A bind or SSL set-up failure ends the thread with an Exception
// (GetException). Stop the thread before destroying a derived listener.

#include "soapruntime/SoapSessionFactoryConfig.h"

#include "corlibw/Event.h"
#include "corlibw/Thread.h"

#include <stdsoap2.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

class SrvSoapDispatcher;
class CSoapContextState;

class SoapSessionFactory : public Thread {
public:
    explicit SoapSessionFactory(const SoapSessionFactoryConfig& config);
    ~SoapSessionFactory() override;

    // Starts the listener thread (false when it runs already or cannot start).
    bool Start();
    // Ends the accepting (also from another thread).
    void SignalStop() override;

    // The URI served, e.g. "https://0.0.0.0:7000" (the bound port once bound).
    std::string GetURI() const;
    // The address bound to, as text.
    std::string GetAddress() const;
    // The bound port (the configured one until bound).
    int GetPort() const;
    // Waits up to ms (-1: without limit) until the listener is bound or its
    // thread ended; true when it is bound and accepting.
    bool WaitListening(int ms = -1);
    // Connections being served now.
    size_t GetSessionCount() const;

    // The listener's context: before Start it takes the settings and user
    // data that every connection's copy inherits; while a connection is being
    // handed over it holds that connection.
    struct soap* GetSoap() const {
        return m_soap;
    }
    SoapServeFunction GetServeFunction() const { return m_config.serve; }
    const SoapSessionFactoryConfig& GetConfig() const { return m_config; }

protected:
    bool Initial() override;
    void Run() override;
    void Final() override;

    // Whether the caller of the accepted connection (in soap) may be served.
    virtual bool VerifyCaller(struct soap* soap);
    // Creates the dispatcher for the accepted connection held by soap (the
    // listener's context); the listener starts it. Null: the connection is
    // closed.
    virtual SrvSoapDispatcher* spawnThread(struct soap* soap);

private:
    void HandOver();
    void Reap(bool all);
    void CloseAccepted();

    SoapSessionFactoryConfig m_config;
    struct soap* m_soap = nullptr;
    CSoapContextState* m_state = nullptr;  // for shutting the listening socket down
    std::atomic<int> m_boundPort{0};
    std::atomic<bool> m_listening{false};
    Event m_ready{true, false};
    mutable std::mutex m_dispatchersMutex;
    std::list<std::unique_ptr<SrvSoapDispatcher>> m_dispatchers;
};
