// Placeholder until the computer jobs land: every job is refused.
#include "jobs/CComputerJobs.h"

bool CComputerJobs::QueueComputerConfigJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t,
                                           const CConfigTree&, uint32_t, uint32_t) {
    return false;
}
bool CComputerJobs::QueueComputerTaskJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, const CConfigTree&,
                                         uint32_t, const ServerTaskData&) {
    return false;
}
bool CComputerJobs::QueueComputerSetupJob(CJobExecutor*, uint32_t, uint32_t, const std::wstring&, uint32_t, uint32_t,
                                          const CConfigTree&, bool, bool, const std::wstring&, const std::wstring&,
                                          bool, const SetupFileParameters*) {
    return false;
}

bool QueueChainedConfigJob(uint32_t, uint32_t, const std::wstring&, int32_t, const CConfigTree&, uint32_t) {
    return false;
}
bool QueueChainedSetupJob(uint32_t, uint32_t, const std::wstring&, uint32_t, uint32_t, bool, const SetupFileParameters*,
                          bool) {
    return false;
}
