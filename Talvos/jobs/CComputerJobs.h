#pragma once
// The jobs subsystem's side of IComputerJobs: the computer jobs queued on an
// executor and the pending-operation kinds. Registered with SetComputerJobs
// at start.
//
// The queue operations of the configuration, task and setup jobs are in
// CComputerJobs.cpp, the information job's in CComputerJobsInfo.cpp, the
// pending-operation makers in CComputerJobsPending.cpp.

#include "nodes/IComputerJobs.h"

class CComputerJobs : public IComputerJobs {
public:
    bool QueueComputerInfoJob(CJobExecutor* executor, uint32_t jobContext, uint32_t mode, uint32_t nodeId,
                              const std::wstring& netName, bool direct, const std::wstring& text1,
                              const std::wstring& text2) override;
    bool QueueComputerConfigJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                const std::wstring& netName, uint32_t kind, const CConfigTree& data, uint32_t productId,
                                uint32_t value) override;
    bool QueueComputerTaskJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId, const std::wstring& netName,
                              const CConfigTree& command, uint32_t productId, const ServerTaskData& task) override;
    bool QueueComputerSetupJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                               const std::wstring& netName, uint32_t productId, uint32_t softwareId,
                               const CConfigTree& setupData, bool remove, bool modify, const std::wstring& text1,
                               const std::wstring& text2, bool deployAgentsRight,
                               const SetupFileParameters* fileParameters) override;

    std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t productId) override;
    std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t softwareId, uint32_t productId, bool install,
                                                            const SetupFileParameters* fileParameters,
                                                            bool modify) override;
    std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree& command) override;
    std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t productId) override;
    std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() override;
};

// The jobs of a pending operation's chain, on the global executor with the
// chain flag set: the configuration job of a kind (see CComputerConfigJob)
// and the setup job of an installation, removal or file copy. False when
// the job was refused.
bool QueueChainedConfigJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, int32_t kind,
                           const CConfigTree& data, uint32_t productId);
bool QueueChainedSetupJob(uint32_t requesterId, uint32_t nodeId, const std::wstring& netName, uint32_t productId,
                          uint32_t softwareId, bool install, const SetupFileParameters* fileParameters, bool modify);
