/*
 * Keeps the trees that wait for a reader in one queue per priority. Post adds a tree and releases
 * the semaphore once; WaitNext waits for that, takes the next tree, and on a timeout supplies an
 * empty wake-up tree. Close sets a request, wakes the reader, waits a limited time for it and
 * empties the queues. The lock is taken again by nested calls, as WaitNext holds it while calling
 * PostWakeUp and TakeNext, so it must allow re-entry by the same thread.
 */
#include "nodes/CAsyncReplyQueue.h"

#include "corlibw/CKvLogger.h"
#include "service/CKvMessage.h"
#include "service/CServerServiceConfig.h"
#include "service/ComponentTable.h"

#include <sstream>

namespace {

constexpr uint32_t kMessageReaderDidNotLeave = 7543;
constexpr uint32_t kDefaultKeepAliveSeconds = 10;

// A missing configuration and a value of 0 or less both give the default: 10 seconds, thus 10000
// ms.
uint32_t WaitTimeOf(const CServerServiceConfig* config) {
    int32_t seconds = config ? config->GetKeepAlive() : 0;
    if (seconds <= 0) seconds = kDefaultKeepAliveSeconds;
    return static_cast<uint32_t>(seconds) * 1000u;
}

}  // namespace

CAsyncReplyQueue::CAsyncReplyQueue(const CServerServiceConfig* config) : m_waitTimeMs(WaitTimeOf(config)) {}

CAsyncReplyQueue::CAsyncReplyQueue(uint32_t waitTimeMs) : m_waitTimeMs(waitTimeMs) {}

CAsyncReplyQueue::~CAsyncReplyQueue() = default;

void CAsyncReplyQueue::Post(uint32_t priority, std::unique_ptr<CNodeInfoTree> tree) {
    if (!tree) return;
    // The priority is used as an index, so larger values are cut to the last queue.
    if (priority > PriorityWakeUp) priority = PriorityWakeUp;
    CKvCriticalSection hold(&m_lock);
    m_queues[priority].push_back(std::move(tree));
    m_semaphore.Release(1);
}

void CAsyncReplyQueue::PostWakeUp() { Post(PriorityWakeUp, std::make_unique<CNodeInfoTree>()); }

// Lower indexes go first, and within one queue the oldest tree. The semaphore is left alone: the
// caller must already have used up one count for the tree.
std::unique_ptr<CNodeInfoTree> CAsyncReplyQueue::TakeNext() {
    CKvCriticalSection hold(&m_lock);
    for (auto& queue : m_queues) {
        if (queue.empty()) continue;
        std::unique_ptr<CNodeInfoTree> tree = std::move(queue.front());
        queue.pop_front();
        return tree;
    }
    return nullptr;
}

void CAsyncReplyQueue::PutBackFront(std::vector<std::unique_ptr<CNodeInfoTree>> trees) {
    // After a close request nobody will read the trees any more, so they are destroyed with the
    // parameter.
    if (m_closeRequest.Wait(0)) return;
    CKvCriticalSection hold(&m_lock);
    // Runs backwards because each tree goes to the front: putting back A and B before C pushes B,
    // then A, and gives A, B, C. They join the reply queue whatever their priority was, with one
    // count each.
    for (auto it = trees.rbegin(); it != trees.rend(); ++it) {
        if (!*it) continue;
        m_queues[PriorityReply].push_front(std::move(*it));
        m_semaphore.Release(1);
    }
}

uint32_t CAsyncReplyQueue::Count() {
    CKvCriticalSection hold(&m_lock);
    size_t count = 0;
    for (const auto& queue : m_queues) count += queue.size();
    return static_cast<uint32_t>(count);
}

bool CAsyncReplyQueue::IsCloseRequested() { return m_closeRequest.Wait(0); }

std::unique_ptr<CNodeInfoTree> CAsyncReplyQueue::WaitNext() {
    // Counts in its constructor and destructor, so each way out of WaitNext lowers the number that
    // Close relies on.
    struct ReaderInside {
        std::atomic<int>& count;
        explicit ReaderInside(std::atomic<int>& c) : count(c) { ++count; }
        ~ReaderInside() { --count; }
    } inside(m_readers);
    // Close releases the semaphore after setting its request, so a waiting
    // reader wakes at once and sees the request before looking at the queues.
    bool posted = m_semaphore.Wait(m_waitTimeMs);
    if (m_closeRequest.Wait(0)) {
        m_closed.Set();
        return nullptr;
    }
    CKvCriticalSection hold(&m_lock);
    // A tree may arrive between the timeout and the lock. Then that tree is returned first, as the
    // marker has the last priority, and the marker stays queued with one count left for it.
    if (!posted) {
        // The marker's own count is taken at once, so the semaphore keeps
        // counting exactly the trees that wait.
        PostWakeUp();
        m_semaphore.TryTake();
    }
    if (Count() > 0) return TakeNext();
    return nullptr;
}

void CAsyncReplyQueue::Close() {
    m_closeRequest.Set();
    m_semaphore.Release(1);
    // Only a reader inside WaitNext can answer; without one there is nobody
    // to wait for (and nothing to warn about).
    if (m_readers.load() > 0 && !m_closed.Wait(kCloseWaitMs)) {
        // The text may come back empty, so the log line has a fixed English substitute.
        const std::wstring text = CKvMessage(GetMessageLocalizer()).FormatPortableText(kMessageReaderDidNotLeave);
        KVLOG(KvLogWarning, (text.empty() ? L"A reader of the reply queue did not come back in time." : text));
    }
    // The queues are emptied even if the reader did not answer in time; the lock keeps this apart
    // from a reader that is just taking a tree.
    CKvCriticalSection hold(&m_lock);
    for (auto& queue : m_queues) queue.clear();
}
