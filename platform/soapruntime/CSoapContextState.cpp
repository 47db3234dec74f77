#include "soapruntime/CSoapContextState.h"

#include "soapruntime/SoapContext.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kPluginId[] = "KvSoapRuntime";

void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// --- receive hooks: the DOCTYPE guard

int RefuseDoctype(struct soap* soap, const CSoapContextState& state) {
    const char* text = "XML document type declarations are not accepted";
    const char* detail = "The message contains a DOCTYPE declaration";
    if (state.server) return soap_set_sender_error(soap, text, detail, SOAP_SYNTAX_ERROR);
    return soap_set_receiver_error(soap, text, detail, SOAP_SYNTAX_ERROR);
}

int InitRecvHook(struct soap* soap) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    if (!state) return SOAP_OK;
    state->messageBytes = 0;
    state->requestComplete = false;
    state->timedOut = false;
    state->refused = false;
    state->deadlineSet = false;
    if (state->server && state->requestTimeout > 0 && !state->loggedIn) {
        state->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(state->requestTimeout);
        state->deadlineSet = true;
    }
    state->guard.Disable();
    state->firstChunkSeen = false;
    state->bodyStarted = false;
    state->bodyKindKnown = false;
    // A raised message size limit is for the one message that carries the
    // armed attachment; once that attachment was taken, the next message gets
    // the normal limit again.
    if (state->limitRaised && (!state->target || state->target->opened) && !state->collect) {
        soap->recv_maxlength = state->savedRecvMax;
        state->limitRaised = false;
    }
    return state->origInitRecv ? state->origInitRecv(soap) : SOAP_OK;
}

int ParseHook(struct soap* soap) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    const int rc = state && state->origParse ? state->origParse(soap) : SOAP_OK;
    if (state) {
        // The HTTP header is read; what the receive path hands on from here
        // is the body (decoded from chunks and compression).
        state->bodyStarted = true;
        state->bodyKindKnown = false;
    }
    return rc;
}

bool ContentTypeIsDime(const struct soap* soap) {
    const char* type = soap->http_content;
    if (!type) return false;
    const char needle[] = "application/dime";
    const size_t n = sizeof(needle) - 1;
    for (const char* p = type; *p; ++p) {
        if (strncasecmp(p, needle, n) == 0) return true;
    }
    return false;
}

int Refuse(struct soap* soap, CSoapContextState& state, const char* text, const char* detail) {
    state.refused = true;
    return soap_set_sender_error(soap, text, detail, SOAP_SYNTAX_ERROR);
}

int PrepareRecvHook(struct soap* soap, const char* data, size_t size) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    if (!state) return SOAP_OK;
    state->messageBytes += size;
    if (state->server && state->anonymousMaxBytes && !state->loggedIn && !state->limitRaised &&
        state->messageBytes > state->anonymousMaxBytes)
        return Refuse(soap, *state, "Request too large",
                      "A connection that has not logged in may send requests of at most 1 MB");
    if (!state->firstChunkSeen && size > 0) {
        state->firstChunkSeen = true;
        // Input that does not start with an HTTP start line (a request method
        // or "HTTP/") is a body without header, as from a stream.
        const unsigned char first = static_cast<unsigned char>(data[0]);
        if (!state->bodyStarted && !(first >= 'A' && first <= 'Z')) {
            state->bodyStarted = true;
            state->bodyKindKnown = true;
            state->guard.Reset((first & 0xF8) == 0x08 ? CSoapDoctypeGuard::Body::Dime : CSoapDoctypeGuard::Body::Plain);
        }
    }
    if (state->bodyStarted) {
        if (!state->bodyKindKnown) {
            state->bodyKindKnown = true;
            const bool dime = (soap->mode & SOAP_ENC_DIME) || ContentTypeIsDime(soap);
            state->guard.Reset(dime ? CSoapDoctypeGuard::Body::Dime : CSoapDoctypeGuard::Body::Plain);
        }
        if (!state->guard.Feed(data, size)) {
            if (state->guard.TooManyAttributes())
                return Refuse(soap, *state, "Too many attributes",
                              "An element of the message carries more attributes than any request has");
            state->refused = true;
            return RefuseDoctype(soap, *state);
        }
    }
    return state->origPrepareRecv ? state->origPrepareRecv(soap, data, size) : SOAP_OK;
}

// The receive path of a served connection: each read waits at most until
// the request's deadline.
size_t RecvHook(struct soap* soap, char* buffer, size_t length) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    if (!state || !state->origRecv) return 0;
    if (!state->server || state->requestTimeout <= 0) return state->origRecv(soap, buffer, length);
    using Clock = std::chrono::steady_clock;
    const int saved = soap->recv_timeout;
    if (state->limitRaised) {
        // The message carries an attachment armed by an earlier request of
        // the connection (a file transfer): it may take long to arrive, but
        // it must keep moving.
        if (saved == 0) soap->recv_timeout = kSoapIoTimeout;
        const size_t received = state->origRecv(soap, buffer, length);
        soap->recv_timeout = saved;
        return received;
    }
    if (state->deadlineSet) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(state->deadline - Clock::now()).count();
        if (left <= 0) {
            state->timedOut = true;
            return 0;
        }
        // A negative time-out counts microseconds; a shorter one of the
        // context's own stays in force.
        const long long own = saved > 0 ? 1000000LL * saved : saved < 0 ? -static_cast<long long>(saved) : 0;
        if (own == 0 || left < own) soap->recv_timeout = -static_cast<int>(std::min<long long>(left, 2000000000LL));
    }
    const size_t received = state->origRecv(soap, buffer, length);
    soap->recv_timeout = saved;
    if (received == 0 && state->deadlineSet && Clock::now() >= state->deadline) state->timedOut = true;
    if (received > 0 && !state->deadlineSet) {
        // The first byte of a request: from now on it must arrive in time.
        state->deadline = Clock::now() + std::chrono::seconds(state->requestTimeout);
        state->deadlineSet = true;
    }
    return received;
}

// The end of a message that was read completely: no deadline while it is
// answered.
int FinalRecvHook(struct soap* soap) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    if (!state) return SOAP_OK;
    const int rc = state->origFinalRecv ? state->origFinalRecv(soap) : SOAP_OK;
    if (rc == SOAP_OK) {
        state->requestComplete = true;
        state->deadlineSet = false;
    }
    return rc;
}

// --- plug-in life cycle

void InstallHooks(struct soap* soap, CSoapContextState& state) {
    state.origCloseSocket = soap->fclosesocket;
    soap->fclosesocket = KvSoapCloseSocketHook;
    state.origParse = soap->fparse;
    soap->fparse = ParseHook;
    state.origInitRecv = soap->fprepareinitrecv;
    soap->fprepareinitrecv = InitRecvHook;
    state.origPrepareRecv = soap->fpreparerecv;
    soap->fpreparerecv = PrepareRecvHook;
    state.origRecv = soap->frecv;
    soap->frecv = RecvHook;
    state.origFinalRecv = soap->fpreparefinalrecv;
    soap->fpreparefinalrecv = FinalRecvHook;
}

void DeletePlugin(struct soap*, struct soap_plugin* plugin) {
    delete static_cast<CSoapContextState*>(plugin->data);
    plugin->data = nullptr;
}

// A copy of the context (soap_copy) gets the hooks (copied with the context)
// and a state of its own that chains to the same original hooks, but none of
// the transfers of the original.
int CopyPlugin(struct soap* copy, struct soap_plugin* dst, struct soap_plugin* src) {
    const auto* from = static_cast<const CSoapContextState*>(src->data);
    auto* to = new (std::nothrow) CSoapContextState;
    if (!to) return SOAP_EOM;
    to->server = from->server;
    to->origCloseSocket = from->origCloseSocket;
    to->origParse = from->origParse;
    to->origInitRecv = from->origInitRecv;
    to->origPrepareRecv = from->origPrepareRecv;
    to->origServeLoop = from->origServeLoop;
    to->origRecv = from->origRecv;
    to->origFinalRecv = from->origFinalRecv;
    to->requestTimeout = from->requestTimeout;
    to->anonymousMaxBytes = from->anonymousMaxBytes;
    // The copy is not armed for a transfer, so it has the normal limit.
    if (from->limitRaised) copy->recv_maxlength = from->savedRecvMax;
    dst->data = to;
    return SOAP_OK;
}

int CreatePlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
    auto* state = new (std::nothrow) CSoapContextState;
    if (!state) return SOAP_EOM;
    plugin->id = kPluginId;
    plugin->data = state;
    plugin->fcopy = CopyPlugin;
    plugin->fdelete = DeletePlugin;
    InstallHooks(soap, *state);
    return SOAP_OK;
}

}  // namespace

CSoapContextState* CSoapContextState::Find(struct soap* soap) {
    if (!soap) return nullptr;
    return static_cast<CSoapContextState*>(soap_lookup_plugin(soap, kPluginId));
}

CSoapContextState* CSoapContextState::Of(struct soap* soap) {
    if (!soap) return nullptr;
    if (CSoapContextState* state = Find(soap)) return state;
    const int saved = soap->error;
    if (soap_register_plugin_arg(soap, CreatePlugin, nullptr) != SOAP_OK) return nullptr;
    soap->error = saved;
    return Find(soap);
}

CSoapContextState::~CSoapContextState() {
    ReleaseTransferData();
    ReleaseTarget();
}

void CSoapContextState::ReleaseTransferData() {
    for (auto& stream : reads) CloseFd(stream->fd);
    reads.clear();
    buffers.clear();
}

void CSoapContextState::ReleaseTarget() {
    if (target) CloseFd(target->fd);
    target.reset();
}

void CSoapContextState::GuardSocket(SOAP_SOCKET sk) {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    m_guarded = sk;
}

void CSoapContextState::ShutdownGuarded() {
    std::lock_guard<std::mutex> lock(m_socketMutex);
    if (soap_valid_socket(m_guarded)) ::shutdown(m_guarded, SHUT_RDWR);
}

int KvSoapCloseSocketHook(struct soap* soap, SOAP_SOCKET sk) {
    CSoapContextState* state = CSoapContextState::Find(soap);
    if (!state) return ::close(sk) == 0 ? SOAP_OK : SOAP_EOF;
    // Closing under the lock: a shutdown from another thread never reaches a
    // descriptor number that was closed and given to someone else.
    std::lock_guard<std::mutex> lock(state->m_socketMutex);
    if (sk == state->m_guarded) state->m_guarded = SOAP_INVALID_SOCKET;
    if (state->origCloseSocket) return state->origCloseSocket(soap, sk);
    return ::close(sk) == 0 ? SOAP_OK : SOAP_EOF;
}
