#pragma once
// The server's data source of one report run: the computers of the
// template's node and its time frame; each operation makes one call to the
// event manager on a SOAP context of its own (nothing is shared with the
// session manager's event-manager client) and appends the converted answer.
// A failed call throws the event manager's CKvLocalizedException, filled
// from the SOAP fault; the context is released on every path.
//
// Waits are bounded: a connect gives up after 10 s, a send or a receive
// after 120 s, so that an event manager that accepts and never answers fails
// the report instead of holding every generation.

#include "ReportPlugin/ReportInterface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EventFilter;
class SOAPServerConfig;

// Seconds since 1970 UTC.
using ReportClock = std::function<int64_t()>;
ReportClock SystemReportClock();

class CServerReportCallback final : public CReportCallback {
public:
    static constexpr uint32_t kNoTimeframe = 0xFFFFFFFF;
    static constexpr int kConnectTimeout = 10;
    static constexpr int kTransferTimeout = 120;

    // The settings are read now (evhost_uri, evhost_ca_file,
    // evhost_verify_server); no computers, no time frame.
    explicit CServerReportCallback(const SOAPServerConfig& config, ReportClock clock = SystemReportClock());
    ~CServerReportCallback() = default;

    void SetComputerIds(std::vector<uint32_t> ids) { m_computerIds = std::move(ids); }
    void SetTimeframe(uint32_t seconds) { m_timeframe = seconds; }
    // Waits in seconds (the defaults above).
    void SetTimeouts(int connectSeconds, int transferSeconds);

    void GetEntities(std::vector<ReportEntityRecord>& entities) override;
    void GetEvents(const ReportEventFilter& filter, std::vector<ReportEventRecord>& events) override;
    void CountEvents(const ReportEventFilter& filter, uint32_t column, std::vector<ReportCountRecord>& counts) override;

    // The period of an event query at the time now: [now - time frame, now]
    // as 32-bit signed seconds; both -1 without a time frame.
    static void Window(uint32_t timeframe, int64_t now, int64_t& start, int64_t& end);

private:
    class Call;
    void SetWindow(EventFilter& filter) const;

    std::string m_endpoint;
    std::string m_caFile;
    bool m_verifyServer = true;
    ReportClock m_clock;
    std::vector<uint32_t> m_computerIds;
    uint32_t m_timeframe = kNoTimeframe;
    int m_connectTimeout = kConnectTimeout;
    int m_transferTimeout = kTransferTimeout;
};
