#include "sessions/CTaskOperations.h"

#include "sessions/CKvSession.h"
#include "sessions/ConsoleOperationFrame.h"
#include "sessions/ServerTaskRecords.h"
#include "sessions/WireConversions.h"

#include "corlibw/Exception.h"

#include <new>

namespace {

// A new task record filled with what the console sent.
ServerTaskData TaskOfRequest(const Task& wire) {
    ServerTaskData task;
    TaskFromWire(wire, task);
    return task;
}

const Task& RequiredTask(const Task* wire) {
    if (!wire) throw Exception(L"The request carries no task.", -1);
    return *wire;
}

int CreateServerTask(struct soap* soap, uint32_t type, const Task* wire, const SoapImportConfig* importConfig) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const ServerTaskData task = TaskOfRequest(RequiredTask(wire));
    ImportTaskParameters import;
    if (type == kServerTaskImport) {
        if (!importConfig) throw Exception(L"The request carries no import settings.", -1);
        ImportSettingsFromWire(*importConfig, import);
    }
    session->CreateServerTask(type, task, type == kServerTaskImport ? &import : nullptr);
    return SOAP_OK;
}

}  // namespace

int CTaskOperations::GetTasks(struct soap* soap, int taskType, ExtTaskArrayResponse& result) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    ServerTaskList tasks;
    session->GetServerTasks(taskType, tasks);
    ExtTaskListToWire(soap, tasks, result.return_);
    return SOAP_OK;
}

int CTaskOperations::AddTask(struct soap* soap, CSoapNodeIDs cNodes, unsigned int ulSoftwareNodeID, Task cNewTask,
                             bool bIsServerOrAgentTask, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    const ServerTaskData task = TaskOfRequest(cNewTask);
    std::vector<uint32_t> nodes;
    if (cNodes.pulNodeIDs && cNodes.__sizepulNodeIDs > 0)
        nodes.assign(cNodes.pulNodeIDs, cNodes.pulNodeIDs + cNodes.__sizepulNodeIDs);
    session->AddNodeTask(nodes, ulSoftwareNodeID, task, bIsServerOrAgentTask);
    return SOAP_OK;
}

int CTaskOperations::ModifyTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID, Task cNewTaskData,
                                struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->ModifyServerTask(ulNodeID, uiTaskID, TaskOfRequest(cNewTaskData));
    return SOAP_OK;
}

int CTaskOperations::DeleteTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID,
                                bool bIsServerOrAgentTask, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->DeleteServerTask(ulNodeID, uiTaskID, bIsServerOrAgentTask);
    return SOAP_OK;
}

int CTaskOperations::ExecuteTask(struct soap* soap, unsigned int ulNodeID, unsigned int uiTaskID, struct empty*) {
    CKvSession* session = LookupConsoleSession(soap);
    if (!session) return SOAP_OK;
    session->ExecuteServerTask(ulNodeID, uiTaskID);
    return SOAP_OK;
}

int CTaskOperations::AddServerCheckUpdateTask(struct soap* soap, Task* cNewTask, struct empty*) {
    return CreateServerTask(soap, kServerTaskCheckUpdate, cNewTask, nullptr);
}

int CTaskOperations::AddSWReposUpdateTask(struct soap* soap, Task* cNewTask, struct empty*) {
    return CreateServerTask(soap, kServerTaskRepositoryUpdate, cNewTask, nullptr);
}

int CTaskOperations::AddSWReposProductUpdateTask(struct soap* soap, Task* cNewTask, unsigned int, struct empty*) {
    // The product to update is the one the task record names (its entity id).
    return CreateServerTask(soap, kServerTaskProductUpdate, cNewTask, nullptr);
}

int CTaskOperations::AddImportTask(struct soap* soap, Task* cNewTask, struct SoapImportConfig* importConfig,
                                   struct empty*) {
    return CreateServerTask(soap, kServerTaskImport, cNewTask, importConfig);
}
