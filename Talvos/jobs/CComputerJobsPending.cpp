// Placeholder until the pending-operation kinds land: none is made.
#include "jobs/CComputerJobs.h"

std::unique_ptr<CPendingOperation> CComputerJobs::MakeConfigOperation(uint32_t) { return nullptr; }
std::unique_ptr<CPendingOperation> CComputerJobs::MakeInstallOperation(uint32_t, uint32_t, bool,
                                                                       const SetupFileParameters*, bool) {
    return nullptr;
}
std::unique_ptr<CPendingOperation> CComputerJobs::MakeCommandOperation(uint32_t, const CConfigTree&) {
    return nullptr;
}
std::unique_ptr<CPendingOperation> CComputerJobs::MakeUpdateCommandOperation(uint32_t) { return nullptr; }
std::unique_ptr<CPendingOperation> CComputerJobs::MakeSyncServerTasksOperation() { return nullptr; }
