#pragma once
// What the node tree starts in the jobs subsystem: the computer jobs
// (information, configuration, setup) queued on a job executor, and the
// kinds of pending operations kept with a computer whose agent polls.
//
// The jobs subsystem registers its implementation at start-up
// (SetComputerJobs). Without one nothing can be queued: every Queue call
// answers false (the executor refused the job) and every Make call gives
// null, which the callers treat like a refused job.

#include "nodes/CPendingOperation.h"

#include <cstdint>
#include <memory>
#include <string>

class CConfigTree;
class CJobExecutor;
struct ServerTaskData;

// The file that a setup job or an installation operation copies to a
// computer (software from the repository sent as a file) and its command line.
struct SetupFileParameters {
    std::wstring fileName;
    std::wstring commandLine;
};

class IComputerJobs {
public:
    // Configuration kinds of a configuration job.
    static constexpr uint32_t kConfigKindConfiguration = 0;
    static constexpr uint32_t kConfigKindCommand = 2;
    static constexpr uint32_t kConfigKindServerTask = 3;
    static constexpr uint32_t kConfigKindProductUpdate = 4;
    static constexpr uint32_t kConfigKindServerTasks = 5;
    // The mode in which the node tree asks for computer information.
    static constexpr uint32_t kInfoModeProbe = 2;

    virtual ~IComputerJobs() = default;

    // A CComputerInfoJob (context, mode, node, network name, direct flag,
    // two texts) on the executor; false when it was refused.
    virtual bool QueueComputerInfoJob(CJobExecutor* executor, uint32_t jobContext, uint32_t mode, uint32_t nodeId,
                                      const std::wstring& netName, bool direct, const std::wstring& text1,
                                      const std::wstring& text2) = 0;
    // A CComputerConfigJob (context, node, network name, kind, configuration,
    // product, value); server-task synchronisation is kind 5 with an empty tree.
    virtual bool QueueComputerConfigJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                        const std::wstring& netName, uint32_t kind, const CConfigTree& data,
                                        uint32_t productId, uint32_t value) = 0;
    // A CComputerConfigJob of kind 3: a server task's command (the tree)
    // for the product, with the job's own copy of the task record.
    virtual bool QueueComputerTaskJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                      const std::wstring& netName, const CConfigTree& command, uint32_t productId,
                                      const ServerTaskData& task) = 0;
    // A CComputerSetupJob: installs (remove false) or removes a product or,
    // with file parameters, copies a software package's file.
    virtual bool QueueComputerSetupJob(CJobExecutor* executor, uint32_t jobContext, uint32_t nodeId,
                                       const std::wstring& netName, uint32_t productId, uint32_t softwareId,
                                       const CConfigTree& setupData, bool remove, bool modify,
                                       const std::wstring& text1, const std::wstring& text2, bool deployAgentsRight,
                                       const SetupFileParameters* fileParameters) = 0;

    // Pending operations (the computer's list owns them once added).
    virtual std::unique_ptr<CPendingOperation> MakeConfigOperation(uint32_t productId) = 0;
    virtual std::unique_ptr<CPendingOperation> MakeInstallOperation(uint32_t softwareId, uint32_t productId,
                                                                    bool install,
                                                                    const SetupFileParameters* fileParameters,
                                                                    bool modify) = 0;
    virtual std::unique_ptr<CPendingOperation> MakeCommandOperation(uint32_t productId, const CConfigTree& command) = 0;
    // An update request for the product ("UpdateCommand") and a server-task
    // synchronisation ("SyncServerTasks").
    virtual std::unique_ptr<CPendingOperation> MakeUpdateCommandOperation(uint32_t productId) = 0;
    virtual std::unique_ptr<CPendingOperation> MakeSyncServerTasksOperation() = 0;
};

// The registered implementation, or null.
void SetComputerJobs(IComputerJobs* jobs);
IComputerJobs* GetComputerJobs();
