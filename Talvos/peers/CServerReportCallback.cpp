#include "peers/CServerReportCallback.h"

#include "EnterpriseEvhost.h"
#include "Namespaces.h"

#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"
#include "sessions/CEvhostClient.h"
#include "sessions/WireConversions.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include <ctime>
#include <memory>

ReportClock SystemReportClock() {
    return [] { return static_cast<int64_t>(std::time(nullptr)); };
}

// One call's proxy on a fresh context; the context's data is released when
// the call ends, however it ends.
class CServerReportCallback::Call {
public:
    explicit Call(const CServerReportCallback& owner) : m_proxy(evhost_namespaces) {
        if (!m_proxy.soap) throw std::bad_alloc();
        soap_set_namespaces(m_proxy.soap, evhost_namespaces);
        m_proxy.soap->connect_timeout = owner.m_connectTimeout;
        m_proxy.soap->send_timeout = owner.m_transferTimeout;
        m_proxy.soap->recv_timeout = owner.m_transferTimeout;
        m_endpoint = owner.m_endpoint;
        m_proxy.endpoint = m_endpoint.c_str();
        if (m_endpoint.empty()) {
            CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_EVHOST), -1, nullptr, -1);
            e.OnMessage(L"The connection to the event manager is not available: its address (evhost_uri) is not set");
            throw e;
        }
        if (SetupSSLClient(m_proxy.soap, "", "", owner.m_caFile, owner.m_verifyServer, owner.m_verifyServer) != SOAP_OK)
            Fail();
    }
    ~Call() { vCleanupSoapData(m_proxy.soap); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    EnterpriseEvhost& Proxy() { return m_proxy; }
    void Check(int result) {
        if (result != SOAP_OK) Fail();
    }

private:
    [[noreturn]] void Fail() {
        CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_EVHOST), -1, nullptr, -1);
        e.AssignSoapFault(m_proxy.soap, m_endpoint.c_str());
        throw e;
    }

    EnterpriseEvhost m_proxy;
    std::string m_endpoint;
};

CServerReportCallback::CServerReportCallback(const SOAPServerConfig& config, ReportClock clock)
    : m_clock(std::move(clock)) {
    const CEvhostClient::Settings settings = CEvhostClient::ReadSettings(config);
    m_endpoint = settings.endpoint;
    m_caFile = settings.caFile;
    m_verifyServer = settings.verifyServer;
}

void CServerReportCallback::SetTimeouts(int connectSeconds, int transferSeconds) {
    m_connectTimeout = connectSeconds;
    m_transferTimeout = transferSeconds;
}

void CServerReportCallback::Window(uint32_t timeframe, int64_t now, int64_t& start, int64_t& end) {
    if (timeframe == kNoTimeframe) {
        start = end = -1;
        return;
    }
    // Computed in 64 bits, sent as the wire's 32-bit seconds.
    start = static_cast<int32_t>(now - static_cast<int64_t>(timeframe));
    end = static_cast<int32_t>(now);
}

void CServerReportCallback::SetWindow(EventFilter& filter) const {
    int64_t start = 0, end = 0;
    Window(m_timeframe, m_clock(), start, end);
    filter.start_time = static_cast<xsd__long>(start);
    filter.end_time = static_cast<xsd__long>(end);
}

void CServerReportCallback::GetEntities(std::vector<ReportEntityRecord>& entities) {
    Call call(*this);
    std::vector<xsd__int> ids(m_computerIds.begin(), m_computerIds.end());
    EntityInfoArrayResponse answer;
    call.Check(call.Proxy().getEntities(ids, answer));
    EntityInfoArrayFromWire(answer.return_, entities);
}

void CServerReportCallback::GetEvents(const ReportEventFilter& filter, std::vector<ReportEventRecord>& events) {
    Call call(*this);
    EventFilter wire;
    EventFilterToWire(filter, wire);
    SetWindow(wire);
    EventInfoArrayResponse answer;
    call.Check(call.Proxy().filterEventFilter(m_computerIds, &wire, answer));
    EventInfoArrayFromWire(answer.return_, events);
}

void CServerReportCallback::CountEvents(const ReportEventFilter& filter, uint32_t column,
                                        std::vector<ReportCountRecord>& counts) {
    Call call(*this);
    EventFilter wire;
    EventFilterToWire(filter, wire);
    SetWindow(wire);
    xsd__uint col = column;
    ItemCountArrayResponse answer;
    call.Check(call.Proxy().countEvents(m_computerIds, &wire, &col, answer));
    ItemCountArrayFromWire(answer.return_, counts);
}
