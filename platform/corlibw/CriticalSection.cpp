/*
 * Takes the lock within a time limit, or blocks when ms is negative.
 */
#include "corlibw/CriticalSection.h"

#include <chrono>

bool CriticalSection::Lock(int ms) {
    if (ms < 0) {
        m_mutex.lock();
        return true;
    }
    return m_mutex.try_lock_for(std::chrono::milliseconds(ms));
}
