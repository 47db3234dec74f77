#include "plugins/CEventQueue.h"

#include "plugins/CEventFilter.h"
#include "plugins/CEventQueuePersistence.h"

#include "core/AgentMessages.h"
#include "core/EvhostProxy.h"
#include "core/ServerProxy.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include "WireEnums.h"

namespace {

constexpr uint32_t MSG_CRITICAL_EVENT = 1100;

}  // namespace

CEventQueue::CEventQueue(const std::wstring& path, std::chrono::milliseconds tick)
    : Thread(L"CEventQueue"), m_path(path), m_tick(tick.count() > 0 ? tick : DEFAULT_TICK) {
    m_events.reserve(RESERVED_EVENTS);
    const bool existed = CEventQueuePersistence(m_path, m_events).loadEventQueue();
    if (existed && !m_events.empty())
        KVLOG(KvLogInfo, m_events.size() << L" events kept from the last run are queued again (" << m_path << L").");
    // A file without events has nothing to keep: the next write removes it.
    if (existed && m_events.empty()) m_generation = 1;
}

CEventQueue::~CEventQueue() {
    Thread::Stop(-1);
    persist();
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
    ++m_generation;
    return static_cast<int32_t>(m_events.size());
}

void CEventQueue::pushEvent(const PluginEvent& event) {
    RepEntEvent record;
    ConvertPluginEvent(event, record);
    pushEvent(record);
}

std::vector<RepEntEvent> CEventQueue::GetEvents() {
    CriticalSectionLock hold(m_lock);
    return m_events;
}

void CEventQueue::Start() {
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
        if (ticks >= TICKS_PER_SECOND * interval) {
            sendEvents();
            ticks = 0;
        }
        persist();
        ++ticks;
        Pause(static_cast<int>(m_tick.count()));
    }
}

void CEventQueue::sendEvents() {
    std::vector<RepEntEvent> delivered;
    uint32_t agentId;
    ServerProxy* server;
    bool notify;
    {
        CriticalSectionLock hold(m_lock);
        if (m_events.empty()) return;
        if (!m_evhost) {
            if (!m_noEventManagerLogged)
                KVLOG(KvLogWarning, L"The event queue has no client of the event manager: " << m_events.size()
                                                                                             << L" events wait.");
            m_noEventManagerLogged = true;
            return;
        }
        RepEntEventArray batch;
        batch.array = &m_events;
        try {
            m_evhost->SendReport(m_agentId, batch);
        } catch (const Exception& e) {
            KVLOG(KvLogError, L"The events could not be sent to the event manager; " << m_events.size()
                                                                                     << L" events stay queued: "
                                                                                     << e.text());
            return;
        } catch (const std::exception& e) {
            KVLOG(KvLogError, L"The events could not be sent to the event manager; " << m_events.size()
                                                                                     << L" events stay queued: "
                                                                                     << Utf8ToWide(e.what()));
            return;
        }
        // Delivered: the batch leaves the list at once, so that nothing that
        // follows can make it go out a second time.
        delivered.swap(m_events);
        m_events.reserve(RESERVED_EVENTS);
        ++m_generation;
        agentId = m_agentId;
        server = m_server;
        notify = m_errorOnCriticalEvent;
    }
    persist();
    if (!notify || !server) return;
    for (const RepEntEvent& event : delivered) {
        if (!CEventFilter::IsCriticalEvent(event)) continue;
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

void CEventQueue::persist() {
    std::lock_guard<std::mutex> saving(m_saveMutex);
    std::vector<RepEntEvent> snapshot;
    uint64_t generation;
    {
        CriticalSectionLock hold(m_lock);
        if (m_generation == m_savedGeneration) return;
        snapshot = m_events;
        generation = m_generation;
    }
    try {
        CEventQueuePersistence(m_path, snapshot).saveEventQueue();
        m_savedGeneration = generation;
        if (m_saveFailing) KVLOG(KvLogInfo, L"The queued events are kept in " << m_path << L" again.");
        m_saveFailing = false;
    } catch (const std::exception& e) {
        // Tried again at the next tick; logged once until it succeeds.
        if (!m_saveFailing)
            KVLOG(KvLogError, L"The queued events could not be kept in " << m_path << L": " << Utf8ToWide(e.what()));
        m_saveFailing = true;
    }
}
