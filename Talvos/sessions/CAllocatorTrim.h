#pragma once
// Gives memory back to the system after a burst: the allocator keeps what
// the threads of many connections freed (one arena per thread, up to eight
// per core), so a server that served hundreds of consoles kept most of that
// memory after they were gone. Request() after a session ended; once no
// request came for the quiet time, malloc_trim returns the free pages of
// every arena. The trim runs on a thread of its own, never on a request's.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class CAllocatorTrim {
public:
    explicit CAllocatorTrim(std::chrono::milliseconds quiet = std::chrono::seconds(2));
    ~CAllocatorTrim();
    CAllocatorTrim(const CAllocatorTrim&) = delete;
    CAllocatorTrim& operator=(const CAllocatorTrim&) = delete;

    // A trim after the quiet time (later requests move it on).
    void Request();
    // How many trims ran (for tests).
    unsigned Trims() const;

private:
    void Run();

    const std::chrono::milliseconds m_quiet;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_due{};
    unsigned m_trims = 0;
    std::thread m_thread;
};
