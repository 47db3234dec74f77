// Placeholder until the computer information job lands: refused.
#include "jobs/CComputerJobs.h"

bool CComputerJobs::QueueComputerInfoJob(CJobExecutor*, uint32_t, uint32_t, uint32_t, const std::wstring&, bool,
                                         const std::wstring&, const std::wstring&) {
    return false;
}
