#include "sessions/CAllocatorTrim.h"

#include <malloc.h>

CAllocatorTrim::CAllocatorTrim(std::chrono::milliseconds quiet) : m_quiet(quiet), m_thread([this] { Run(); }) {}

CAllocatorTrim::~CAllocatorTrim() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CAllocatorTrim::Request() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending = true;
        m_due = std::chrono::steady_clock::now() + m_quiet;
    }
    m_wake.notify_all();
}

unsigned CAllocatorTrim::Trims() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_trims;
}

void CAllocatorTrim::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (!m_pending) {
            m_wake.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_due) {
            m_wake.wait_until(lock, m_due);
            continue;
        }
        m_pending = false;
        lock.unlock();
        ::malloc_trim(0);
        lock.lock();
        ++m_trims;
    }
}
