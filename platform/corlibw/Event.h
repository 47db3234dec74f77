#pragma once
// Events with manual or automatic reset. An unnamed event lives in the
// process; a named one is a POSIX named semaphore that other processes open
// by the same name (the local command channel of the agent uses it).

#include <condition_variable>
#include <mutex>
#include <string>

#include <semaphore.h>

class Event {
public:
    Event(bool manualReset = false, bool initialState = false);
    // Named event: openExisting true only opens one that exists (throws
    // Exception when there is none); false creates it when absent.
    Event(const std::wstring& name, bool manualReset, bool initialState, bool openExisting);
    ~Event();

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits up to ms (-1: without limit, 0: just tests); true when the event
    // was set. An automatic-reset event is reset by the wait that took it.
    bool Wait(int ms = -1);

    // Whether a named event of that name exists.
    static bool Exists(const std::wstring& name);
    // Removes the name of a named event from the system (existing holders keep it).
    static void Unlink(const std::wstring& name);
    // The system name under which a named event is kept.
    static std::string SystemName(const std::wstring& name);

private:
    bool m_manual;
    bool m_state = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    sem_t* m_sem = nullptr;
};
