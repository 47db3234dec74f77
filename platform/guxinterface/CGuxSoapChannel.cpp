#include "guxinterface/CGuxSoapChannel.h"

#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapFault.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include "Namespaces.h"

namespace {

constexpr int kConnectTimeoutWithoutLimit = 10;

std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

}  // namespace

CGuxSoapChannel::CGuxSoapChannel(const GuxCommunicationConfig& config)
    : m_config(config), m_proxy(server_namespaces), m_guard(m_proxy.soap) {
    struct soap* soap = m_proxy.soap;
    if (!soap) {
        m_setupError = SOAP_EOM;
        return;
    }
    m_proxy.endpoint = m_config.url.c_str();
    const int timeout = m_config.timeout > 0 ? m_config.timeout : 0;
    soap->connect_timeout = timeout > 0 ? timeout : kConnectTimeoutWithoutLimit;
    soap->send_timeout = timeout;
    soap->recv_timeout = timeout;
    if (m_config.useProxy && !m_config.proxyHost.empty()) {
        soap->proxy_host = m_config.proxyHost.c_str();
        soap->proxy_port = m_config.proxyPort;
    }
    if (m_config.url.compare(0, 8, "https://") == 0) {
        const std::string key = m_config.useClientKey ? m_config.clientKeyFile : std::string();
        const std::string password = m_config.useClientKey ? m_config.clientKeyPassword : std::string();
        m_setupError = SetupSSLClient(soap, key, password, m_config.caFile, m_config.serverAuthentication,
                                      m_config.serverAuthentication && m_config.hostNameCheck);
    }
}

CGuxSoapChannel::~CGuxSoapChannel() { Abort(); }

void CGuxSoapChannel::Abort() { m_guard.Abort(); }

void CGuxSoapChannel::Prepare(const std::string& userData) {
    if (m_guard.IsAborted())
        throw Exception(L"The channel to the update mirror at " + Wide(m_config.url) + L" is closed", SOAP_TCP_ERROR);
    if (!m_proxy.soap) throw Exception(L"Out of memory for the update mirror's channel", SOAP_EOM);
    if (m_setupError != SOAP_OK)
        throw Exception(L"The SSL set-up for the update mirror at " + Wide(m_config.url) + L" failed", m_setupError);
    vCleanupSoapData(m_proxy.soap);
    m_proxy.SetUserData(userData.c_str());
}

void CGuxSoapChannel::Check(int rc) {
    if (rc != SOAP_OK) throwSoapException(m_proxy.soap);
}

uint32_t CGuxSoapChannel::Initialize2(const std::string& userData, const std::string& password) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    xsd__unsignedLong session = 0;
    Check(m_proxy.initialize2(password, session));
    return session;
}

void CGuxSoapChannel::GetConfig(const std::string& userData, GuxConfiguration& config) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    ConfigurationResponse reply;
    Check(m_proxy.getConfig(reply));
    config.clear();
    if (!reply.return_.sections) return;
    for (const Section& section : *reply.return_.sections) {
        GuxConfigurationSection copy;
        copy.name = Wide(section.name);
        if (section.parameters)
            for (const Parameter& parameter : *section.parameters)
                copy.values.emplace_back(Wide(parameter.name), Wide(parameter.value));
        config.push_back(std::move(copy));
    }
}

void CGuxSoapChannel::AddProduct(const std::string& userData, uint32_t productId) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    struct empty out;
    Check(m_proxy.addProduct(productId, &out));
}

void CGuxSoapChannel::RemoveProduct(const std::string& userData, uint32_t productId) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    struct empty out;
    Check(m_proxy.removeProduct(productId, &out));
}

void CGuxSoapChannel::RemoveProductByName(const std::string& userData, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    struct empty out;
    Check(m_proxy.removeProductByName(name, &out));
}

void CGuxSoapChannel::GetMirroredProducts(const std::string& userData, GuxMirroredProduct::MirrorType type,
                                          std::vector<GuxMirroredProduct>& products) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    std::vector<GUX__MirroredProduct> reply;
    Check(m_proxy.getMirroredProducts(static_cast<EMirroredProductsType>(type), reply));
    for (const GUX__MirroredProduct& product : reply) products.push_back({Wide(product.name), product.vekID});
}

void CGuxSoapChannel::GetMirroredProductInfo(const std::string& userData, GuxMirroredProduct::MirrorType type,
                                             const std::string& name,
                                             std::vector<GuxMirroredProductVersion>& versions) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    GUX__MirroredProductInfo reply;
    Check(m_proxy.getMirroredProductInfo(static_cast<EMirroredProductsType>(type), name, reply));
    for (const GUX__MirroredProductVersion& v : reply.versions)
        versions.push_back({Wide(v.productName), Wide(v.versionName), Wide(v.version), v.lastUpdate, v.dirty});
}

void CGuxSoapChannel::GetAsyncData(const std::string& userData, std::vector<GuxAsyncData>& records) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    Prepare(userData);
    std::vector<GUX__AsyncData> reply;
    Check(m_proxy.getAsyncData(reply));
    for (const GUX__AsyncData& record : reply)
        records.push_back({record.m_asyncDataType, Wide(record.m_Param1), Wide(record.m_Param2)});
}

namespace {

class CSoapChannelFactory : public IGuxChannelFactory {
public:
    std::unique_ptr<IGuxChannel> MakeChannel(const GuxCommunicationConfig& config) override {
        return std::make_unique<CGuxSoapChannel>(config);
    }
};

}  // namespace

std::shared_ptr<IGuxChannelFactory> SoapGuxChannelFactory() { return std::make_shared<CSoapChannelFactory>(); }
