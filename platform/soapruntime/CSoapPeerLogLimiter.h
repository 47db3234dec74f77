#pragma once
// Keeps what the listeners log about one peer to one line a second: a peer
// that opens connections by the thousand must not flood the log.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

class CSoapPeerLogLimiter {
public:
    // Whether a line about address (a kind of event, e.g. closings) may be
    // logged now; true at most once a second per address and kind.
    static bool Allow(const std::string& kind, const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    std::mutex m_mutex;
    std::unordered_map<std::string, Clock::time_point> m_last;
};
