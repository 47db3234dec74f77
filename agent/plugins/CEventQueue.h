#pragma once
// The agent's persistent event queue: collects the events of the product
// plug-ins and sends everything collected to the event manager once per
// commit interval, oldest first, in Evhost:sendReport requests of at most
// MAX_EVENTS_PER_REPORT events (a long backlog never becomes one huge
// request, nor a second copy of the whole list in memory), on its own
// thread. After a
// delivered batch it tells the management server of each critical event in
// it (Server:notifyError), when the agent is configured to do so.
//
// The queue keeps its events on disk until they are delivered: in
// EventQueue.xml (data directory) and, for the events queued since that file
// was written, in the journal beside it (CEventQueueJournal). Both are read
// at construction and left in place; the thread appends the new events to
// the journal within one tick after they came (so an event costs the same
// however long the queue is); a delivered batch, which empties the list,
// removes the file and empties the journal; a stop writes the whole list
// into EventQueue.xml and removes the journal. So events survive a crash of
// the agent as well as a stop, and a delivered event is not sent again.
//
// Failures: an event manager that cannot be reached or answers with a fault
// keeps what is not yet delivered for the next interval (logged). A delivered batch is
// never sent again: the notifications to the server are best effort, a
// failed one is logged and not repeated.
//
// Locks: one lock guards the list; the send holds it for the whole request,
// so a pushEvent during a send waits, and the reports of a send are the
// exact list at the moment the send began. Order: queue, then the event manager's and the
// server's call locks.

#include "core/IAgentEventQueue.h"
#include "plugins/CEventQueueJournal.h"

#include "corlibw/CriticalSection.h"
#include "corlibw/Thread.h"

#include "enterpriseH.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class EvhostProxy;
class ServerProxy;

class CEventQueue : public Thread, public IAgentEventQueue {
public:
    static constexpr int32_t DEFAULT_COMMIT_INTERVAL = 60;
    static constexpr size_t MAX_EVENTS_PER_REPORT = 1000;
    // A send comes every TICKS_PER_SECOND * commit interval ticks.
    static constexpr int64_t TICKS_PER_SECOND = 10;
    static constexpr std::chrono::milliseconds DEFAULT_TICK{100};

    // path: EventQueue.xml in the data directory. The events kept in it and
    // in its journal are queued first. Throws Exception when the file exists
    // but cannot be read or is malformed. tick: the length of one of the
    // thread's ticks (tests make it short).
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
    // What a queue constructed on path would queue first (EventQueue.xml,
    // then its journal); the files are only read. Throws as the constructor.
    static std::vector<RepEntEvent> ReadKeptEvents(const std::wstring& path);

protected:
    void Run() override;

private:
    // The send step: the list in reports, oldest first; each delivered
    // report leaves the list, then the files are brought up to date and the
    // critical events notified.
    void sendEvents();
    // The first `delivered` events left the list (all of it when
    // allDelivered): they leave the files too.
    void forgetDelivered(size_t delivered, bool allDelivered);
    // Appends the events queued since the last call to the journal; after a
    // failure of the files, writes the whole list anew first.
    void persist();
    // Writes the whole list into EventQueue.xml (or removes the file for an
    // empty list) and starts an empty journal over it.
    void rewriteFiles();
    // Reads EventQueue.xml and its journal into events; the journal's base
    // and intact length for opening it.
    static void readFiles(const std::wstring& path, std::vector<RepEntEvent>& events, CEventQueueJournal::Base& base,
                          uint64_t& journalLength);

    const std::wstring m_path;
    const std::chrono::milliseconds m_tick;
    CriticalSection m_lock;
    std::deque<RepEntEvent> m_events;
    int32_t m_commitInterval = DEFAULT_COMMIT_INTERVAL;
    uint32_t m_agentId = 0;
    EvhostProxy* m_evhost = nullptr;
    ServerProxy* m_server = nullptr;
    bool m_errorOnCriticalEvent = false;
    // The journal, and how many events at the front of the list are on disk
    // (only the queue's thread, or the constructor and destructor, touch
    // these).
    CEventQueueJournal m_journal;
    size_t m_kept = 0;
    bool m_filesFailed = false;
    bool m_saveFailing = false;
    bool m_noEventManagerLogged = false;
};
