// The console session's work for the operations on server tasks, the server
// backup and the event manager.
//
// The server task table, the report manager and the backup generator are
// not part of this build: once the rights are checked, the work that lies
// with them answers that it is not available yet (code -1), never a success.

#include "sessions/CKvSession.h"

#include "sessions/ServerTaskRecords.h"

#include "nodes/PermissionNames.h"

#include "corlibw/Exception.h"

namespace {

constexpr uint32_t kRootNodeId = 0;

// The node whose right SERVERTASKS a task of that node needs: the root for
// the server's own tasks.
uint32_t TaskRightsNode(uint32_t nodeId) { return nodeId == kServerTaskNoNode ? kRootNodeId : nodeId; }

[[noreturn]] void TaskTableNotAvailable() {
    CKvSession::ThrowNotAvailableYet(L"The server task table");
}

}  // namespace

void CKvSession::GetServerTasks(int32_t, ServerTaskList&) {
    CheckNodePermission(kRootNodeId, gServerTasks);
    TaskTableNotAvailable();
}

void CKvSession::AddNodeTask(const std::vector<uint32_t>& nodeIds, uint32_t, const ServerTaskData&, bool store) {
    if (nodeIds.empty()) return;
    std::vector<uint32_t> checked;
    checked.reserve(nodeIds.size());
    for (uint32_t id : nodeIds) checked.push_back(TaskRightsNode(id));
    CheckNodesPermission(checked, gServerTasks);
    if (!store) return;
    TaskTableNotAvailable();
}

void CKvSession::ModifyServerTask(uint32_t nodeId, uint32_t, const ServerTaskData&) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    // The table keeps a task's stored password when the console sends the
    // empty placeholder back (KeepStoredTaskPassword).
    TaskTableNotAvailable();
}

void CKvSession::DeleteServerTask(uint32_t nodeId, uint32_t, bool remove) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    if (!remove) return;
    TaskTableNotAvailable();
}

void CKvSession::ExecuteServerTask(uint32_t nodeId, uint32_t) {
    CheckNodePermission(TaskRightsNode(nodeId), gServerTasks);
    TaskTableNotAvailable();
}

void CKvSession::CreateServerTask(uint32_t, const ServerTaskData&, const ImportTaskParameters*) {
    CheckNodePermission(kRootNodeId, gServerTasks);
    TaskTableNotAvailable();
}

bool CKvSession::BackupServer(std::wstring&) {
    CheckAdministrator();
    ThrowNotAvailableYet(L"The server backup");
}

void CKvSession::CheckDeleteAllEvents() { CheckAdministrator(); }
