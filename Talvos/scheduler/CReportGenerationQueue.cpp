/*
 * Runs queued generations one at a time on a thread that starts with the object and ends in Stop.
 * The mutex guards the queue, the running template and the stop flag, and is given up during the
 * work, so Add does not wait for a generation. The worker and the callers of Remove wait on the
 * same condition variable, hence notify_all throughout.
 */
#include "scheduler/CReportGenerationQueue.h"

#include "scheduler/CReportTemplate.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>

CReportGenerationQueue::CReportGenerationQueue(Work work) : m_work(std::move(work)) {
    m_thread = std::thread([this] { Run(); });
}

CReportGenerationQueue::~CReportGenerationQueue() { Stop(); }

void CReportGenerationQueue::Add(std::shared_ptr<CReportTemplate> reportTemplate) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) return;
    m_queue.push_back(std::move(reportTemplate));
    m_changed.notify_all();
}

void CReportGenerationQueue::Remove(const CReportTemplate& reportTemplate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [&](const auto& queued) { return queued.get() == &reportTemplate; }),
                  m_queue.end());
    m_changed.wait(lock, [&] { return m_running.get() != &reportTemplate; });
}

void CReportGenerationQueue::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty())
            KVLOG(KvLogWarning, m_queue.size() << L" queued report generations are dropped at shutdown");
        m_queue.clear();
        m_stopping = true;
        m_changed.notify_all();
    }
    // Joined outside the lock, since the worker needs the mutex to finish. A second call finds
    // nothing to join.
    if (m_thread.joinable()) m_thread.join();
}

void CReportGenerationQueue::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
        // The wait ended with nothing queued, so Stop was called.
        if (m_queue.empty()) return;
        // Held here, the template outlives its work even if its other owners let go.
        m_running = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            m_work(*m_running);
        } catch (const std::exception& e) {
            KVLOG(KvLogError, L"A report generation failed: " << e.what());
        }
        lock.lock();
        m_running.reset();
        m_changed.notify_all();
    }
}
