// The pending-operation makers of IComputerJobs.
#include "jobs/CComputerJobs.h"

#include "jobs/CPendingOperationKinds.h"

std::unique_ptr<CPendingOperation> CComputerJobs::MakeConfigOperation(uint32_t productId) {
    return std::make_unique<CConfigOperation>(productId);
}

std::unique_ptr<CPendingOperation> CComputerJobs::MakeInstallOperation(uint32_t softwareId, uint32_t productId,
                                                                       bool install,
                                                                       const SetupFileParameters* fileParameters,
                                                                       bool modify) {
    return std::make_unique<CInstallOperation>(softwareId, productId, install,
                                               fileParameters ? fileParameters->fileName : std::wstring(),
                                               fileParameters ? fileParameters->commandLine : std::wstring(), modify);
}

std::unique_ptr<CPendingOperation> CComputerJobs::MakeCommandOperation(uint32_t productId, const CConfigTree& command) {
    return std::make_unique<CCommandOperation>(productId, command);
}

std::unique_ptr<CPendingOperation> CComputerJobs::MakeUpdateCommandOperation(uint32_t productId) {
    return std::make_unique<CUpdateCommandOperation>(productId);
}

std::unique_ptr<CPendingOperation> CComputerJobs::MakeSyncServerTasksOperation() {
    return std::make_unique<CSyncServerTasksOperation>();
}
