// The job-group executors of a console session.
#include "sessions/CSessionData.h"

#include "sessions/CSessionDataJobGroups.h"

#include "jobs/CJobExecutor.h"
#include "service/CKvConfiguration.h"

#include "corlibw/CKvLogger.h"

void CSessionData::StartJobExecutors(const CKvConfiguration& configuration) {
    StopJobExecutors();
    const JobGroupPlan plan = JobGroupPlan::FromConfiguration(configuration);
    for (const std::wstring& warning : plan.warnings) KVLOG(KvLogWarning, warning);

    std::vector<std::unique_ptr<CJobExecutor>> executors;
    for (const JobGroupPlan::Group& group : plan.groups)
        executors.push_back(std::make_unique<CJobExecutor>(group.threadCount, group.dynamic));

    std::lock_guard<std::mutex> lock(m_executorMutex);
    m_networkBrowseExecutor = executors[plan.networkBrowse].get();
    m_computerInfoExecutor = executors[plan.computerInfo].get();
    m_computerSetupExecutor = executors[plan.computerSetup].get();
    m_computerConfigExecutor = executors[plan.computerConfig].get();
    for (auto& executor : executors) m_executors.push_back(std::move(executor));
}

void CSessionData::StopJobExecutors() {
    std::vector<std::unique_ptr<CJobExecutor>> executors;
    {
        // No new job reaches them from here on.
        std::lock_guard<std::mutex> lock(m_executorMutex);
        m_networkBrowseExecutor = m_computerInfoExecutor = m_computerSetupExecutor = m_computerConfigExecutor = nullptr;
        executors.swap(m_executors);
    }
    for (auto& executor : executors) {
        executor->WaitUntilIdle();
        // Stopped here (running jobs end first); the object itself goes with
        // the session data, so that a request that took the pointer before
        // the stop is refused rather than reaching freed memory.
        executor->StopRegisteredThreads(CJobExecutor::kDefaultStopTimeoutMs, true);
        std::lock_guard<std::mutex> lock(m_executorMutex);
        m_stoppedExecutors.push_back(std::move(executor));
    }
}

CJobExecutor* CSessionData::GetNetworkBrowseJobExecutor() {
    std::lock_guard<std::mutex> lock(m_executorMutex);
    return m_networkBrowseExecutor;
}

CJobExecutor* CSessionData::GetComputerInfoJobExecutor() {
    std::lock_guard<std::mutex> lock(m_executorMutex);
    return m_computerInfoExecutor;
}

CJobExecutor* CSessionData::GetComputerSetupJobExecutor() {
    std::lock_guard<std::mutex> lock(m_executorMutex);
    return m_computerSetupExecutor;
}

CJobExecutor* CSessionData::GetComputerConfigJobExecutor() {
    std::lock_guard<std::mutex> lock(m_executorMutex);
    return m_computerConfigExecutor;
}
