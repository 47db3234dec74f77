#include "sessions/CAsyncKeepAliveChecker.h"

#include "sessions/ConnectionContext.h"

#include "corlibw/CKvLogger.h"
#include "service/CKvLocalizedLogFile.h"
#include "service/CServerServiceConfig.h"

#include <chrono>

namespace {

constexpr uint32_t kAsyncConnectionTimedOut = 7531;
constexpr uint32_t kDefaultKeepAliveSeconds = 10;
// The measurement runs in steps of this length and ends when the steps add
// up to more than the time-out.
constexpr uint32_t kStepMs = 1000;

uint32_t KeepAliveMs(const CServerServiceConfig* config) {
    const int32_t seconds = config ? config->GetKeepAlive() : 0;
    return (seconds > 0 ? static_cast<uint32_t>(seconds) : kDefaultKeepAliveSeconds) * 1000u;
}

}  // namespace

CAsyncKeepAliveChecker::CAsyncKeepAliveChecker(const CServerServiceConfig* config, CKvLocalizedLogFile* log)
    : CAsyncKeepAliveChecker(KeepAliveMs(config), log) {}

CAsyncKeepAliveChecker::CAsyncKeepAliveChecker(uint32_t timeoutMs, CKvLocalizedLogFile* log)
    : m_timeoutMs(timeoutMs), m_log(log) {
    m_thread = std::thread([this] { Run(); });
}

CAsyncKeepAliveChecker::~CAsyncKeepAliveChecker() { StopThread(); }

void CAsyncKeepAliveChecker::StartMeasurement() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_measuring) return;
    m_measuring = true;
    ++m_generation;
    m_changed.notify_all();
}

void CAsyncKeepAliveChecker::StopMeasurement() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_measuring) {
            m_measuring = false;
            m_changed.notify_all();
            return;
        }
    }
    KVLOG(KvLogDebug, L"Timeout handler is in wrong state for stopping measurement");
}

bool CAsyncKeepAliveChecker::IsMeasuring() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_measuring;
}

void CAsyncKeepAliveChecker::SetContexts(std::shared_ptr<ConnectionLink> synchronous,
                                         std::shared_ptr<ConnectionLink> asynchronous) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_synchronous = std::move(synchronous);
    m_asynchronous = std::move(asynchronous);
}

void CAsyncKeepAliveChecker::ClearSynchronousContext() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_synchronous.reset();
}

void CAsyncKeepAliveChecker::ClearAsynchronousContext() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_asynchronous.reset();
}

void CAsyncKeepAliveChecker::ForgetContext(const ConnectionLink* connection) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_synchronous.get() == connection) m_synchronous.reset();
    if (m_asynchronous.get() == connection) m_asynchronous.reset();
}

void CAsyncKeepAliveChecker::StopThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool CAsyncKeepAliveChecker::IsRunning() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

void CAsyncKeepAliveChecker::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto limit = std::chrono::milliseconds((m_timeoutMs / kStepMs + 1) * kStepMs);
    while (!m_stop) {
        m_changed.wait(lock, [this] { return m_stop || m_measuring; });
        if (m_stop) break;
        const uint64_t generation = m_generation;
        const bool ended = m_changed.wait_for(lock, limit, [this, generation] {
            return m_stop || !m_measuring || m_generation != generation;
        });
        if (m_stop) break;
        if (ended) continue;
        m_measuring = false;
        lock.unlock();
        OnTimeout();
        lock.lock();
        // The channel is gone; the checker has nothing left to watch.
        m_stop = true;
    }
    m_running = false;
}

void CAsyncKeepAliveChecker::OnTimeout() {
    std::shared_ptr<ConnectionLink> synchronous, asynchronous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        synchronous = m_synchronous;
        asynchronous = m_asynchronous;
    }
    if (asynchronous && m_log)
        m_log->Report(KvLogError, kAsyncConnectionTimedOut, asynchronous->GetPeerAddress().ToString());
    if (synchronous) synchronous->Shutdown();
    if (asynchronous) asynchronous->Shutdown();
}
