#include "soapruntime/CSoapPeerLogLimiter.h"

namespace {

constexpr auto kInterval = std::chrono::seconds(1);
// Beyond this many addresses the entries older than the interval go.
constexpr size_t kPruneAbove = 4096;

}  // namespace

bool CSoapPeerLogLimiter::Allow(const std::string& kind, const std::string& address) {
    static CSoapPeerLogLimiter limiter;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(limiter.m_mutex);
    if (limiter.m_last.size() > kPruneAbove) {
        for (auto it = limiter.m_last.begin(); it != limiter.m_last.end();) {
            if (now - it->second >= kInterval)
                it = limiter.m_last.erase(it);
            else
                ++it;
        }
    }
    const auto [entry, inserted] = limiter.m_last.try_emplace(kind + " " + address, now);
    if (inserted) return true;
    if (now - entry->second < kInterval) return false;
    entry->second = now;
    return true;
}
