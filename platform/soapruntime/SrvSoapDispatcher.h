#pragma once
// Serves one accepted connection on a thread of its own: keeps its own copy of
// the listener's context (user data included; a derived class may replace it
// in its constructor), runs the SSL handshake when the listener uses SSL, and
// calls the serve function on the copy. An Exception that leaves the serve
// function is answered with a SOAP fault carrying its text and code. The
// connection is closed when the serve function returns.

#include "soapruntime/SoapSessionFactoryConfig.h"

#include "corlibw/Thread.h"

#include <stdsoap2.h>

class SoapSessionFactory;
class CSoapContextState;

class SrvSoapDispatcher : public Thread {
public:
    // listenerSoap holds the accepted connection; the copy takes it over.
    // Throws std::bad_alloc when the copy cannot be made.
    SrvSoapDispatcher(SoapSessionFactory* listener, struct soap* listenerSoap, SoapServeFunction serve);
    ~SrvSoapDispatcher() override;

    // Ends the serving: shuts the connection down (also from another thread).
    void SignalStop() override;

    struct soap* GetSoap() const {
        return m_soap;
    }
    SoapSessionFactory* GetListener() const { return m_listener; }
    // The status the serve function returned (valid once the thread ended).
    int GetServeStatus() const { return m_status; }

protected:
    void Run() override;

private:
    bool Handshake();

    SoapSessionFactory* m_listener;
    struct soap* m_soap;
    CSoapContextState* m_state;  // the copy's, for shutting the connection down
    SoapServeFunction m_serve;
    int m_status = SOAP_OK;
};
