// The queue operations of the configuration, server-task and setup jobs,
// and the chained jobs of pending operations.
#include "jobs/CComputerJobs.h"

#include "jobs/CComputerConfigJob.h"
#include "jobs/CComputerSetupJob.h"
#include "jobs/CJobExecutor.h"
#include "nodes/CNodeContainer.h"
#include "service/ServerGlobals.h"
#include "sessions/CKvSessionManager.h"

#include "corlibw/CKvLogger.h"

#include <memory>

namespace {

// The caller's executor, else the global one; null when there is neither.
CJobExecutor* ExecutorFor(CJobExecutor* executor, uint32_t nodeId, const wchar_t* what) {
    if (!executor) executor = GetJobExecutor();
    if (!executor)
        KVLOG(KvLogError,
              L"The " << what << L" job for computer " << nodeId << L" was refused: no job executor is running.");
    return executor;
}

bool Submit(CJobExecutor& executor, std::unique_ptr<CJobBase> job, uint32_t nodeId, const wchar_t* what) {
    // The executor owns the job from here on, also when it refuses it.
    if (executor.AddJob(job.release())) return true;
    KVLOG(KvLogError, L"The " << what << L" job for computer " << nodeId << L" was refused by the executor.");
    return false;
}

CAgentInstallerPaths* InstallerPaths() {
    CKvSessionManager* manager = GetSessionManager();
    return manager ? &manager->GetAgentInstallerPaths() : nullptr;
}

}  // namespace

bool CComputerJobs::QueueComputerConfigJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                           const std::wstring& netName, uint32_t kind, const CConfigTree& data,
                                           uint32_t productId, uint32_t) {
    CJobExecutor* target = ExecutorFor(executor, nodeId, L"configuration");
    if (!target) return false;
    return Submit(*target,
                  std::make_unique<CComputerConfigJob>(jobContext, nodeId, netName, static_cast<int32_t>(kind), data,
                                                       productId, nullptr, false),
                  nodeId, L"configuration");
}

bool CComputerJobs::QueueComputerTaskJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                         const std::wstring& netName, const CConfigTree& command, uint32_t productId,
                                         const ServerTaskData& task) {
    CJobExecutor* target = ExecutorFor(executor, nodeId, L"server task");
    if (!target) return false;
    return Submit(*target,
                  std::make_unique<CComputerConfigJob>(jobContext, nodeId, netName,
                                                       CComputerConfigJob::kKindServerTaskCommand, command, productId,
                                                       &task, false),
                  nodeId, L"server task");
}

bool CComputerJobs::QueueComputerSetupJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                          const std::wstring& netName, uint32_t productId, uint32_t softwareId,
                                          const CConfigTree& setupData, bool remove, bool modify,
                                          const std::wstring& login, const std::wstring& password,
                                          bool deployAgentsRight, const SetupFileParameters* fileParameters) {
    CJobExecutor* target = ExecutorFor(executor, nodeId, L"setup");
    if (!target) return false;
    return Submit(*target,
                  std::make_unique<CComputerSetupJob>(InstallerPaths(), jobContext, nodeId, netName, softwareId,
                                                      productId, setupData, remove, login, password, false,
                                                      deployAgentsRight, fileParameters, modify),
                  nodeId, L"setup");
}

bool QueueChainedConfigJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, int32_t kind,
                           const CConfigTree& data, uint32_t productId) {
    CJobExecutor* target = ExecutorFor(nullptr, nodeId, L"pending configuration");
    if (!target) return false;
    return Submit(*target,
                  std::make_unique<CComputerConfigJob>(requesterId, nodeId, netName, kind, data, productId, nullptr,
                                                       true),
                  nodeId, L"pending configuration");
}

bool QueueChainedSetupJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, uint32_t productId,
                          uint32_t softwareId, bool install, const SetupFileParameters* fileParameters, bool modify) {
    CJobExecutor* target = ExecutorFor(nullptr, nodeId, L"pending setup");
    if (!target) return false;
    // The installation takes the setup data the computer has now.
    CConfigTree setup;
    if (CNodeContainer* nodes = GetNodeContainer()) nodes->GetNodeSetupData(nodeId, softwareId, setup, false);
    return Submit(*target,
                  std::make_unique<CComputerSetupJob>(InstallerPaths(), requesterId, nodeId, netName, softwareId,
                                                      productId, setup, !install, std::wstring(), std::wstring(), true,
                                                      false, fileParameters, modify),
                  nodeId, L"pending setup");
}
