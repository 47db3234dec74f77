#pragma once
// A queue of jobs and its worker threads, static (thread-count workers for
// the executor's life) or dynamic (a worker per added job while fewer than
// thread-count run; a worker leaves when it finds the queue empty).

#include "jobs/CJobBase.h"
#include "jobs/CKvThreadIDManager.h"

#include <cstdint>

class CJobExecutor : public CKvThreadIDManager {
public:
    CJobExecutor(int32_t threadCount, bool dynamic);
    ~CJobExecutor() override;

    // Takes ownership of the job. False once the executor stopped: the job
    // is then destroyed unrun.
    bool AddJob(CJobBase* job);
    // Returns when the queue is empty (jobs still running are not waited for).
    void WaitUntilIdle();

    int32_t GetConfiguredThreadCount() const;
    bool IsDynamic() const;
};
