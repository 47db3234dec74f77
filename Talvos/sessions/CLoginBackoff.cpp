#include "sessions/CLoginBackoff.h"

#include "corlibw/CKvLogger.h"

#include <algorithm>
#include <thread>

namespace {

constexpr auto kLogInterval = std::chrono::minutes(1);
constexpr size_t kRecordsBeforeSweep = 4096;

}  // namespace

CLoginBackoff::CLoginBackoff(std::function<Clock::time_point()> now) : m_now(std::move(now)) {}

void CLoginBackoff::Expire(Record& record, Clock::time_point now) {
    while (!record.failures.empty() && now - record.failures.front() >= kWindow) record.failures.pop_front();
}

CLoginBackoff::Clock::duration CLoginBackoff::BeginAttempt(uint32_t address, const std::wstring& addressText) {
    const Clock::time_point now = m_now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_records.size() >= kRecordsBeforeSweep)
        std::erase_if(m_records, [&](const auto& entry) {
            const Record& old = entry.second;
            return old.underWay == 0 && (old.failures.empty() || now - old.failures.back() >= kWindow);
        });
    Record& record = m_records[address];
    Expire(record, now);
    // Attempts under way count as failures: parallel guesses wait as long
    // as guesses one after the other.
    const uint32_t count = static_cast<uint32_t>(record.failures.size()) + record.underWay;
    ++record.underWay;
    if (count < kFreeFailures) return Clock::duration::zero();
    const uint32_t exponent = std::min<uint32_t>(count - kFreeFailures, 6);
    const Clock::duration wait = std::min<Clock::duration>(std::chrono::seconds(1u << exponent), kMaxWait);
    if (!record.logged || now - record.lastLogged >= kLogInterval) {
        record.logged = true;
        record.lastLogged = now;
        KVLOG(KvLogWarning,
              count << L" failed logins from " << addressText << L" within 10 minutes: its logins are slowed down");
    }
    return wait;
}

void CLoginBackoff::EndAttempt(uint32_t address, Outcome outcome) {
    const Clock::time_point now = m_now();
    std::lock_guard<std::mutex> lock(m_mutex);
    Record& record = m_records[address];
    if (record.underWay > 0) --record.underWay;
    if (outcome == Outcome::Refused) {
        record.failures.push_back(now);
    } else if (outcome == Outcome::Accepted) {
        record.failures.clear();
    }
    if (record.failures.empty() && record.underWay == 0) m_records.erase(address);
}

bool CLoginBackoff::Wait(Clock::duration wait, const std::function<bool()>& stop) {
    const Clock::time_point end = Clock::now() + wait;
    while (Clock::now() < end) {
        if (stop && stop()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(100)));
    }
    return true;
}
