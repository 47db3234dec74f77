/*
 * Passes database writes from many calling threads to one writer thread and holds each caller
 * until its own job is finished. Submit queues a job and waits on m_done; Run swaps out all
 * waiting jobs, joins neighbouring event batches and runs other work in its place. Finish stores
 * the outcome in the job and wakes the callers, and Submit then returns or rethrows. m_mutex
 * guards the job list, m_ended and the outcome of each job, but is not held during database work.
 */
#include "evhost/CDbQueue.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

namespace {

// To be called only from within a catch block: the bare throw needs a current exception and ends
// the program without one.
std::wstring DescribeCurrentException() {
    try {
        throw;
    } catch (const Exception& e) {
        return e.text();
    } catch (const std::exception& e) {
        return Utf8ToWide(e.what());
    } catch (...) {
        return L"unknown failure";
    }
}

}  // namespace

CDbQueue::CDbQueue(const std::wstring& name, IEventDB& db) : Thread(name), m_db(db) {}

CDbQueue::~CDbQueue() { Stop(-1); }

bool CDbQueue::Initial() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Run and Final leave this flag set, so it must be cleared for a thread that starts again, or
    // Submit would refuse every job.
    m_ended = false;
    return true;
}

void CDbQueue::Final() {
    // Whatever is left when the thread ends (it ended by a failure of its
    // own) is answered, so that no caller waits for ever.
    std::deque<std::shared_ptr<Job>> left;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set and the list emptied under one lock. A job is therefore either in left
        // and answered below, or refused by Submit; none can slip in between.
        m_ended = true;
        left.swap(m_jobs);
    }
    const auto failure = std::make_exception_ptr(
        Exception(L"The database queue " + GetName() + L" ended before the write was done.", kErrorStopped));
    Finish(std::vector<std::shared_ptr<Job>>(left.begin(), left.end()), failure);
}

void CDbQueue::SignalStop() {
    Thread::SignalStop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
}

void CDbQueue::WriteEvents(std::vector<CDbEvent> events) {
    if (events.empty()) return;
    auto job = std::make_shared<Job>();
    job->events = std::move(events);
    Submit(job);
}

void CDbQueue::Execute(std::function<void(IEventDB&)> work) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    Submit(job);
}

// Must not be called from work that runs on the queue's own thread, as that thread would wait for
// a job only it can run.
void CDbQueue::Submit(const std::shared_ptr<Job>& job) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Once stop is signalled nothing new is taken; what was taken before is
    // still written (the thread ends only with an empty queue).
    if (!IsRunning() || CheckStop() || m_ended)
        throw Exception(L"The database queue " + GetName() + L" does not run: the event manager is stopping.",
                        kErrorStopped);
    m_jobs.push_back(job);
    m_wake.notify_one();
    // Finish wakes all waiting callers at once, so each looks at the done flag of its own job.
    m_done.wait(lock, [&] { return job->done; });
    if (job->failure) std::rethrow_exception(job->failure);
}

void CDbQueue::Finish(const std::vector<std::shared_ptr<Job>>& jobs, const std::exception_ptr& failure) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& job : jobs) {
        job->failure = failure;
        job->done = true;
    }
    m_done.notify_all();
}

void CDbQueue::RunOne(const std::shared_ptr<Job>& job) {
    std::exception_ptr failure;
    try {
        if (job->work)
            job->work(m_db);
        else
            m_db.WriteEvents(job->events);
    } catch (...) {
        failure = std::current_exception();
    }
    Finish({job}, failure);
}

void CDbQueue::WriteBatches(std::vector<std::shared_ptr<Job>>& batches) {
    if (batches.empty()) return;
    // A lone batch has nothing to be separated from, so its failure goes straight to its caller
    // without a second try.
    if (batches.size() == 1) {
        RunOne(batches.front());
        batches.clear();
        return;
    }
    std::vector<CDbEvent> all;
    for (const auto& job : batches) all.insert(all.end(), job->events.begin(), job->events.end());
    try {
        m_db.WriteEvents(all);
        Finish(batches, nullptr);
    } catch (...) {
        KVLOG(KvLogWarning, L"Writing " << batches.size() << L" event batches in one transaction failed ("
                                        << DescribeCurrentException() << L"); writing them one by one");
        // Each batch now gets its own result. This counts on the failed joint write having stored
        // nothing, or events would be written twice.
        for (const auto& job : batches) RunOne(job);
    }
    batches.clear();
}

void CDbQueue::Run() {
    for (;;) {
        std::deque<std::shared_ptr<Job>> jobs;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_jobs.empty() || CheckStop(); });
            // The wait also ends on stop, but the thread leaves only when the list is empty, so
            // accepted jobs are still done.
            if (m_jobs.empty()) {
                // Stopping with nothing left: later callers are refused.
                m_ended = true;
                return;
            }
            jobs.swap(m_jobs);
        }
        // Consecutive event batches go into one transaction; other work runs
        // in its place in the order.
        std::vector<std::shared_ptr<Job>> batches;
        size_t pending = 0;
        for (const auto& job : jobs) {
            if (job->work) {
                // Batches queued earlier are written first, so the work finds their events already
                // in the database.
                WriteBatches(batches);
                pending = 0;
                RunOne(job);
                continue;
            }
            // Batches of 6000, 3000 and 2000 events: the first two make 9000, the third would make
            // 11000, so 9000 are written and the third starts the next transaction. A batch is
            // never split; one of 12000 goes alone, above the limit.
            if (!batches.empty() && pending + job->events.size() > kMaxEventsPerTransaction) {
                WriteBatches(batches);
                pending = 0;
            }
            batches.push_back(job);
            pending += job->events.size();
        }
        WriteBatches(batches);
    }
}
