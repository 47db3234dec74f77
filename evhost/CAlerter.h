#pragma once
// The alerter: counts the stored events by the alert rules and, when a rule
// has counted its number of events of its level, notifies: a mail to the
// configured recipient (CFastSmtp) and/or a network message. Network
// messages do not exist on this platform: such an alert is written to the
// log at warning instead. The counting starts afresh after every alert and
// at every start of the event manager.
//
// Push hands events over and returns at once; the counting and the mails
// happen on the alerter's own thread, so a slow mail server never holds up
// an Evhost:sendReport. At most kMaxPendingEvents wait; beyond that events
// are left uncounted and the loss is logged.

#include "evhost/CAlertMailSettings.h"
#include "evhost/CAlertRule.h"

#include "EvhostDb/CDbEvent.h"
#include "EvhostDb/IEventDB.h"
#include "corlibw/Thread.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CAlerter : public Thread {
public:
    static constexpr size_t kMaxPendingEvents = 100000;
    // An alert mail lists at most this many of its events (the latest).
    static constexpr size_t kMaxListedEvents = 100;

    // db (may be null) gives the names of the events' sources for the mails.
    CAlerter(std::vector<CAlertRule> rules, CAlertMailSettings mail, IEventDB* db);
    ~CAlerter() override;

    void Push(const std::vector<CDbEvent>& events);
    void SignalStop() override;

    const std::vector<CAlertRule>& GetRules() const { return m_rules; }

    // The name of a level code in the alert texts: 0 "Critical",
    // 1 "Warning", 2 and 3 "Informational", 4 "Security", 5 "Error", any
    // other "Unknown: " followed by the code.
    static std::wstring LevelText(int32_t level);

protected:
    void Run() override;

private:
    struct Counter {
        uint32_t count = 0;
        std::deque<CDbEvent> latest;  // the last kMaxListedEvents counted
    };

    void Count(const CDbEvent& event);
    void Notify(const CAlertRule& rule, const Counter& counter);
    std::wstring SourceName(uint32_t actorId);
    void SendMail(const CAlertRule& rule, const std::wstring& subject, const std::wstring& body);

    const std::vector<CAlertRule> m_rules;
    const CAlertMailSettings m_mail;
    IEventDB* m_db;
    std::vector<Counter> m_counters;  // one per rule

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CDbEvent> m_pending;
    uint64_t m_dropped = 0;
};
