#pragma once
// The agent's persistent event queue: collects the events of the product
// plug-ins and sends everything collected to the event manager once per
// commit interval, in one Evhost:sendReport, on its own thread. After a
// delivered batch it tells the management server of each critical event in
// it (Server:notifyError), when the agent is configured to do so.
//
// The queue keeps its events in EventQueue.xml (data directory) until they
// are delivered: the file is read at construction and left in place, the
// thread writes the list into it (in one step, through a temporary file)
// within one tick after it changed, and removes it once a delivered batch
// left the list empty. So events survive a crash of the agent as well as a
// stop, and a delivered event is not sent again.
//
// Failures: an event manager that cannot be reached or answers with a fault
// keeps the whole list for the next interval (logged). A delivered batch is
// never sent again: the notifications to the server are best effort, a
// failed one is logged and not repeated.
//
// Locks: one lock guards the list; the send holds it for the whole request,
// so a pushEvent during a send waits, and a batch is the exact list at the
// moment the send began. Order: queue, then the event manager's and the
// server's call locks.

#include "core/IAgentEventQueue.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Thread.h"

#include "enterpriseH.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class EvhostProxy;
class ServerProxy;

class CEventQueue : public Thread, public IAgentEventQueue {
public:
    static constexpr int32_t DEFAULT_COMMIT_INTERVAL = 60;
    static constexpr size_t RESERVED_EVENTS = 1000;
    // A send comes every TICKS_PER_SECOND * commit interval ticks.
    static constexpr int64_t TICKS_PER_SECOND = 10;
    static constexpr std::chrono::milliseconds DEFAULT_TICK{100};

    // path: EventQueue.xml in the data directory. The events kept in it are
    // queued first. Throws Exception when the file exists but cannot be read
    // or is malformed. tick: the length of one of the thread's ticks (tests
    // make it short).
    explicit CEventQueue(const std::wstring& path, std::chrono::milliseconds tick = DEFAULT_TICK);
    // Stops the thread when it still runs and writes what is still queued
    // (a failure is logged).
    ~CEventQueue() override;

    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // ---- the owner's settings ----
    // Seconds between two sends (events_commit_interval).
    void SetCommitInterval(int32_t seconds);
    void SetAgentId(uint32_t agentId) override;
    // The event manager's client (not owned); without one nothing is sent.
    void SetEventManager(EvhostProxy* evhost);
    // The server's client for the critical-event notifications (not owned).
    void SetServer(ServerProxy* server);
    // error_on_critical_event_enable.
    void SetErrorOnCriticalEvent(bool enabled);

    // ---- producers ----
    // Appends a copy of the event; returns the list's length.
    int32_t pushEvent(const RepEntEvent& event);
    // The event of a plug-in as the wire record (event id 0).
    void pushEvent(const PluginEvent& event) override;
    // A copy of what is queued, in order.
    std::vector<RepEntEvent> GetEvents();

    // Throws Exception (code -1) when the thread cannot start.
    void Start() override;
    void Stop() override;

    static void ConvertPluginEvent(const PluginEvent& from, RepEntEvent& to);

protected:
    void Run() override;

private:
    // The send step: the whole list in one request; on success the list is
    // emptied, the file brought up to date and the critical events notified.
    void sendEvents();
    // Writes the list into the file (or removes the file for an empty list)
    // when it changed since the last write.
    void persist();

    const std::wstring m_path;
    const std::chrono::milliseconds m_tick;
    CriticalSection m_lock;
    std::vector<RepEntEvent> m_events;
    int32_t m_commitInterval = DEFAULT_COMMIT_INTERVAL;
    uint32_t m_agentId = 0;
    EvhostProxy* m_evhost = nullptr;
    ServerProxy* m_server = nullptr;
    bool m_errorOnCriticalEvent = false;
    // Changes of the list, and the change that the file holds.
    uint64_t m_generation = 0;
    uint64_t m_savedGeneration = 0;
    std::mutex m_saveMutex;
    bool m_saveFailing = false;
    bool m_noEventManagerLogged = false;
};
