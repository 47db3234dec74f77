#include "sessions/CEvhostClient.h"

#include "EnterpriseEvhost.h"
#include "Namespaces.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"
#include "service/CKvLocalizedException.h"
#include "service/ComponentTable.h"
#include "service/SOAPServerConfig.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

namespace {

const wchar_t kSoapSection[] = L"soap";

struct ProcessClient {
    CriticalSection lock;
    std::unique_ptr<EnterpriseEvhost> client;
    // The endpoint the proxy points at (the proxy does not own its text).
    std::string endpoint;
};

ProcessClient& Process() {
    static ProcessClient* process = new ProcessClient();  // outlives every static user
    return *process;
}

bool IsHttps(const std::string& uri) { return getLower(uri.substr(0, 8)) == "https://"; }

}  // namespace

CEvhostClient::Settings CEvhostClient::ReadSettings(const SOAPServerConfig& config) {
    Settings settings;
    settings.endpoint = WideToUtf8(config.GetEvhostUri());
    settings.caFile = WideToUtf8(config.find_value(kSoapSection, L"evhost_ca_file"));
    const std::wstring verify = getLower(config.find_value(kSoapSection, L"evhost_verify_server"));
    settings.verifyServer = !(verify == L"false" || verify == L"0");
    return settings;
}

void CEvhostClient::Create(const SOAPServerConfig& config) {
    const Settings settings = ReadSettings(config);
    auto client = std::make_unique<EnterpriseEvhost>(evhost_namespaces);
    if (!client->soap) throw std::bad_alloc();

    ProcessClient& process = Process();
    CriticalSectionLock lock(process.lock);
    if (process.endpoint.empty()) process.endpoint = settings.endpoint;
    if (process.endpoint.empty())
        KVLOG(KvLogWarning, L"No address of the event manager is configured (evhost_uri); event operations fail");
    client->endpoint = process.endpoint.c_str();
    soap_set_namespaces(client->soap, evhost_namespaces);
    if (!settings.verifyServer && IsHttps(process.endpoint))
        KVLOG(KvLogWarning, L"The certificate of the event manager at " << Utf8ToWide(process.endpoint)
                                                                        << L" is not verified (evhost_verify_server)");
    if (SetupSSLClient(client->soap, "", "", settings.caFile, settings.verifyServer, settings.verifyServer) != SOAP_OK)
        KVLOG(KvLogError, L"The connection to the event manager cannot be secured: the SSL set-up failed (CA file \""
                              << Utf8ToWide(settings.caFile) << L"\")");
    process.client = std::move(client);
}

void CEvhostClient::Destroy() {
    ProcessClient& process = Process();
    std::unique_ptr<EnterpriseEvhost> client;
    {
        CriticalSectionLock lock(process.lock);
        client = std::move(process.client);
        process.endpoint.clear();
    }
}

CriticalSection& CEvhostClient::GetLock() { return Process().lock; }

EnterpriseEvhost* CEvhostClient::Get(bool release) {
    EnterpriseEvhost* client = Process().client.get();
    if (client && release) vCleanupSoapData(client->soap);
    return client;
}

CEvhostClient::Call::Call() : m_lock(GetLock()), m_client(Get(true)) {
    const wchar_t* missing = nullptr;
    if (!m_client)
        missing = L"The connection to the event manager is not available";
    else if (!m_client->endpoint || !*m_client->endpoint)
        missing = L"The connection to the event manager is not available: its address (evhost_uri) is not set";
    if (missing) {
        CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_EVHOST), -1, nullptr, -1);
        e.OnMessage(missing);
        throw e;
    }
}

CEvhostClient::Call::~Call() = default;

void CEvhostClient::Call::Check(int result) const {
    if (result == SOAP_OK) return;
    CKvLocalizedException e(GetComponentDisplayName(KV_COMPONENT_EVHOST), -1, nullptr, -1);
    e.AssignSoapFault(m_client->soap, m_client->endpoint);
    throw e;
}

void CreateEvhostClient(const SOAPServerConfig& config) { CEvhostClient::Create(config); }
