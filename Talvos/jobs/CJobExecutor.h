#pragma once
// A queue of jobs and its worker threads, static (thread-count workers for
// the executor's life) or dynamic (a worker per added job while fewer than
// thread-count run; a worker leaves when it finds the queue empty).
//
// Jobs start in the order they were added. A worker that blocks waits for a
// job or the stop, the stop first. The destructor stops the workers (up to
// the stop timeout, 300000 ms, for the running jobs), lets go those still
// running (logged) and destroys the queued jobs unrun.

#include "jobs/CJobBase.h"
#include "jobs/CKvThreadIDManager.h"

#include <cstdint>
#include <memory>

class CJobExecutor : public CKvThreadIDManager {
public:
    static constexpr uint32_t kDefaultStopTimeoutMs = 300000;
    // The poll step of WaitUntilIdle.
    static constexpr uint32_t kIdlePollMs = 100;

    CJobExecutor(int32_t threadCount, bool dynamic);
    ~CJobExecutor() override;

    // Takes ownership of the job. False once the executor stopped: the job
    // is then destroyed unrun.
    bool AddJob(CJobBase* job);
    // Returns when the queue is empty (jobs still running are not waited for).
    void WaitUntilIdle();

    int32_t GetConfiguredThreadCount() const;
    bool IsDynamic() const;
    // The number of queued jobs no worker has taken yet.
    size_t GetQueuedJobCount() const;

    // How long the destructor waits for running jobs (tests shorten it).
    void SetStopTimeout(uint32_t timeoutMs) { m_stopTimeoutMs = timeoutMs; }

    // Worker threads of all executors that have not ended yet, also those a
    // forced stop let go.
    static int32_t GetLiveWorkerCount();

private:
    struct State;

    // Starts one worker; false (logged) when the thread cannot be created.
    bool StartWorker();

    std::shared_ptr<State> m_state;
    uint32_t m_stopTimeoutMs = kDefaultStopTimeoutMs;
};
