#pragma once
// Slows down password guessing: after kFreeFailures failed logins from one
// address within kWindow, each further attempt from that address waits
// 2^(n - kFreeFailures) seconds (n: the failures and attempts under way from
// it), at most kMaxWait, before its password is checked. A successful login
// resets the address. Only the attempt's own connection waits. One log line
// per address and minute says that an address is being slowed down.
//
// Thread-safe; one per session manager.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class CLoginBackoff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t kFreeFailures = 5;
    static constexpr auto kWindow = std::chrono::minutes(10);
    static constexpr auto kMaxWait = std::chrono::seconds(60);

    // now: the clock (tests move it).
    explicit CLoginBackoff(std::function<Clock::time_point()> now = Clock::now);

    // An attempt from the address begins: the wait before its password is
    // checked. Every BeginAttempt is followed by one EndAttempt.
    Clock::duration BeginAttempt(uint32_t address, const std::wstring& addressText);
    // How the attempt ended: refused (a wrong name or password), accepted,
    // or neither (the server could not check it).
    enum class Outcome { Refused, Accepted, Unchecked };
    void EndAttempt(uint32_t address, Outcome outcome);

    // Waits for the duration unless stop() turns true first (checked every
    // 100 ms); false when it was cut short.
    static bool Wait(Clock::duration wait, const std::function<bool()>& stop);

private:
    struct Record {
        std::deque<Clock::time_point> failures;
        uint32_t underWay = 0;
        Clock::time_point lastLogged{};
        bool logged = false;
    };
    void Expire(Record& record, Clock::time_point now);

    std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    std::unordered_map<uint32_t, Record> m_records;
};
