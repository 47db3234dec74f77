#include "soapruntime/SrvSoapDispatcher.h"

#include "soapruntime/CSoapContextState.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapServeLoop.h"
#include "soapruntime/SoapSessionFactory.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <new>

SrvSoapDispatcher::SrvSoapDispatcher(SoapSessionFactory* listener, struct soap* listenerSoap, SoapServeFunction serve)
    : Thread(L"SrvSoapDispatcher"), m_listener(listener), m_soap(nullptr), m_state(nullptr), m_serve(serve) {
    if (!listenerSoap) throw std::bad_alloc();
    m_soap = soap_copy(listenerSoap);
    if (!m_soap) throw std::bad_alloc();
    // The copy owns the accepted connection from here on.
    listenerSoap->socket = SOAP_INVALID_SOCKET;
    m_state = CSoapContextState::Of(m_soap);
    if (!m_state) {
        KvSoapFreeContext(m_soap);
        throw std::bad_alloc();
    }
    m_state->GuardSocket(m_soap->socket);
}

SrvSoapDispatcher::~SrvSoapDispatcher() {
    Stop(-1);
    KvSoapFreeContext(m_soap);
}

void SrvSoapDispatcher::SignalStop() {
    Thread::SignalStop();
    m_state->ShutdownGuarded();
}

bool SrvSoapDispatcher::Handshake() {
    // The handshake is part of the first request: it gets the request
    // time-out even when the connection itself waits without a time limit,
    // so that a caller that never completes it does not keep a session slot.
    const int recvTimeout = m_soap->recv_timeout;
    const int sendTimeout = m_soap->send_timeout;
    const int bound = m_state->requestTimeout > 0 ? m_state->requestTimeout : kSoapIoTimeout;
    m_soap->recv_timeout = recvTimeout > 0 && recvTimeout < bound ? recvTimeout : bound;
    m_soap->send_timeout = sendTimeout > 0 && sendTimeout < bound ? sendTimeout : bound;
    const bool done = soap_ssl_accept(m_soap) == SOAP_OK;
    m_soap->recv_timeout = recvTimeout;
    m_soap->send_timeout = sendTimeout;
    return done;
}

void SrvSoapDispatcher::Run() {
    const std::wstring peer = Utf8ToWide(m_soap->host);
    if (CheckStop()) {
        soap_force_closesock(m_soap);
        return;
    }
    if (m_listener && m_listener->GetConfig().useSsl && !Handshake()) {
        m_status = m_soap->error;
        std::string text;
        FormatSoapFault(m_soap, text);
        KVLOG(KvLogWarning, L"SSL handshake with " << peer << L" failed: " << Utf8ToWide(text));
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_force_closesock(m_soap);
        return;
    }
    // A failure that leaves the serve function is answered with a fault;
    // what the peer sent after it on this connection is not read.
    auto answer = [this, &peer](const std::string& text, int32_t code) {
        KVLOG(KvLogWarning, L"Request from " << peer << L" failed: " << Utf8ToWide(text) << L" (" << code << L")");
        if (!soap_valid_socket(m_soap->socket)) return;
        BuildSoapFault(m_soap, text, code);
        soap_send_fault(m_soap);
    };
    try {
        if (m_serve) {
            m_status = m_serve(m_soap);
        } else if (m_listener && m_listener->GetConfig().serveRequest) {
            m_status = KvSoapServe(m_soap, m_listener->GetConfig().serveRequest);
        } else {
            m_status = SOAP_NO_METHOD;
            KVLOG(KvLogError, L"Listener without a serve function; connection from " << peer << L" closed");
        }
    } catch (const Exception& e) {
        m_status = SOAP_FAULT;
        answer(e.what(), e.code());
    } catch (const std::exception& e) {
        m_status = SOAP_FAULT;
        answer(e.what(), -1);
    }
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_force_closesock(m_soap);
}
