#pragma once
// Long-running activities: a Thread runs Initial, Run and Final on its own
// thread until Run returns; Stop signals it and waits for the end.

#include "corlibw/Event.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Thread {
public:
    explicit Thread(std::wstring name = L"");
    // The owner stops the thread before destroying it; a thread still
    // running here is signalled and joined (its derived part is already gone,
    // so Run must not rely on it by then).
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the body; false when it is already running or cannot start.
    bool Start();
    // Signals stop and waits up to ms (-1: without limit); true when the body ended.
    bool Stop(int ms = -1);
    // Waits up to ms (-1: without limit) for the body to end; true when it ended.
    bool Wait(int ms = -1);
    bool IsRunning() const;
    // Makes a thread whose body ended startable again.
    void Reset();

    // Asks the body to end: CheckStop turns true and Pause returns early.
    virtual void SignalStop();
    bool CheckStop() const { return m_stop.load(); }
    // Sleeps up to ms; true when it ended early because stop was signalled.
    bool Pause(int ms);

    // The exception that ended the body, or null. Any other exception than
    // Exception is kept as an Exception with its text and code -1.
    const Exception* GetException() const;
    const std::wstring& GetName() const { return m_name; }

protected:
    // Runs first on the new thread; the body is skipped when it returns false.
    virtual bool Initial() { return true; }
    virtual void Run() = 0;
    // Runs last on the thread, also after Run threw.
    virtual void Final() {}

private:
    void Body();
    void Join();

    std::wstring m_name;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    Event m_stopEvent{true, false};
    Event m_doneEvent{true, false};
    mutable std::mutex m_mutex;
    std::unique_ptr<Exception> m_exception;
};
