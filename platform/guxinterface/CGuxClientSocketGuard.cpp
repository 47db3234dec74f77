#include "guxinterface/CGuxClientSocketGuard.h"

#include "soapruntime/CSoapContextState.h"

CGuxClientSocketGuard::CGuxClientSocketGuard(struct soap* soap) : m_soap(soap) {
    if (!m_soap) return;
    m_soap->user = this;
    m_open = m_soap->fopen;
    m_soap->fopen = GuardedOpen;
}

SOAP_SOCKET CGuxClientSocketGuard::GuardedOpen(struct soap* soap, const char* endpoint, const char* host, int port) {
    auto* self = static_cast<CGuxClientSocketGuard*>(soap->user);
    if (self->IsAborted()) {
        soap->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    }
    const SOAP_SOCKET sk = self->m_open(soap, endpoint, host, port);
    if (soap_valid_socket(sk)) {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        if (CSoapContextState* state = CSoapContextState::Of(soap)) {
            state->GuardSocket(sk);
            if (self->m_aborted) state->ShutdownGuarded();
        }
    }
    return sk;
}

void CGuxClientSocketGuard::Abort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted = true;
    if (m_soap)
        if (CSoapContextState* state = CSoapContextState::Find(m_soap)) state->ShutdownGuarded();
}

bool CGuxClientSocketGuard::IsAborted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_aborted;
}
