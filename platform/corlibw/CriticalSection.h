#pragma once
// A re-entrant lock: the holding thread may take it again.

#include <mutex>

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { m_mutex.lock(); }
    // Tries for up to ms (-1: without limit); true when taken.
    bool Lock(int ms);
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

// Scoped holder: takes the lock for its lifetime.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& cs) : m_cs(cs) {
        m_cs.Lock();
        m_locked = true;
    }
    // With a time-out: Locked() tells whether the lock was taken.
    CriticalSectionLock(CriticalSection& cs, int ms) : m_cs(cs) { m_locked = m_cs.Lock(ms); }
    ~CriticalSectionLock() {
        if (m_locked) m_cs.Unlock();
    }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    CriticalSection& m_cs;
    bool m_locked = false;
};
