#pragma once
// A scoped hold of a CReadWriteLock.
//     CReadWriteLockGuard guard(lock, KV_LOCK_SHARED, 1000);

#include "service/CReadWriteLock.h"

#include <cstdint>

constexpr uint32_t KV_LOCK_SHARED = 0;
constexpr uint32_t KV_LOCK_EXCLUSIVE = 1;

class CReadWriteLockGuard {
public:
    // Mode 0 takes the lock shared, 1 exclusive, any other mode nothing.
    // Throws std::runtime_error "Timeout expired while locking" when the lock
    // is not obtained within the time-out.
    CReadWriteLockGuard(CReadWriteLock& lock, uint32_t mode, uint32_t timeoutMs);
    ~CReadWriteLockGuard();

    CReadWriteLockGuard(const CReadWriteLockGuard&) = delete;
    CReadWriteLockGuard& operator=(const CReadWriteLockGuard&) = delete;

private:
    CReadWriteLock& m_lock;
    uint32_t m_mode;
};
