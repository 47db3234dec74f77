#pragma once
// Who knows every console session's asynchronous reply queue: the session
// manager. The broadcasts of change notifications ask it for the list (which
// it builds under its session-table lock and hands out before posting), so
// the node tree never holds a session's pointer beyond one broadcast.

#include <memory>
#include <vector>

class CAsyncReplyQueue;

using AsyncReplyQueueList = std::vector<std::shared_ptr<CAsyncReplyQueue>>;

class IAsyncReplyQueueSource {
public:
    virtual ~IAsyncReplyQueueSource() = default;
    // Replaces the list's content with the queues of all open sessions.
    virtual void GetAllAsyncReplyQueues(AsyncReplyQueueList& queues) = 0;
};

// The process-wide source; null (no console sessions) until the session
// manager registers itself, and again after it unregistered at stop.
void SetAsyncReplyQueueSource(IAsyncReplyQueueSource* source);
IAsyncReplyQueueSource* GetAsyncReplyQueueSource();
