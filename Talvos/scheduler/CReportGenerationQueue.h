#pragma once
// The report manager's worker: generates the reports of single-run templates
// one after the other on a thread of its own.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CReportTemplate;

class CReportGenerationQueue {
public:
    using Work = std::function<void(CReportTemplate&)>;

    explicit CReportGenerationQueue(Work work);
    // Stop.
    ~CReportGenerationQueue();
    CReportGenerationQueue(const CReportGenerationQueue&) = delete;
    CReportGenerationQueue& operator=(const CReportGenerationQueue&) = delete;

    // Queues one generation of the template.
    void Add(std::shared_ptr<CReportTemplate> reportTemplate);
    // Drops the template's queued generations and returns once a running one
    // of it has ended. Not on the worker thread.
    void Remove(const CReportTemplate& reportTemplate);
    // Drops what is queued, waits for the running generation and ends the
    // thread.
    void Stop();

private:
    void Run();

    Work m_work;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<CReportTemplate>> m_queue;
    std::shared_ptr<CReportTemplate> m_running;
    bool m_stopping = false;
    std::thread m_thread;
};
