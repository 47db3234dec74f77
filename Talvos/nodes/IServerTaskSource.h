#pragma once
// The server tasks registered for nodes (the scheduler's task table). The
// task records belong to the scheduler; the node tree only collects them
// along a node's path, so it knows the list by name only.

#include <cstdint>

class ServerTaskList;

class IServerTaskSource {
public:
    virtual ~IServerTaskSource() = default;
    // Appends copies of the tasks registered for the node.
    virtual void GetNodeTasks(uint32_t nodeId, ServerTaskList& out) = 0;
};

void SetServerTaskSource(IServerTaskSource* source);
IServerTaskSource* GetServerTaskSource();
