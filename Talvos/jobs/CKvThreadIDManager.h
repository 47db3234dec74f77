#pragma once
// The registry of the threads an owner started and must stop: a map from
// thread id to the thread, a stop event that is set once and never reset.

#include <cstdint>

class CKvThreadIDManager {
public:
    CKvThreadIDManager();
    CKvThreadIDManager(const CKvThreadIDManager&) = delete;
    CKvThreadIDManager& operator=(const CKvThreadIDManager&) = delete;
    virtual ~CKvThreadIDManager();

    virtual void OnThreadRemoved(uint32_t threadId);

    // The timeout that waits without a limit.
    static constexpr uint32_t kInfinite = 0xFFFFFFFF;

    int32_t GetThreadCount() const;
    // Sets the stop event and waits, polling every 100 ms, up to timeoutMs
    // for the registered threads to leave. True when none is left; with
    // threads left, false (force or not: threads are never terminated).
    bool StopRegisteredThreads(uint32_t timeoutMs, bool force);
    bool IsStopRequested() const;
};
