#include "jobs/CKvThreadIDManager.h"

#include "corlibw/CKvLogger.h"

#include <chrono>
#include <vector>

namespace {

std::atomic<uint32_t> g_nextThreadId{1};

uint32_t NextThreadId() {
    uint32_t id = g_nextThreadId.fetch_add(1);
    while (id == 0) id = g_nextThreadId.fetch_add(1);
    return id;
}

// Lets a registered thread go: a thread cannot join itself, and the threads
// of a registry end on their own.
void LetGo(std::thread& thread) {
    if (thread.joinable()) thread.detach();
}

}  // namespace

CKvThreadIDManager::CKvThreadIDManager() : m_registry(std::make_shared<Registry>()) { m_registry->owner = this; }

CKvThreadIDManager::~CKvThreadIDManager() {
    std::lock_guard<std::mutex> lock(m_registry->mutex);
    m_registry->owner = nullptr;
    m_registry->onStop = nullptr;
    for (auto& [id, thread] : m_registry->threads) LetGo(thread);
    m_registry->threads.clear();
}

void CKvThreadIDManager::OnThreadRemoved(uint32_t) {}

void CKvThreadIDManager::OnThreadAdded(uint32_t) {}

void CKvThreadIDManager::ForgetOwner() {
    std::lock_guard<std::mutex> lock(m_registry->mutex);
    m_registry->owner = nullptr;
}

bool CKvThreadIDManager::AddThread(uint32_t threadId, std::thread thread) {
    std::lock_guard<std::mutex> lock(m_registry->mutex);
    auto found = m_registry->threads.find(threadId);
    if (found != m_registry->threads.end()) {
        LetGo(found->second);
        m_registry->threads.erase(found);
    }
    m_registry->threads.emplace(threadId, std::move(thread));
    if (m_registry->owner) m_registry->owner->OnThreadAdded(threadId);
    return true;
}

uint32_t CKvThreadIDManager::StartThread(std::function<void(uint32_t)> body) {
    const uint32_t id = NextThreadId();
    // The thread starts under the registry lock, so that its own removal
    // (it may end at once) finds the entry.
    std::lock_guard<std::mutex> lock(m_registry->mutex);
    std::thread thread([id, body = std::move(body)]() mutable {
        auto run = std::move(body);
        run(id);
    });
    m_registry->threads.emplace(id, std::move(thread));
    if (m_registry->owner) m_registry->owner->OnThreadAdded(id);
    return id;
}

bool CKvThreadIDManager::RemoveFromRegistry(const std::shared_ptr<Registry>& registry, uint32_t threadId) {
    std::lock_guard<std::mutex> lock(registry->mutex);
    auto found = registry->threads.find(threadId);
    if (found == registry->threads.end()) return false;
    LetGo(found->second);
    registry->threads.erase(found);
    if (registry->owner) registry->owner->OnThreadRemoved(threadId);
    return true;
}

bool CKvThreadIDManager::RemoveThread(uint32_t threadId) { return RemoveFromRegistry(m_registry, threadId); }

int32_t CKvThreadIDManager::GetThreadCount() const {
    std::lock_guard<std::mutex> lock(m_registry->mutex);
    return static_cast<int32_t>(m_registry->threads.size());
}

bool CKvThreadIDManager::IsStopRequested() const { return m_registry->stop.load(); }

bool CKvThreadIDManager::StopRegisteredThreads(uint32_t timeoutMs, bool force) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_registry->mutex);
        m_registry->stop.store(true);
        wake = m_registry->onStop;
    }
    if (wake) wake();

    auto noneLeft = [this] {
        std::lock_guard<std::mutex> lock(m_registry->mutex);
        return m_registry->threads.empty();
    };
    if (!noneLeft()) {
        uint32_t waited = 0;
        while (timeoutMs == kInfinite || waited < timeoutMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            if (noneLeft()) break;
            waited += kPollMs;
        }
    }

    std::lock_guard<std::mutex> lock(m_registry->mutex);
    if (m_registry->threads.empty()) return true;
    if (!force) return false;
    // No thread is killed: each one still running is logged and let go. It
    // keeps the shared state alive and removes nothing of ours when it ends.
    for (auto& [id, thread] : m_registry->threads) {
        KVLOG(KvLogWarning, L"Thread " << id << L" did not end within " << timeoutMs
                                       << L" ms of the stop; it is left running on its own.");
        LetGo(thread);
    }
    m_registry->threads.clear();
    return false;
}
