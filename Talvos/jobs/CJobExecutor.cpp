#include "jobs/CJobExecutor.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

std::atomic<int32_t> g_liveWorkers{0};

}  // namespace

// What the workers share with the executor; it lives as long as the last of
// them, so a worker let go by a forced stop never touches freed memory.
struct CJobExecutor::State {
    State(int32_t count, bool isDynamic) : threadCount(count), dynamic(isDynamic) {}

    const int32_t threadCount;
    const bool dynamic;
    std::mutex mutex;
    // Signalled for every added job and at the stop.
    std::condition_variable wake;
    std::deque<CJobBase*> queue;
    // Dynamic mode: the workers started and not yet leaving, counted under
    // the mutex, so that "the queue is empty, this worker leaves" and "a job
    // was added, start a worker" are decided under one lock.
    int32_t activeWorkers = 0;
};

namespace {

void RunJob(CJobBase* taken) {
    std::unique_ptr<CJobBase> job(taken);
    try {
        job->Run();
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"A job ended by an exception it did not handle: " << e.text());
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"A job ended by an exception it did not handle: " << e.what());
    } catch (...) {
        KVLOG(KvLogError, L"A job ended by an exception it did not handle.");
    }
}

}  // namespace

CJobExecutor::CJobExecutor(int32_t threadCount, bool dynamic) : m_state(std::make_shared<State>(threadCount, dynamic)) {
    {
        std::weak_ptr<State> weak = m_state;
        std::lock_guard<std::mutex> lock(SharedRegistry()->mutex);
        SharedRegistry()->onStop = [weak] {
            if (auto state = weak.lock()) {
                // Taking the lock orders the stop before any worker's next
                // look at it, so no waiting worker misses the wake-up.
                { std::lock_guard<std::mutex> queueLock(state->mutex); }
                state->wake.notify_all();
            }
        };
    }
    if (!dynamic) {
        for (int32_t i = 0; i < threadCount; ++i) {
            if (!StartWorker()) break;
        }
    }
}

CJobExecutor::~CJobExecutor() {
    ForgetOwner();
    if (!StopRegisteredThreads(m_stopTimeoutMs, true)) {
        KVLOG(KvLogWarning, L"A job executor stopped with workers still running their jobs.");
    }
    std::deque<CJobBase*> left;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        left.swap(m_state->queue);
    }
    for (CJobBase* job : left) delete job;
}

bool CJobExecutor::StartWorker() {
    std::shared_ptr<State> state = m_state;
    std::shared_ptr<Registry> registry = SharedRegistry();
    g_liveWorkers.fetch_add(1);
    try {
        StartThread([state, registry](uint32_t id) mutable {
            {
                std::shared_ptr<State> own = std::move(state);
                std::shared_ptr<Registry> reg = std::move(registry);
                for (;;) {
                    CJobBase* job = nullptr;
                    {
                        std::unique_lock<std::mutex> lock(own->mutex);
                        if (own->dynamic) {
                            if (own->queue.empty() || reg->stop.load()) {
                                --own->activeWorkers;
                                break;
                            }
                        } else {
                            own->wake.wait(lock, [&] { return reg->stop.load() || !own->queue.empty(); });
                            if (reg->stop.load()) break;
                        }
                        job = own->queue.front();
                        own->queue.pop_front();
                    }
                    RunJob(job);
                }
                RemoveFromRegistry(reg, id);
            }
            g_liveWorkers.fetch_sub(1);
        });
    } catch (const std::system_error& e) {
        g_liveWorkers.fetch_sub(1);
        KVLOG(KvLogError, L"A worker thread of a job executor could not be created: " << e.what());
        return false;
    }
    return true;
}

bool CJobExecutor::AddJob(CJobBase* job) {
    if (!job) return false;
    bool startWorker = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (IsStopRequested()) {
            // The executor stopped: nothing would ever run the job.
            delete job;
            return false;
        }
        m_state->queue.push_back(job);
        if (m_state->dynamic && m_state->activeWorkers < m_state->threadCount) {
            ++m_state->activeWorkers;
            startWorker = true;
        }
    }
    if (m_state->dynamic) {
        if (startWorker && !StartWorker()) {
            // The job stays queued for the next worker.
            std::lock_guard<std::mutex> lock(m_state->mutex);
            --m_state->activeWorkers;
        }
    } else {
        m_state->wake.notify_one();
    }
    return true;
}

void CJobExecutor::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_state->mutex);
    while (!m_state->queue.empty()) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(kIdlePollMs));
        lock.lock();
    }
}

int32_t CJobExecutor::GetConfiguredThreadCount() const { return m_state->threadCount; }

bool CJobExecutor::IsDynamic() const { return m_state->dynamic; }

size_t CJobExecutor::GetQueuedJobCount() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->queue.size();
}

int32_t CJobExecutor::GetLiveWorkerCount() { return g_liveWorkers.load(); }
