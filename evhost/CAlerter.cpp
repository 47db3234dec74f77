/*
 * Counts events against the alert rules on a thread of its own and reports each rule that reaches
 * its number. Push fills m_pending under m_mutex; Run takes the whole queue in one swap and passes
 * the events singly to Count, which calls Notify, and that calls SendMail. Only the pending queue,
 * the drop count and the wake-up are shared between threads. The counters belong to the alerter's
 * thread and need no lock, so neither database lookups nor mails hold up Push.
 */
#include "evhost/CAlerter.h"

#include "evhost/EvhostMessages.h"

#include "corlibw/CFastSmtp.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"

#include <map>

// m_counters is sized from the member m_rules, since the parameter has been moved from by then;
// this relies on m_rules being declared before m_counters. db is a plain pointer that is not owned
// and must stay valid while the thread runs.
CAlerter::CAlerter(std::vector<CAlertRule> rules, CAlertMailSettings mail, IEventDB* db)
    : Thread(L"CAlerter"), m_rules(std::move(rules)), m_mail(std::move(mail)), m_db(db), m_counters(m_rules.size()) {}

// The thread works on members of this class, so it is stopped here, before they are destroyed, and
// not left to the base class.
CAlerter::~CAlerter() { Stop(-1); }

std::wstring CAlerter::LevelText(int32_t level) {
    switch (level) {
    case 0: return L"Critical";
    case 1: return L"Warning";
    case 2:
    case 3: return L"Informational";
    case 4: return L"Security";
    case 5: return L"Error";
    default: return L"Unknown: " + std::to_wstring(level);
    }
}

void CAlerter::Push(const std::vector<CDbEvent>& events) {
    if (m_rules.empty() || events.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const CDbEvent& event : events) {
        // The limit covers only events still waiting. A batch that Run has already swapped out no
        // longer counts, so a new queue can fill while that batch is worked on.
        if (m_pending.size() >= kMaxPendingEvents) {
            ++m_dropped;
            continue;
        }
        m_pending.push_back(event);
    }
    m_wake.notify_one();
}

void CAlerter::SignalStop() {
    Thread::SignalStop();
    // Run tests the stop flag with this mutex held. Taking it here keeps the notification from
    // falling between that test and the start of the wait, where it would be lost and the thread
    // would sleep on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
}

void CAlerter::Run() {
    for (;;) {
        std::deque<CDbEvent> events;
        uint64_t dropped = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_pending.empty() || CheckStop(); });
            // Stop goes before waiting events: they are given up with a log line, not counted, so
            // that stopping does not wait for further mails.
            if (CheckStop()) {
                if (!m_pending.empty())
                    KVLOG(KvLogInfo, L"The alerter stops; " << m_pending.size() << L" events were not counted");
                return;
            }
            events.swap(m_pending);
            // Read and reset under the lock, so each lost event is reported once; the log line
            // itself is written after the lock is released.
            dropped = m_dropped;
            m_dropped = 0;
        }
        if (dropped)
            KVLOG(KvLogWarning, L"The alerter had more than " << kMaxPendingEvents << L" events waiting; " << dropped
                                                              << L" events were not counted for the alert rules");
        for (const CDbEvent& event : events) {
            // Checked before each event because one event can set off a mail, and a long batch
            // would otherwise delay the stop.
            if (CheckStop()) return;
            Count(event);
        }
    }
}

// One event may count for several rules. With eventCount 3, the third matching event notifies and
// clears the counter, and the fourth counts as 1 again.
void CAlerter::Count(const CDbEvent& event) {
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const CAlertRule& rule = m_rules[i];
        // Codes are compared, not their texts: a rule for level 2 does not count level 3, though
        // both read "Informational". The comparison is in 64 bits so that a negative rule level
        // cannot equal a large unsigned code by wrapping.
        if (static_cast<int64_t>(event.level) != rule.level) continue;
        Counter& counter = m_counters[i];
        ++counter.count;
        counter.latest.push_back(event);
        // Only the list is cut, not the count: a rule of 500 events reports 500 and lists the
        // events 401 to 500.
        if (counter.latest.size() > kMaxListedEvents) counter.latest.pop_front();
        if (counter.count >= rule.eventCount) {
            Notify(rule, counter);
            // The count starts afresh even when the mail failed; SendMail logs the failure and the
            // alert is not sent again.
            counter = Counter();
        }
    }
}

// Source 7 with no display name and host "web1" gives "web1 (7)". Without a database, without a
// matching actor or after a failed read the result is plain "7", so an alert still goes out.
std::wstring CAlerter::SourceName(uint32_t actorId) {
    std::wstring name = std::to_wstring(actorId);
    if (!m_db) return name;
    try {
        const std::vector<CDbActor> actors = m_db->GetActors({actorId});
        if (!actors.empty()) {
            const CDbActor& actor = actors.front();
            const std::wstring& shown = !actor.displayName.empty() ? actor.displayName
                                        : !actor.host.empty()      ? actor.host
                                                                   : actor.name;
            if (!shown.empty()) name = shown + L" (" + name + L")";
        }
    } catch (const std::exception& e) {
        KVLOG(KvLogDebug, L"The name of source " << actorId << L" cannot be read: " << Utf8ToWide(e.what()));
    }
    return name;
}

void CAlerter::Notify(const CAlertRule& rule, const Counter& counter) {
    const std::wstring level = LevelText(rule.level);
    const std::wstring count = std::to_wstring(counter.count);
    const std::wstring subject = EvhostMessage(MSG_EVHOST_ALERT_SUBJECT, {count, level});
    std::wstring body = EvhostMessage(MSG_EVHOST_ALERT_INTRO, {count, level, std::to_wstring(rule.number)}) + L"\n\n";
    std::map<uint32_t, std::wstring> sources;
    for (const CDbEvent& event : counter.latest) {
        // Each source is looked up once per alert, however many of the listed events it has; the
        // next alert reads the names again.
        auto found = sources.find(event.actorId);
        if (found == sources.end()) found = sources.emplace(event.actorId, SourceName(event.actorId)).first;
        body += EvhostMessage(MSG_EVHOST_ALERT_EVENT,
                              {FormatTime(event.issueTime), LevelText(static_cast<int32_t>(event.level)), found->second,
                               event.productName + L" (" + std::to_wstring(event.productId) + L")", event.msg}) +
                L"\n";
    }
    if (rule.SendsNetworkMessage())
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_ALERT_NETWORK_MESSAGE, {std::to_wstring(rule.number), subject}));
    if (rule.Mails()) SendMail(rule, subject, body);
}

void CAlerter::SendMail(const CAlertRule& rule, const std::wstring& subject, const std::wstring& body) {
    const std::wstring number = std::to_wstring(rule.number);
    // The recipient, server and sender are checked in this order, and the first empty one is
    // logged and ends the attempt before any connection is made.
    if (m_mail.to.empty()) {
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_ALERT_CANNOT_MAIL,
                                          {number, L"the key smtp_to of section evhost.general is empty"}));
        return;
    }
    if (m_mail.server.empty()) {
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_ALERT_CANNOT_MAIL,
                                          {number, L"the key smtp_server of section communication is empty"}));
        return;
    }
    if (m_mail.from.empty()) {
        KVLOG(KvLogWarning, EvhostMessage(MSG_EVHOST_ALERT_CANNOT_MAIL,
                                          {number, L"the key smtp_from of section communication is empty"}));
        return;
    }
    // Failures are caught and logged here, as this runs on the alerter's thread and an unreachable
    // mail server must not end the counting.
    try {
        CFastSmtp smtp;
        smtp.SetSenderEmail(m_mail.from);
        smtp.SetSenderName(EvhostMessage(MSG_EVHOST_DISPLAY_NAME));
        smtp.AddRecipient(m_mail.to);
        smtp.SetSubject(subject);
        smtp.SetMessageBody(body);
        // A login that is required but has no name is left out, and the mail is then sent without
        // authentication.
        const bool authenticate = m_mail.loginRequired && !m_mail.login.empty();
        if (authenticate) {
            smtp.SetLogin(m_mail.login);
            smtp.SetPassword(m_mail.password);
        }
        smtp.ConnectServer(m_mail.server, 25, authenticate);
        smtp.Send();
        smtp.Disconnect();
        KVLOG(KvLogInfo, EvhostMessage(MSG_EVHOST_ALERT_MAILED, {number, m_mail.to}));
    } catch (const Exception& e) {
        KVLOG(KvLogError, EvhostMessage(MSG_EVHOST_ALERT_MAIL_FAILED, {number, m_mail.to, m_mail.server, e.text()}));
    } catch (const std::exception& e) {
        KVLOG(KvLogError,
              EvhostMessage(MSG_EVHOST_ALERT_MAIL_FAILED, {number, m_mail.to, m_mail.server, Utf8ToWide(e.what())}));
    }
}
