#include "mirror/GuxConnection.h"

#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/StringConv.h"

#include "Namespaces.h"

namespace {

constexpr int kMirrorTimeout = 10;

}  // namespace

GuxConnection::Channel::Channel(const std::string& channelUrl, const GuxServerEntry& entry, const GuxSslSettings& ssl)
    : proxy(server_namespaces), guard(proxy.soap), url(channelUrl) {
    if (!proxy.soap) return;
    proxy.endpoint = url.c_str();
    proxy.soap->connect_timeout = kMirrorTimeout;
    if (url.compare(0, 8, "https://") == 0)
        SetupSSLClient(proxy.soap, ssl.keyFile, ssl.keyPassword, ssl.caFile, entry.serverAuthentication,
                       entry.serverAuthentication && entry.commonNameCheck);
}

GuxConnection::GuxConnection(const std::wstring& syncUrl, const std::wstring& asyncUrl, const GuxServerEntry& entry,
                             const GuxSslSettings& ssl)
    : m_syncUrl(WideToAnsi(syncUrl)),
      m_asyncUrl(WideToAnsi(asyncUrl)),
      m_sync(m_syncUrl, entry, ssl),
      m_async(m_asyncUrl, entry, ssl) {}

GuxConnection::~GuxConnection() {
    m_sync.guard.Abort();
    m_async.guard.Abort();
    std::lock_guard<std::recursive_mutex> sync(m_syncLock);
    std::lock_guard<std::recursive_mutex> async(m_asyncLock);
}

EnterpriseGUX& GuxConnection::Prepare(Channel& channel) {
    if (channel.proxy.soap) vCleanupSoapData(channel.proxy.soap);
    channel.header = std::to_string(static_cast<int32_t>(m_sessionNumber));
    channel.proxy.SetUserData(channel.header.c_str());
    return channel.proxy;
}

EnterpriseGUX& GuxConnection::GetSyncProxy() { return Prepare(m_sync); }

EnterpriseGUX& GuxConnection::GetAsyncProxy() { return Prepare(m_async); }
