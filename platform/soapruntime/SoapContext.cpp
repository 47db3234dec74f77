/*
 * Gives gSOAP contexts their limits, timeouts and namespace table, and releases what they hold.
 * KvSoapInitContext reads the process-wide table once per call, so setting a table later does not
 * reach contexts already initialised. On a server context it also puts ServeLoopCleanup in front
 * of the serve-loop hook, which frees a request's data and then calls the hook that was there
 * before. The login mark lives in the CSoapContextState of each context.
 */
#include "soapruntime/SoapContext.h"

#include "soapruntime/CSoapContextState.h"

#include <atomic>
#include <csignal>
#include <mutex>

#include <sys/socket.h>

namespace {

std::atomic<const struct Namespace*> g_namespaces{nullptr};

// After a request is answered: free what it decoded and allocated, so that a
// long-lived keep-alive connection does not grow with every request.
int ServeLoopCleanup(struct soap* soap) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    soap_destroy(soap);
    soap_end(soap);
    if (state) {
        state->ReleaseTransferData();
        if (state->origServeLoop) return state->origServeLoop(soap);
    }
    return SOAP_OK;
}

}  // namespace

void KvSoapSetNamespaces(const struct Namespace* table) { g_namespaces = table; }

const struct Namespace* KvSoapGetNamespaces() { return g_namespaces.load(); }

void KvSoapIgnoreSigpipe() {
    // Running once means that a SIGPIPE handler the program installs later is not replaced when
    // the next context is initialised.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int KvSoapInitContext(struct soap* soap, SoapContextRole role) {
    if (!soap) return SOAP_EOM;
    KvSoapIgnoreSigpipe();
    CSoapContextState* state = CSoapContextState::Of(soap);
    if (!state) return soap->error = SOAP_EOM;

    soap_set_mode(soap, SOAP_C_UTFSTRING);
    soap->recv_maxlength = kSoapMaxMessageBytes;
    soap->maxlength = kSoapMaxStringLength;
    soap->maxlevel = kSoapMaxNestingDepth;
    soap->maxoccurs = kSoapMaxOccurs;
    soap->connect_timeout = kSoapConnectTimeout;
    soap->send_timeout = kSoapIoTimeout;
    soap->recv_timeout = kSoapIoTimeout;
    soap->socket_flags = MSG_NOSIGNAL;
    if (const struct Namespace* table = g_namespaces.load()) soap_set_namespaces(soap, table);

    // The server flag guards against a second initialisation, which would save ServeLoopCleanup as
    // its own predecessor and make it call itself without end.
    if (role == SoapContextRole::Server && !state->server) {
        state->server = true;
        soap_set_mode(soap, SOAP_IO_KEEPALIVE);
        // 0: no cap on the requests served on one connection (a console's
        // session is bound to its connection).
        soap->max_keep_alive = 0;
        soap->bind_flags = SO_REUSEADDR;
        state->origServeLoop = soap->fserveloop;
        soap->fserveloop = ServeLoopCleanup;
    }
    return SOAP_OK;
}

struct soap* KvSoapNewContext(SoapContextRole role) {
    struct soap* soap = soap_new();
    if (!soap) return nullptr;
    if (KvSoapInitContext(soap, role) != SOAP_OK) {
        soap_free(soap);
        return nullptr;
    }
    return soap;
}

void KvSoapFreeContext(struct soap* soap) {
    if (!soap) return;
    // Objects are destroyed before soap_end frees the memory, and the context goes last because
    // both calls need it.
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
}

void KvSoapSetLoggedIn(struct soap* soap, bool loggedIn) {
    if (CSoapContextState* state = CSoapContextState::Find(soap)) state->loggedIn = loggedIn;
}

bool KvSoapIsLoggedIn(struct soap* soap) {
    // Without state the context counts as not logged in, and KvSoapSetLoggedIn has no effect on
    // it.
    const CSoapContextState* state = CSoapContextState::Find(soap);
    return state && state->loggedIn;
}

void vCleanupSoapData(struct soap* soap) {
    if (!soap) return;
    soap_destroy(soap);
    soap_end(soap);
    if (CSoapContextState* state = CSoapContextState::Find(soap)) state->ReleaseTransferData();
}
