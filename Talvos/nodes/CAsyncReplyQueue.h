#pragma once
// The asynchronous reply queue of one console session: everything the
// server tells the console without being asked (results of long jobs for this
// session, change notifications broadcast to all sessions) waits here as a
// node-information tree until the console's asynchronous connection fetches
// it.
//
// Three first-in first-out queues by priority: 0 direct replies, 1 change
// notifications, 2 wake-up markers; the lowest non-empty priority is taken
// first. A counting semaphore is released once per posted tree, so a reader
// waits for work without polling.

#include "DataTypes/CNodeInfoTree.h"
#include "corlibw/Event.h"
#include "service/CKvCriticalSection.h"
#include "service/CKvSemaphore.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CServerServiceConfig;

class CAsyncReplyQueue {
public:
    enum Priority : uint32_t { PriorityReply = 0, PriorityChange = 1, PriorityWakeUp = 2 };

    static constexpr int32_t kSemaphoreMaximum = 10000000;
    // How long Close waits for a reader inside WaitNext.
    static constexpr int kCloseWaitMs = 5000;

    // The wait time of WaitNext is the configuration's keep-alive time
    // ("keep_alive" of server.communication, seconds; 10 when 0 or absent).
    explicit CAsyncReplyQueue(const CServerServiceConfig* config);
    // The wait time given in milliseconds.
    explicit CAsyncReplyQueue(uint32_t waitTimeMs);
    virtual ~CAsyncReplyQueue();

    CAsyncReplyQueue(const CAsyncReplyQueue&) = delete;
    CAsyncReplyQueue& operator=(const CAsyncReplyQueue&) = delete;

    // Appends the tree to the queue of that priority (a priority above 2 is
    // taken as 2); the queue owns it from now on. A null tree is ignored.
    void Post(uint32_t priority, std::unique_ptr<CNodeInfoTree> tree);
    void PostReply(std::unique_ptr<CNodeInfoTree> tree) { Post(PriorityReply, std::move(tree)); }
    // An empty tree at priority 2.
    void PostWakeUp();

    // The first tree of the lowest non-empty priority, or null.
    std::unique_ptr<CNodeInfoTree> TakeNext();
    // Puts trees that were taken but could not be delivered back in front of
    // every waiting tree, in their order (as direct replies, so that they are
    // taken first again). After a close request they are destroyed.
    void PutBackFront(std::vector<std::unique_ptr<CNodeInfoTree>> trees);
    uint32_t Count();

    // Waits up to the wait time for a posted tree or a close request. After
    // a close request the result is null (and Close learns that the reader
    // has left). When the time runs out, a wake-up marker is posted and
    // taken, so the reader always gets a tree back while the queue is open.
    std::unique_ptr<CNodeInfoTree> WaitNext();

    // Asks a reader inside WaitNext to leave, waits up to 5000 ms for it
    // (logged as warning 7543 when it does not come back; no wait when no
    // reader is inside), then destroys every queued tree. Posts after Close are still accepted and destroyed
    // with the queue.
    void Close();
    bool IsCloseRequested();

    uint32_t GetWaitTime() const { return m_waitTimeMs; }

private:
    uint32_t m_waitTimeMs;
    Event m_closeRequest{true, false};
    Event m_closed{true, false};
    KV_CRITICAL_SECTION m_lock;
    std::deque<std::unique_ptr<CNodeInfoTree>> m_queues[3];
    CKvSemaphore m_semaphore{0, kSemaphoreMaximum};
    std::atomic<int> m_readers{0};
};
