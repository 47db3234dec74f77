// The console session's work for the operations on server tasks, the server
// backup and the event manager.

#include "sessions/CKvSession.h"

#include "sessions/CKvSessionManager.h"
#include "sessions/ServerTaskRecords.h"
#include "sessions/WireConversions.h"

#include "nodes/CNodeContainer.h"
#include "scheduler/CServerBackupGenerator.h"
#include "scheduler/CServerTasks.h"
#include "mirror/GuxSessionText.h"
#include "sessions/CAccountRepository.h"
#include "sessions/CSessionData.h"
#include "sessions/CUserAccount.h"
#include "service/ServerPaths.h"

#include "nodes/PermissionNames.h"

#include "corlibw/Exception.h"

namespace {

constexpr uint32_t kRootNodeId = 0;

// The node whose right SERVERTASKS a task of that node needs: the root for
// the server's own tasks.
uint32_t TaskRightsNode(uint32_t nodeId) { return nodeId == kServerTaskNoNode ? kRootNodeId : nodeId; }

CServerTasks& TaskTable(CKvSessionManager& manager) {
    CServerTasks* tasks = manager.GetServerTasks();
    if (!tasks) CKvSession::ThrowNotAvailableYet(L"The server task table");
    return *tasks;
}

// After a change of a real node's tasks its computers fetch them anew.
void ScheduleTaskSync(CKvSessionManager& manager, uint32_t nodeId) {
    if (nodeId == kServerTaskNoNode) return;
    if (CNodeContainer* nodes = manager.GetNodeContainer()) nodes->ScheduleServerTaskSync(nodeId);
}

}  // namespace

void CKvSession::GetServerTasks(int32_t taskType, ServerTaskList& out) {
    CheckNodePermission(kRootNodeId, gServerTasks);
    ServerTaskList tasks;
    TaskTable(m_manager).GetTasksOfType(static_cast<uint32_t>(taskType), tasks);
    CNodeContainer* nodes = m_manager.GetNodeContainer();
    for (ServerTaskData& task : tasks) {
        if (nodes && task.NodeID != kServerTaskNoNode) nodes->GetNodeName(task.NodeID, task.NodeName);
        out.push_back(std::move(task));
    }
}

void CKvSession::AddNodeTask(const std::vector<uint32_t>& nodeIds, uint32_t softwareId, const ServerTaskData& task,
                             bool store) {
    if (nodeIds.empty()) return;
    std::vector<uint32_t> checked;
    checked.reserve(nodeIds.size());
    for (uint32_t id : nodeIds) checked.push_back(TaskRightsNode(id));
    CheckNodesPermission(checked, gServerTasks);
    if (!store) return;
    CServerTasks& table = TaskTable(m_manager);
    ServerTaskData record = task;
    record.TaskSoftwareID = softwareId;
    for (uint32_t id : nodeIds) {
        table.AddTask(kServerTaskOnNodes, id, record, nullptr, 0xFFFFFFFFu);
        ScheduleTaskSync(m_manager, id);
    }
}

void CKvSession::ModifyServerTask(uint32_t nodeId, uint32_t taskId, const ServerTaskData& task) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    CServerTasks& table = TaskTable(m_manager);
    ServerTaskData changed = task;
    // A task's stored password stays when the console sends the empty
    // placeholder back.
    ServerTaskList stored;
    table.GetNodeTasks(nodeId, stored);
    for (const ServerTaskData& old : stored)
        if (old.TaskID == taskId) KeepStoredTaskPassword(old, changed);
    table.ModifyTask(nodeId, taskId, changed);
    ScheduleTaskSync(m_manager, nodeId);
}

void CKvSession::DeleteServerTask(uint32_t nodeId, uint32_t taskId, bool remove) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    if (!remove) return;
    TaskTable(m_manager).DeleteTask(nodeId, taskId);
    ScheduleTaskSync(m_manager, nodeId);
}

void CKvSession::ExecuteServerTask(uint32_t nodeId, uint32_t taskId) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    // An unknown id is not reported.
    TaskTable(m_manager).RunTaskNow(nodeId, taskId);
}

void CKvSession::CreateServerTask(uint32_t type, const ServerTaskData& task, const ImportTaskParameters* import) {
    CheckNodePermission(kRootNodeId, gServerTasks);
    TaskTable(m_manager).CreateTask(type, task, import, 0xFFFFFFFFu);
}

bool CKvSession::BackupServer(std::wstring& path) {
    CheckAdministrator();
    CNodeContainer* nodes = m_manager.GetNodeContainer();
    if (nodes && nodes->IsModified()) nodes->Save(GetNodesFilePath());
    ServerBackupSources sources;
    sources.tempDirectory = GetSessionData().GetTempPath();
    sources.dataDirectory = GetServerDataPath();
    sources.mirrorDataDirectory = GetGuxDataPath();
    if (CAccountRepository* accounts = m_manager.GetAccountRepository())
        for (const CUserAccount& account : accounts->GetAccounts())
            sources.accountDirectories.push_back(account.GetDirectoryPath());
    CServerBackupGenerator generator(sources);
    return generator.Generate(path);
}

void CKvSession::CheckDeleteAllEvents() { CheckAdministrator(); }
