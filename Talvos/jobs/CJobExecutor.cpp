// Placeholder until the executor's workers land: refuses every job.
#include "jobs/CJobExecutor.h"

CKvThreadIDManager::CKvThreadIDManager() = default;
CKvThreadIDManager::~CKvThreadIDManager() = default;
void CKvThreadIDManager::OnThreadRemoved(uint32_t) {}
int32_t CKvThreadIDManager::GetThreadCount() const { return 0; }
bool CKvThreadIDManager::StopRegisteredThreads(uint32_t, bool) { return true; }
bool CKvThreadIDManager::IsStopRequested() const { return true; }

CJobExecutor::CJobExecutor(int32_t, bool) {}
CJobExecutor::~CJobExecutor() = default;
bool CJobExecutor::AddJob(CJobBase* job) {
    delete job;
    return false;
}
void CJobExecutor::WaitUntilIdle() {}
int32_t CJobExecutor::GetConfiguredThreadCount() const { return 0; }
bool CJobExecutor::IsDynamic() const { return false; }
