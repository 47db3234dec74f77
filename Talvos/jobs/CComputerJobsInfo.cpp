// The computer information job's queue operation.
#include "jobs/CComputerJobs.h"

#include "jobs/CComputerInfoJob.h"
#include "jobs/CJobExecutor.h"

bool CComputerJobs::QueueComputerInfoJob(CJobExecutor* executor, uint32_t jobContext, uint32_t mode, uint32_t nodeId,
                                         const std::wstring& netName, bool direct, const std::wstring& text1,
                                         const std::wstring& text2) {
    if (executor == nullptr || mode > CComputerInfoJob::kKindTreeComputer) return false;
    // The executor owns the job from here on, also when it refuses it.
    return executor->AddJob(new CComputerInfoJob(jobContext, mode, nodeId, netName, direct, text1, text2));
}
