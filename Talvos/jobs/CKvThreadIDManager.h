#pragma once
// The registry of the threads an owner started and must stop: a map from
// thread id to the thread, a stop event that is set once and never reset.
//
// The registry's state is shared with the threads it holds: a thread that
// outlives its owner (one left running by a forced stop) still removes
// itself safely when it ends. Threads are never killed: Linux has no safe
// way to end another thread, so a forced stop logs each thread still
// running, lets it go (detached) and answers false.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class CKvThreadIDManager {
public:
    CKvThreadIDManager();
    CKvThreadIDManager(const CKvThreadIDManager&) = delete;
    CKvThreadIDManager& operator=(const CKvThreadIDManager&) = delete;
    // Threads still registered are let go (detached); they keep the shared
    // state alive until they end.
    virtual ~CKvThreadIDManager();

    // Called under the registry lock after an entry was removed / added.
    // Empty here.
    virtual void OnThreadRemoved(uint32_t threadId);
    virtual void OnThreadAdded(uint32_t threadId);

    // The timeout that waits without a limit.
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;
    // The poll step of StopRegisteredThreads.
    static constexpr uint32_t kPollMs = 100;

    // Registers a running thread under its id; an entry of the same id is
    // let go first. True.
    bool AddThread(uint32_t threadId, std::thread thread);
    // Starts a thread running body(id) and registers it under a new id
    // before the thread can run (so it may remove itself at once). Throws
    // std::system_error when the thread cannot be created (nothing is
    // registered then). Gives the id.
    uint32_t StartThread(std::function<void(uint32_t)> body);
    // Removes the entry and lets its thread go; false when the id is not
    // registered.
    bool RemoveThread(uint32_t threadId);

    int32_t GetThreadCount() const;
    // Sets the stop event and waits, polling every 100 ms, up to timeoutMs
    // (kInfinite: without a limit; 0: one check, no sleep) for the
    // registered threads to leave. True when none is left. With threads
    // left: false; with force they are also logged and let go (they are
    // removed from the registry, which owns them no longer).
    bool StopRegisteredThreads(uint32_t timeoutMs, bool force);
    bool IsStopRequested() const;

protected:
    // The shared state: what a registered thread may still use after its
    // owner is gone. The owner pointer is cleared by ForgetOwner.
    struct Registry {
        mutable std::mutex mutex;
        std::map<uint32_t, std::thread> threads;
        std::atomic<bool> stop{false};
        CKvThreadIDManager* owner = nullptr;
        // What setting the stop event wakes (the executor's waiting
        // workers); set by the owner, cleared with it.
        std::function<void()> onStop;
    };

    // A thread's own view of the registry: removes the entry of that id
    // whether or not the owner still exists.
    static bool RemoveFromRegistry(const std::shared_ptr<Registry>& registry, uint32_t threadId);
    // Derived classes whose destructor runs while threads may still end call
    // this first, so no notification reaches a half-destroyed owner.
    void ForgetOwner();
    const std::shared_ptr<Registry>& SharedRegistry() const { return m_registry; }

private:
    std::shared_ptr<Registry> m_registry;
};
