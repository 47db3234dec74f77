/*
 * Runs a SOAP listener's accept loop: Initial sets up SSL and binds, Run accepts until a stop is
 * signalled, and Final waits for the dispatchers before closing the listening socket. Each
 * accepted connection sits in the single listener context until HandOver passes it to a dispatcher
 * or closes it, so connections are handed over one at a time on the listener thread. The
 * dispatcher list is shared with callers of GetSessionCount and is guarded by its mutex.
 */
#include "soapruntime/SoapSessionFactory.h"

#include "soapruntime/CSoapContextState.h"
#include "soapruntime/CSoapPeerLogLimiter.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"
#include "soapruntime/SrvSoapDispatcher.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <new>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The accept loop wakes up this often (seconds) to delete finished dispatchers.
constexpr int kAcceptWakeUp = 1;

// Needed because a configured port of 0 leaves the choice to the system. A result of 0 means
// unknown, on which GetPort falls back to the configured port.
int BoundPort(SOAP_SOCKET sk) {
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getsockname(sk, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0;
}

}  // namespace

SoapSessionFactory::SoapSessionFactory(const SoapSessionFactoryConfig& config)
    : Thread(L"SoapSessionFactory"), m_config(config) {
    // Replaces unusable settings in the listener's own copy, so later code can rely on them: a
    // sessionCount of -5 becomes 100, a requestTimeout of 0 becomes 10. The port and
    // anonymousMaxBytes stay as given, because 0 has a meaning there.
    if (m_config.bindAddress.empty()) m_config.bindAddress = "0.0.0.0";
    if (m_config.sessionCount <= 0) m_config.sessionCount = SoapSessionFactoryConfig::kDefaultSessionCount;
    if (m_config.requestTimeout <= 0) m_config.requestTimeout = SoapSessionFactoryConfig::kDefaultRequestTimeout;
    if (m_config.backlog <= 0) m_config.backlog = SoapSessionFactoryConfig::kDefaultBacklog;
    m_soap = KvSoapNewContext(SoapContextRole::Server);
    if (!m_soap) throw std::bad_alloc();
    m_state = CSoapContextState::Find(m_soap);
    // Every connection's copy of the context inherits the admission bounds.
    m_state->requestTimeout = m_config.requestTimeout;
    m_state->anonymousMaxBytes = m_config.anonymousMaxBytes;
    if (m_config.namespaces) soap_set_namespaces(m_soap, m_config.namespaces);
    m_soap->accept_timeout = kAcceptWakeUp;
}

SoapSessionFactory::~SoapSessionFactory() {
    // The thread has to end before the context is freed, since Run and Final work on m_soap and
    // SignalStop uses its state.
    Stop(-1);
    Reap(true);
    KvSoapFreeContext(m_soap);
}

bool SoapSessionFactory::Start() {
    // Checked before the resets below, so that a second Start does not disturb those waiting on
    // the current run.
    if (IsRunning()) return false;
    // Waiters of WaitListening wait for this run, not the end of the last one.
    m_ready.Reset();
    m_listening = false;
    return Thread::Start();
}

void SoapSessionFactory::SignalStop() {
    Thread::SignalStop();
    // The stop flag alone would go unnoticed until soap_accept returns; shutting the socket down
    // spares the wait for the next wake-up.
    m_state->ShutdownGuarded();
}

std::string SoapSessionFactory::GetURI() const {
    std::string host = m_config.bindAddress;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return (m_config.useSsl ? "https://" : "http://") + host + ":" + std::to_string(GetPort());
}

std::string SoapSessionFactory::GetAddress() const { return m_config.bindAddress; }

int SoapSessionFactory::GetPort() const {
    const int bound = m_boundPort.load();
    return bound ? bound : m_config.port;
}

// m_ready is also set when binding fails and when the thread ends, so m_listening has to tell
// success from those cases.
bool SoapSessionFactory::WaitListening(int ms) { return m_ready.Wait(ms) && m_listening.load(); }

// Counts running threads rather than list entries: a finished dispatcher that Reap has not yet
// removed takes up no session.
size_t SoapSessionFactory::GetSessionCount() const {
    std::lock_guard<std::mutex> lock(m_dispatchersMutex);
    size_t running = 0;
    for (const auto& dispatcher : m_dispatchers) {
        if (dispatcher->IsRunning()) ++running;
    }
    return running;
}

bool SoapSessionFactory::Initial() {
    try {
        // The SSL context outlives a run, so a restarted listener reuses it and does not read the
        // key file again.
        if (m_config.useSsl && !m_soap->ctx) {
            SetupSSLServer(m_soap, m_config.keyFile, m_config.keyPassword, m_config.caFile,
                           m_config.requireClientCertificate);
        }
        const SOAP_SOCKET master = soap_bind(m_soap, m_config.bindAddress.c_str(), m_config.port, m_config.backlog);
        if (!soap_valid_socket(master)) {
            std::string text;
            FormatSoapFault(m_soap, text);
            // Prefers the system's error number, and takes the runtime's status when there is
            // none.
            const int error = m_soap->errnum ? m_soap->errnum : m_soap->error;
            throw Exception(L"Cannot listen on " + Utf8ToWide(m_config.bindAddress) + L" port " +
                                std::to_wstring(m_config.port) + L": " + Utf8ToWide(text),
                            error);
        }
        m_state->GuardSocket(master);
        m_boundPort = BoundPort(master);
    } catch (const Exception& e) {
        KVLOG(KvLogError, e.text());
        // Releases waiters while m_listening is still false, so WaitListening returns false
        // instead of waiting on.
        m_ready.Set();
        throw;
    }
    return true;
}

void SoapSessionFactory::Run() {
    KVLOG(KvLogTrace, L"SOAP listener on " << Utf8ToWide(GetURI()) << L" accepting, at most " << m_config.sessionCount
                                           << L" sessions");
    // Must be set before m_ready, or a released waiter could still read false.
    m_listening = true;
    m_ready.Set();
    while (!CheckStop()) {
        Reap(false);
        const SOAP_SOCKET accepted = soap_accept(m_soap);
        // Tested before the result is looked at: a stop can itself make the accept fail, which
        // should not be logged as an error, and a connection that arrived meanwhile is closed
        // unserved.
        if (CheckStop()) {
            if (soap_valid_socket(accepted)) CloseAccepted();
            break;
        }
        if (!soap_valid_socket(accepted)) {
            if (m_soap->errnum == 0) continue;  // woke up without a connection
            std::string text;
            FormatSoapFault(m_soap, text);
            KVLOG(KvLogWarning,
                  L"Accepting a connection on " << Utf8ToWide(GetURI()) << L" failed: " << Utf8ToWide(text));
            // Keeps a lasting failure, such as having no free descriptors, from spinning the loop
            // and flooding the log.
            Pause(100);
            continue;
        }
        HandOver();
    }
}

void SoapSessionFactory::Final() {
    m_listening = false;
    Reap(true);
    if (soap_valid_socket(m_soap->master)) {
        m_soap->fclosesocket(m_soap, m_soap->master);
        m_soap->master = SOAP_INVALID_SOCKET;
    }
    m_ready.Set();
}

bool SoapSessionFactory::VerifyCaller(struct soap*) { return true; }

SrvSoapDispatcher* SoapSessionFactory::spawnThread(struct soap* soap) {
    return new SrvSoapDispatcher(this, soap, m_config.serve);
}

void SoapSessionFactory::CloseAccepted() {
    if (soap_valid_socket(m_soap->socket)) soap_force_closesock(m_soap);
    m_soap->socket = SOAP_INVALID_SOCKET;
}

void SoapSessionFactory::HandOver() {
    const std::wstring peer = Utf8ToWide(m_soap->host);
    // Only the listener thread adds dispatchers, so the count cannot rise between this test and
    // the insertion below. With a limit of 100, a connection is taken at 99 running and refused at
    // 100.
    if (GetSessionCount() >= static_cast<size_t>(m_config.sessionCount)) {
        if (CSoapPeerLogLimiter::Allow("full", m_soap->host))
            KVLOG(KvLogWarning,
                  L"Connection from " << peer << L" refused: all " << m_config.sessionCount << L" sessions are in use");
        CloseAccepted();
        return;
    }
    if (!VerifyCaller(m_soap)) {
        KVLOG(KvLogInfo, L"Connection from " << peer << L" refused by the caller check");
        CloseAccepted();
        return;
    }
    std::unique_ptr<SrvSoapDispatcher> dispatcher;
    // An exception leaves the pointer null, so the check below closes the connection just as it
    // does when spawnThread returns null.
    try {
        dispatcher.reset(spawnThread(m_soap));
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"No dispatcher for the connection from " << peer << L": " << Utf8ToWide(e.what()));
    }
    if (!dispatcher) {
        KVLOG(KvLogError, L"No dispatcher for the connection from " << peer << L"; connection closed");
        CloseAccepted();
        return;
    }
    CloseAccepted();  // a no-op once the dispatcher took the connection over
    // On failure the unique_ptr destroys the dispatcher, whose destructor frees the context copy
    // holding the connection.
    if (!dispatcher->Start()) {
        KVLOG(KvLogError, L"The dispatcher thread for " << peer << L" could not start; connection closed");
        return;
    }
    // Only started dispatchers enter the list, because Reap takes one that is not running for
    // finished.
    std::lock_guard<std::mutex> lock(m_dispatchersMutex);
    m_dispatchers.push_back(std::move(dispatcher));
}

// Moves the chosen dispatchers out under the lock and waits for them after releasing it, so
// GetSessionCount is not blocked meanwhile.
void SoapSessionFactory::Reap(bool all) {
    std::list<std::unique_ptr<SrvSoapDispatcher>> done;
    {
        std::lock_guard<std::mutex> lock(m_dispatchersMutex);
        for (auto it = m_dispatchers.begin(); it != m_dispatchers.end();) {
            if (all || !(*it)->IsRunning()) {
                done.push_back(std::move(*it));
                it = m_dispatchers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Let them all end at once, then wait for each.
    for (auto& dispatcher : done) dispatcher->SignalStop();
    for (auto& dispatcher : done) dispatcher->Stop(-1);
    done.clear();
}
