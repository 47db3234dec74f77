#include "service/CReadWriteLockGuard.h"

#include <stdexcept>

CReadWriteLockGuard::CReadWriteLockGuard(CReadWriteLock& lock, uint32_t mode, uint32_t timeoutMs)
    : m_lock(lock), m_mode(mode) {
    bool taken = true;
    if (m_mode == KV_LOCK_SHARED)
        taken = m_lock.LockShared(timeoutMs);
    else if (m_mode == KV_LOCK_EXCLUSIVE)
        taken = m_lock.LockExclusive(timeoutMs);
    if (!taken) throw std::runtime_error("Timeout expired while locking");
}

CReadWriteLockGuard::~CReadWriteLockGuard() {
    if (m_mode == KV_LOCK_SHARED)
        m_lock.UnlockShared();
    else if (m_mode == KV_LOCK_EXCLUSIVE)
        m_lock.UnlockExclusive();
}
