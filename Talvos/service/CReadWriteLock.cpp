#include "service/CReadWriteLock.h"

#include "corlibw/Exception.h"

#include <chrono>
#include <system_error>

CReadWriteLock::CReadWriteLock() try : m_mutex(), m_changed() {
} catch (const std::system_error&) {
    throw Exception(L"Could not create syncronisation objects", -1);
}

CReadWriteLock::~CReadWriteLock() = default;

template <class Pred>
bool CReadWriteLock::WaitFor(std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Pred pred) {
    if (timeoutMs == KV_INFINITE) {
        m_changed.wait(lock, pred);
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

bool CReadWriteLock::LockShared(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_writerDepth > 0 && m_owner == std::this_thread::get_id()) {
        ++m_writerReaders;
        return true;
    }
    if (!WaitFor(lock, timeoutMs, [this] { return m_writerDepth == 0; })) return false;
    ++m_readers;
    return true;
}

void CReadWriteLock::UnlockShared() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writerDepth > 0 && m_owner == std::this_thread::get_id() && m_writerReaders > 0) {
        --m_writerReaders;
        return;
    }
    if (m_readers == 0) return;  // nothing is held shared
    if (--m_readers == 0) m_changed.notify_all();
}

bool CReadWriteLock::LockExclusive(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::thread::id self = std::this_thread::get_id();
    if (m_writerDepth > 0 && m_owner == self) {
        ++m_writerDepth;
        return true;
    }
    if (!WaitFor(lock, timeoutMs, [this] { return m_writerDepth == 0 && m_readers == 0; })) return false;
    m_owner = self;
    m_writerDepth = 1;
    return true;
}

void CReadWriteLock::UnlockExclusive() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writerDepth == 0 || m_owner != std::this_thread::get_id()) return;  // not this thread's hold
    if (--m_writerDepth > 0) return;
    // Shared holds that the owner took while it held the lock exclusive
    // continue as ordinary shared holds.
    m_readers += m_writerReaders;
    m_writerReaders = 0;
    m_owner = std::thread::id();
    m_changed.notify_all();
}
