// The session manager's global job executor.
#include "sessions/CKvSessionManager.h"

#include "jobs/CJobExecutor.h"
#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"
#include "sessions/CSessionDataJobGroups.h"

#include "corlibw/CKvLogger.h"

void CKvSessionManager::CreateJobExecutor() {
    DeleteJobExecutor();
    int32_t threads = m_config.GetGlobalThreadsCount();
    // A count no worker could come of would leave every job queued for ever.
    if (threads < 1) {
        KVLOG(KvLogWarning, L"The server configuration's global_threads_count=" << threads
                                                                                << L" gives no worker; one is used.");
        threads = 1;
    } else if (threads > JobGroupPlan::kMaxThreadCount) {
        KVLOG(KvLogWarning, L"The server configuration's global_threads_count="
                                << threads << L" is more than " << JobGroupPlan::kMaxThreadCount << L"; "
                                << JobGroupPlan::kMaxThreadCount << L" are used.");
        threads = JobGroupPlan::kMaxThreadCount;
    }
    const bool dynamic = !m_config.IsGlobalThreadsStatic();
    m_jobExecutor = std::make_unique<CJobExecutor>(threads, dynamic);
    SetJobExecutor(m_jobExecutor.get());
    KVLOG(KvLogInfo, L"The server's job executor runs up to " << threads << L" jobs at once ("
                                                              << (dynamic ? L"dynamic" : L"static") << L" workers).");
}

void CKvSessionManager::DeleteJobExecutor() {
    if (!m_jobExecutor) return;
    // The queued jobs still run; then the running ones end and the workers go.
    m_jobExecutor->WaitUntilIdle();
    if (::GetJobExecutor() == m_jobExecutor.get()) SetJobExecutor(nullptr);
    m_jobExecutor.reset();
}
