#pragma once
// The agent's client of the event manager: the generated proxy of its
// service, configured from agent.ini (endpoint evhost_uri with the scheme
// matched to ssl_enable, SSL set-up, 120 s for each send and receive, no
// connect time-out), and the three calls the agent makes.
//
// One process-wide lock serializes the calls of every instance: it is held
// from before the request until the call's data is freed.

#include "EnterpriseEvhost.h"

#include "corlibw/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <string>

class AgentConfig;

class EvhostProxy : public EnterpriseEvhost {
public:
    // The local clock in seconds since 1970.
    using Clock = std::function<int64_t()>;

    explicit EvhostProxy(const AgentConfig& config, const struct Namespace* table = agent_namespaces);
    ~EvhostProxy() override;

    EvhostProxy(const EvhostProxy&) = delete;
    EvhostProxy& operator=(const EvhostProxy&) = delete;

    std::wstring GetEndpointText() const;
    const std::string& GetCaFile() const { return m_caFile; }

    // Registers the agent as an event source. On success the event manager's
    // clock offset towards this computer (seconds to add to local times) is
    // stored in clockOffset and 0 returned; on failure the fault text is put
    // into faultText, clockOffset is left alone and the runtime's status is
    // returned. Never throws for a failed call.
    int RegisterSource(EntityInfo& source, int32_t& clockOffset, std::wstring& faultText);
    // Throw Exception (fault text, code -1) when the call fails.
    void SendReport(uint32_t vekId, RepEntEventArray& events);
    void DeleteProductEvents(uint32_t vekId, int32_t productId);

    // The offset of a clock T (the event manager's, read between the local
    // times t0 and t1): (T - t1) + (t1 - t0) / 2, truncated toward zero and
    // clamped to the 32-bit range.
    static int32_t ComputeClockOffset(int64_t t0, int64_t t1, int64_t serverTime);

    // Replaces the clock read around the registration (for tests).
    void SetClock(Clock clock);

    static CriticalSection& GetEvhostProxyLock();

private:
    std::string TakeFault();

    std::string m_endpoint;
    std::string m_caFile;
    Clock m_clock;
};
