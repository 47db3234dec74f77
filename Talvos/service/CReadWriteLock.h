#pragma once
// A reader/writer lock with time-outs. Any number of threads may hold it
// shared; one thread holds it exclusive, and that thread may take it again in
// either mode (each take needs its own unlock). A writer waits until the last
// reader has left; there is no writer preference. A thread that holds the
// lock shared and asks for it exclusive waits for itself until its time-out.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The time-out that waits without limit.
constexpr uint32_t KV_INFINITE = 0xFFFFFFFFu;

class CReadWriteLock {
public:
    // Throws Exception "Could not create syncronisation objects" (code -1)
    // when the system cannot set the lock up.
    CReadWriteLock();
    ~CReadWriteLock();

    CReadWriteLock(const CReadWriteLock&) = delete;
    CReadWriteLock& operator=(const CReadWriteLock&) = delete;

    // Time-outs in milliseconds; KV_INFINITE waits without limit, 0 only tries.
    // True when the lock was taken.
    bool LockShared(uint32_t timeoutMs);
    void UnlockShared();
    bool LockExclusive(uint32_t timeoutMs);
    void UnlockExclusive();

private:
    template <class Pred>
    bool WaitFor(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Pred pred);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_readers = 0;        // shared holds of other threads than the writer
    uint32_t m_writerReaders = 0;  // shared holds that the exclusive holder took
    uint32_t m_writerDepth = 0;    // exclusive holds of the owner
    std::thread::id m_owner;
};
