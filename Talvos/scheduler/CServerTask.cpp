/*
 * Sends a node task's command to the computers below its node and decides for each one between a
 * job, a pending operation and nothing. The decision rests on whether the run was started by hand,
 * on pull mode and on the agent's revision.
 */
#include "scheduler/CServerTask.h"

#include "nodes/CNodeContainer.h"
#include "nodes/IComputerJobs.h"

#include "service/ServerGlobals.h"

#include "corlibw/CKvLogger.h"

#include "DataTypes/CConfigTree.h"

CServerTask::CServerTask(uint32_t nodeId, const ServerTaskData& record, const CServerTaskEnvironment& environment)
    : CServerTaskScheduledObject(nodeId, record, environment) {}

void CServerTask::Execute() {
    CNodeContainer* nodes = Environment().nodes;
    if (!nodes) return;
    const bool runNow = IsRunByHand();
    const ServerTaskData record = GetRecord();
    // The command as a tree: one node named after it, one child per parameter.
    CConfigTree command;
    CConfigTree* commandNode = command.AddChild(record.Command.name);
    for (const CommandParameterRecord& parameter : record.Command.parameters)
        commandNode->AddChild(parameter.name, parameter.value);

    CNodeContainer::IdList ids;
    nodes->CollectComputerIds(GetNodeId(), ids, false);
    IComputerJobs* jobs = GetComputerJobs();
    for (uint32_t id : ids) {
        if (!nodes->IsComputer(id)) continue;
        if (!nodes->NodeHasSoftwareID(id, record.TaskSoftwareID, false, false)) continue;
        const bool pull = nodes->GetUsePull(id);
        // With revision 1 a job is made in each case. With revision 3 a scheduled run makes none,
        // while a run by hand makes one unless the computer is in pull mode, which leads to the
        // pending operation below.
        const bool makeJob = (runNow && !pull) || nodes->GetAgentRevision(id) < 2;
        if (!makeJob) {
            if (!(runNow && pull) || !jobs) continue;
            std::unique_ptr<CPendingOperation> operation = jobs->MakeCommandOperation(record.TaskSoftwareID, command);
            // The status is refreshed only when the tree accepted the operation.
            if (operation && nodes->AddPendingOperation(id, std::move(operation))) nodes->RefreshPendingStatus(id);
            continue;
        }
        // Reached only for computers that get a job; pending operations alone do not mark the task
        // started here.
        MarkStarted();
        std::wstring netName;
        nodes->GetNodeNetName(id, netName);
        ServerTaskData copy = GetRecord();
        if (!jobs ||
            !jobs->QueueComputerTaskJob(Environment().jobExecutor ? Environment().jobExecutor : GetJobExecutor(),
                                        nodes->GetJobContext(), id, netName, command, record.TaskSoftwareID, copy))
            KVLOG(KvLogError, L"The task \"" << record.TaskName << L"\" (id " << record.TaskID
                                             << L") could not queue its job for " << netName
                                             << L": the job executor is not available yet.");
    }
}
