#include "core/EvhostProxy.h"

#include "core/AgentClientSsl.h"
#include "core/AgentConfig.h"
#include "core/AgentMessages.h"

#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace {

constexpr uint32_t MSG_REGISTER_SOURCE = 1039;
constexpr uint32_t MSG_SEND_REPORT = 1042;
constexpr uint32_t MSG_DELETE_EVENTS = 1114;

constexpr int kEvhostIoSeconds = 120;

int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

CriticalSection& EvhostProxy::GetEvhostProxyLock() {
    static CriticalSection lock;
    return lock;
}

EvhostProxy::EvhostProxy(const AgentConfig& config, const struct Namespace* table)
    : EnterpriseEvhost(table), m_clock(SystemClock) {
    m_endpoint = WideToAnsi(config.GetEvhostUri());
    m_caFile = SetupAgentClientSsl(soap, config, GetEndpointText());
    endpoint = m_endpoint.c_str();
    if (soap) {
        soap_set_namespaces(soap, table);
        soap->recv_timeout = kEvhostIoSeconds;
        soap->send_timeout = kEvhostIoSeconds;
        soap->connect_timeout = 0;
    }
}

EvhostProxy::~EvhostProxy() = default;

std::wstring EvhostProxy::GetEndpointText() const { return AnsiToWide(m_endpoint); }

void EvhostProxy::SetClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(SystemClock); }

int32_t EvhostProxy::ComputeClockOffset(int64_t t0, int64_t t1, int64_t serverTime) {
    const double offset = static_cast<double>(serverTime - t1) + static_cast<double>(t1 - t0) / 2.0;
    const double truncated = std::trunc(offset);
    if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(truncated);
}

std::string EvhostProxy::TakeFault() {
    std::string text;
    FormatSoapFault(soap, text);
    if (soap) vCleanupSoapData(soap);
    return text;
}

int EvhostProxy::RegisterSource(EntityInfo& source, int32_t& clockOffset, std::wstring& faultText) {
    const std::wstring begin = AgentMessage(MSG_REGISTER_SOURCE, {GetEndpointText()});
    KVLOG(KvLogInfo, begin);
    CriticalSectionLock hold(GetEvhostProxyLock());
    const int64_t t0 = m_clock();
    xsd__long serverTime = 0;
    const int status = registerSource(&source, serverTime);
    if (status != SOAP_OK) {
        faultText = Utf8ToWide(TakeFault());
        KVLOG(KvLogWarning, faultText);
        return status;
    }
    const int64_t t1 = m_clock();
    clockOffset = ComputeClockOffset(t0, t1, serverTime);
    vCleanupSoapData(soap);
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
    return SOAP_OK;
}

void EvhostProxy::SendReport(uint32_t vekId, RepEntEventArray& events) {
    const size_t count = events.array ? events.array->size() : 0;
    const std::wstring begin = AgentMessage(MSG_SEND_REPORT, {std::to_wstring(count)});
    KVLOG(KvLogInfo, begin);
    CriticalSectionLock hold(GetEvhostProxyLock());
    xsd__uint id = vekId;
    struct empty out;
    if (sendReport(&id, &events, &out) != SOAP_OK) throw Exception(Utf8ToWide(TakeFault()), -1);
    vCleanupSoapData(soap);
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
}

void EvhostProxy::DeleteProductEvents(uint32_t vekId, int32_t productId) {
    const std::wstring begin = AgentMessage(MSG_DELETE_EVENTS);
    KVLOG(KvLogInfo, begin);
    CriticalSectionLock hold(GetEvhostProxyLock());
    xsd__int id = static_cast<xsd__int>(vekId);
    xsd__int product = productId;
    struct empty out;
    if (deleteProductEvents(&id, &product, &out) != SOAP_OK) throw Exception(Utf8ToWide(TakeFault()), -1);
    vCleanupSoapData(soap);
    KVLOG(KvLogInfo, begin << AgentMessage(MSG_DONE));
}
