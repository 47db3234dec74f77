#pragma once
// Watches that a console keeps fetching its asynchronous replies. After every
// answer to GetAsyncReplyDime the session starts a measurement, and the
// console's next fetch stops it. When a measurement runs longer than the
// keep-alive time, the checker logs message 7531 with the asynchronous
// connection's peer address, shuts both of the session's connections down
// (the synchronous one and the asynchronous one) and ends its own thread; the
// closed synchronous connection then ends the session.
//
// The connections are shut down through their links (shutdown of the
// socket, never a close from this thread), so a connection that has ended
// meanwhile is left alone.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CKvLocalizedLogFile;
class CServerServiceConfig;
class ConnectionLink;

class CAsyncKeepAliveChecker {
public:
    // The time-out is the configuration's "keep_alive" seconds (10 when 0 or
    // absent). The thread starts here.
    CAsyncKeepAliveChecker(const CServerServiceConfig* config, CKvLocalizedLogFile* log);
    // The time-out given in milliseconds.
    CAsyncKeepAliveChecker(uint32_t timeoutMs, CKvLocalizedLogFile* log);
    // Stops the thread, waiting for it.
    ~CAsyncKeepAliveChecker();

    CAsyncKeepAliveChecker(const CAsyncKeepAliveChecker&) = delete;
    CAsyncKeepAliveChecker& operator=(const CAsyncKeepAliveChecker&) = delete;

    // Starts a measurement when none runs.
    void StartMeasurement();
    // Stops the running measurement; without one only a debug line is logged.
    void StopMeasurement();
    bool IsMeasuring();

    void SetContexts(std::shared_ptr<ConnectionLink> synchronous, std::shared_ptr<ConnectionLink> asynchronous);
    void ClearSynchronousContext();
    void ClearAsynchronousContext();
    // Forgets the context when it is this connection's.
    void ForgetContext(const ConnectionLink* connection);

    // Ends the thread (waits for it); idempotent.
    void StopThread();
    // Whether the thread still runs (false after a time-out).
    bool IsRunning();
    uint32_t GetTimeout() const { return m_timeoutMs; }

private:
    void Run();
    void OnTimeout();

    const uint32_t m_timeoutMs;
    CKvLocalizedLogFile* m_log;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_measuring = false;
    // Counts measurements, so that the thread sees a stop followed by a new
    // start as a new measurement.
    uint64_t m_generation = 0;
    bool m_stop = false;
    bool m_running = true;
    std::shared_ptr<ConnectionLink> m_synchronous;
    std::shared_ptr<ConnectionLink> m_asynchronous;
    std::thread m_thread;
};
