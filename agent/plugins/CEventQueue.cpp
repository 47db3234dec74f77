/*
 * Holds events in a list in memory, mirrors that list on disk and empties it in periodic reports.
 * Producers only append, under m_lock; the thread in Run alone takes events off the front, so
 * positions counted from the front stay valid between its locked sections. Each tick ends in
 * persist, which writes whatever lies beyond the first m_kept events; when a send is due,
 * sendEvents runs before it and has forgetDelivered bring the files in line. An error on the files
 * sets m_filesFailed, and the next persist then replaces both files instead of appending.
 */
#include "plugins/CEventQueue.h"

#include "plugins/CEventFilter.h"
#include "plugins/CEventQueuePersistence.h"

#include "core/AgentMessages.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include "WireEnums.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t MSG_CRITICAL_EVENT = 1100;

}  // namespace

// A tick of zero or less becomes DEFAULT_TICK, since Run pauses for this time in each round.
// Errors from readFiles leave the constructor, whereas a journal that cannot be opened only sets
// m_filesFailed.
CEventQueue::CEventQueue(const std::wstring& path, std::chrono::milliseconds tick)
    : Thread(L"CEventQueue"), m_path(path), m_tick(tick.count() > 0 ? tick : DEFAULT_TICK), m_journal(path) {
    CEventQueueJournal::Base base;
    uint64_t journalLength = 0;
    std::vector<RepEntEvent> kept;
    readFiles(m_path, kept, base, journalLength);
    m_events.assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    if (!m_events.empty())
        KVLOG(KvLogInfo, m_events.size() << L" events kept from the last run are queued again (" << m_path << L").");
    // These events are on disk already; counting them as kept stops persist from appending them to
    // the journal a second time.
    m_kept = m_events.size();
    try {
        m_journal.Open(base, journalLength);
    } catch (const std::exception& e) {
        // The thread writes the files anew at its first tick.
        KVLOG(KvLogError, L"The event journal cannot be opened: " << Utf8ToWide(e.what()));
        m_filesFailed = true;
    }
}

CEventQueue::~CEventQueue() {
    // Run works on the list, the journal and m_kept, so the thread has to end before they are
    // written out and destroyed.
    Thread::Stop(-1);
    // The whole list into EventQueue.xml; the journal goes only once the file
    // holds its events.
    try {
        std::vector<RepEntEvent> snapshot;
        {
            CriticalSectionLock hold(m_lock);
            snapshot.assign(m_events.begin(), m_events.end());
        }
        CEventQueuePersistence(m_path, snapshot).saveEventQueue();
        m_journal.Remove();
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The queued events could not be written to " << m_path << L": " << Utf8ToWide(e.what()));
    }
}

// The file is loaded before the journal because a delivery record counts from the front of the
// combined list: with 3 events in the file, 2 in the journal and a delivery of 4, one event is
// left. A missing file is no error, as a journal started without one can still supply events.
void CEventQueue::readFiles(const std::wstring& path, std::vector<RepEntEvent>& events, CEventQueueJournal::Base& base,
                            uint64_t& journalLength) {
    const bool exists = FileExists(path);
    base = CEventQueueJournal::BaseOf(exists, exists ? ReadFileBytes(path) : std::string());
    if (exists) CEventQueuePersistence(path, events).loadEventQueue();
    journalLength = CEventQueueJournal::Read(CEventQueueJournal::PathFor(path), base, events);
}

std::vector<RepEntEvent> CEventQueue::ReadKeptEvents(const std::wstring& path) {
    std::vector<RepEntEvent> events;
    CEventQueueJournal::Base base;
    uint64_t journalLength = 0;
    readFiles(path, events, base, journalLength);
    return events;
}

void CEventQueue::SetCommitInterval(int32_t seconds) {
    CriticalSectionLock hold(m_lock);
    m_commitInterval = seconds;
}

void CEventQueue::SetAgentId(uint32_t agentId) {
    CriticalSectionLock hold(m_lock);
    m_agentId = agentId;
}

void CEventQueue::SetEventManager(EvhostProxy* evhost) {
    CriticalSectionLock hold(m_lock);
    m_evhost = evhost;
}

void CEventQueue::SetServer(ServerProxy* server) {
    CriticalSectionLock hold(m_lock);
    m_server = server;
}

void CEventQueue::SetErrorOnCriticalEvent(bool enabled) {
    CriticalSectionLock hold(m_lock);
    m_errorOnCriticalEvent = enabled;
}

int32_t CEventQueue::pushEvent(const RepEntEvent& event) {
    CriticalSectionLock hold(m_lock);
    m_events.push_back(event);
    return static_cast<int32_t>(m_events.size());
}

void CEventQueue::pushEvent(const PluginEvent& event) {
    RepEntEvent record;
    ConvertPluginEvent(event, record);
    pushEvent(record);
}

std::vector<RepEntEvent> CEventQueue::GetEvents() {
    CriticalSectionLock hold(m_lock);
    return std::vector<RepEntEvent>(m_events.begin(), m_events.end());
}

void CEventQueue::Start() {
    // A false result counts as a failure only when no thread is running, so it is accepted while
    // the thread already runs.
    if (!Thread::Start() && !IsRunning()) throw Exception(L"The event queue's thread cannot be started.", -1);
}

void CEventQueue::Stop() { Thread::Stop(-1); }

void CEventQueue::ConvertPluginEvent(const PluginEvent& from, RepEntEvent& to) {
    to.event_id = 0;
    to.product_id = static_cast<xsd__uint>(from.productId);
    to.product_name = from.productName;
    to.actor_name = from.actorName;
    to.event_attribute = from.eventAttribute;
    to.event_level = from.eventLevel;
    to.event_type = static_cast<xsd__uint>(from.eventType);
    to.event_subtype = static_cast<xsd__uint>(from.eventSubtype);
    to.issue_time = from.issueTime;
    to.msg = from.msg;
    to.msg_index = static_cast<xsd__uint>(from.msgIndex);
    to.p1 = from.p1;
    to.p2 = from.p2;
    to.p3 = from.p3;
    to.p4 = from.p4;
    to.p5 = from.p5;
    to.p6 = from.p6;
    to.p7 = from.p7;
    to.p8 = from.p8;
}

void CEventQueue::Run() {
    int64_t ticks = 0;
    for (;;) {
        if (CheckStop()) return;
        int64_t interval;
        {
            CriticalSectionLock hold(m_lock);
            interval = m_commitInterval;
        }
        // With the default of 60 a send is due after 10 * 60 = 600 ticks, about a minute at 100 ms
        // plus the time the work takes. An interval of 0 or less makes each tick a send.
        if (ticks >= TICKS_PER_SECOND * interval) {
            sendEvents();
            ticks = 0;
        }
        // Runs in rounds without a send too, so new events reach the disk without waiting for the
        // next report.
        persist();
        ++ticks;
        Pause(static_cast<int>(m_tick.count()));
    }
}

// Works in three steps: the reports go out under the lock, then the files are updated, then the
// server is notified. The server calls come after the lock is released, so they do not hold up
// producers.
void CEventQueue::sendEvents() {
    std::vector<RepEntEvent> critical;
    uint32_t agentId;
    ServerProxy* server;
    bool notify;
    size_t delivered = 0;
    bool allDelivered = false;
    {
        CriticalSectionLock hold(m_lock);
        if (m_events.empty()) return;
        if (!m_evhost) {
            if (!m_noEventManagerLogged)
                KVLOG(KvLogWarning,
                      L"The event queue has no client of the event manager: " << m_events.size() << L" events wait.");
            m_noEventManagerLogged = true;
            return;
        }
        agentId = m_agentId;
        server = m_server;
        notify = m_errorOnCriticalEvent;
        // Oldest first, at most MAX_EVENTS_PER_REPORT per report, until the
        // list is empty or a report fails.
        while (!m_events.empty()) {
            // 2500 queued events go out as reports of 1000, 1000 and 500; if the second fails,
            // 1500 stay in the list and delivered is 1000.
            const size_t count = std::min(m_events.size(), MAX_EVENTS_PER_REPORT);
            std::vector<RepEntEvent> events(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(count));
            RepEntEventArray batch;
            batch.array = &events;
            try {
                m_evhost->SendReport(m_agentId, batch);
            } catch (const std::exception& e) {
                const Exception* own = dynamic_cast<const Exception*>(&e);
                KVLOG(KvLogError, L"The events could not be sent to the event manager; "
                                      << m_events.size() << L" events stay queued: "
                                      << (own ? own->text() : Utf8ToWide(e.what())));
                break;
            }
            // Delivered: the report leaves the list at once, so that nothing
            // that follows can make it go out a second time.
            m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(count));
            delivered += count;
            // The vector is a copy made for this report, so its elements can be moved from after
            // the list has dropped them. Nothing is collected without a server, which is why the
            // notification loop needs no check of the pointer.
            if (notify && server)
                for (RepEntEvent& event : events)
                    if (CEventFilter::IsCriticalEvent(event)) critical.push_back(std::move(event));
        }
        // Taken under the same lock as the last erase. Events pushed later do not change the
        // answer; the persist that closes forgetDelivered picks them up.
        allDelivered = m_events.empty();
    }
    if (delivered > 0) forgetDelivered(delivered, allDelivered);
    for (const RepEntEvent& event : critical) {
        try {
            // The proxy logs a failed notification itself.
            server->NotifyError(agentId, static_cast<int32_t>(event.product_id), eAgentErrorLevelError,
                                AgentMessage(MSG_CRITICAL_EVENT));
        } catch (const std::exception& e) {
            KVLOG(KvLogError, L"A critical event of product " << event.product_id
                                                              << L" could not be reported to the server: "
                                                              << Utf8ToWide(e.what()));
        }
    }
}

// An event can be delivered before persist has written it, and such an event must not be counted
// against the files. With m_kept 700 and 1000 delivered, kept is 700 and m_kept falls to 0; with
// m_kept 1500, kept is 1000 and 500 stay counted.
void CEventQueue::forgetDelivered(size_t delivered, bool allDelivered) {
    // Only the events that reached the disk leave it.
    const size_t kept = std::min(delivered, m_kept);
    m_kept -= kept;
    try {
        if (allDelivered && m_kept == 0) {
            // The file first, which leaves the journal naming a file that is
            // gone, so that a crash in between sends nothing twice; then an
            // empty journal.
            RemoveFile(m_path);
            m_journal.Restart(CEventQueueJournal::BaseOf(false, std::string()));
        } else {
            m_journal.AppendDelivered(kept);
        }
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The delivered events could not be taken off " << m_path << L": " << Utf8ToWide(e.what()));
        m_filesFailed = true;
    }
    // Writes the events that are in the list but not yet on disk, or replaces both files at once
    // if the step above failed.
    persist();
}

void CEventQueue::persist() {
    try {
        if (m_filesFailed) {
            rewriteFiles();
        } else {
            std::vector<RepEntEvent> fresh;
            {
                CriticalSectionLock hold(m_lock);
                if (m_kept >= m_events.size()) return;
                // Copied under the lock and written after its release, so a producer does not wait
                // for the disk.
                fresh.assign(m_events.begin() + static_cast<std::ptrdiff_t>(m_kept), m_events.end());
            }
            m_journal.Append(fresh.data(), fresh.size());
            // Raised only after Append returned, and by the number copied rather than the list's
            // present length, because more events may have been pushed meanwhile.
            m_kept += fresh.size();
        }
        if (m_saveFailing) KVLOG(KvLogInfo, L"The queued events are kept in " << m_path << L" again.");
        m_saveFailing = false;
    } catch (const std::exception& e) {
        // Tried again at the next tick, writing the files anew; logged once
        // until it succeeds.
        if (!m_saveFailing)
            KVLOG(KvLogError, L"The queued events could not be kept in " << m_path << L": " << Utf8ToWide(e.what()));
        m_saveFailing = true;
        m_filesFailed = true;
    }
}

// The order matters: EventQueue.xml is written first, and the journal is then based on its bytes
// as read back from disk. m_kept becomes the snapshot's length, so events pushed in the meantime
// are left for a later persist. If a step throws, m_filesFailed stays set and the next persist
// starts over.
void CEventQueue::rewriteFiles() {
    std::vector<RepEntEvent> snapshot;
    {
        CriticalSectionLock hold(m_lock);
        snapshot.assign(m_events.begin(), m_events.end());
    }
    CEventQueuePersistence(m_path, snapshot).saveEventQueue();
    const bool exists = FileExists(m_path);
    m_journal.Restart(CEventQueueJournal::BaseOf(exists, exists ? ReadFileBytes(m_path) : std::string()));
    m_kept = snapshot.size();
    m_filesFailed = false;
}
