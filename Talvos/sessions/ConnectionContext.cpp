#include "sessions/ConnectionContext.h"

#include "sessions/ServerSoapDispatcher.h"

bool ConnectionLink::Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_dispatcher) return false;
    // The runtime addition shuts the guarded socket down only while the
    // connection is open; the dispatcher's own thread closes it.
    m_dispatcher->SignalStop();
    return true;
}

bool ConnectionLink::IsOpen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dispatcher != nullptr;
}

void ConnectionLink::Attach(ServerSoapDispatcher* dispatcher) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dispatcher = dispatcher;
}

void ConnectionLink::Detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dispatcher = nullptr;
}
