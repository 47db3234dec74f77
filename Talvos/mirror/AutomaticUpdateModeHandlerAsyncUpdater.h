#pragma once
// The worker of one mirror's product notifications: a thread that takes the
// mirror's pending product ids batch by batch and hands each batch to the
// automatic update mode (AutomaticUpdateModeHandler::ProcessUpdatedProducts),
// until nothing is pending.

#include <atomic>
#include <thread>

class VekServerGuxInterface;

class AutomaticUpdateModeHandlerAsyncUpdater {
public:
    explicit AutomaticUpdateModeHandlerAsyncUpdater(VekServerGuxInterface* mirror);
    // Waits for the thread.
    ~AutomaticUpdateModeHandlerAsyncUpdater();
    AutomaticUpdateModeHandlerAsyncUpdater(const AutomaticUpdateModeHandlerAsyncUpdater&) = delete;
    AutomaticUpdateModeHandlerAsyncUpdater& operator=(const AutomaticUpdateModeHandlerAsyncUpdater&) = delete;

    void Start();
    // Asks the thread to end after the batch it works on and waits for it.
    void Stop();
    // Waits for a thread that has taken its last batch.
    void Join();

private:
    void Run();

    VekServerGuxInterface* const m_mirror;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
