#include "sessions/AgentPeerCalls.h"

#include "sessions/CEvhostClient.h"

#include "service/CServerServiceConfig.h"
#include "service/ServerGlobals.h"

#include "EnterpriseAgent.h"
#include "EnterpriseEvhost.h"
#include "soapruntime/SoapContext.h"
#include "soapruntime/SoapSsl.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

namespace {

// Seconds to wait for the agent when the configuration names no time-out.
constexpr int kDefaultCallbackSeconds = 5;

}  // namespace

bool CallAgentForInterfaceVersion(const CIpAddress& address, uint32_t port, const std::wstring& guid,
                                  uint32_t& version) {
    if (!address.IsValid() || port == 0 || port > 65535) return false;
    const CServerServiceConfig* config = GetServerConfig();
    const bool ssl = config && config->GetUseSsl();
    int seconds = config ? config->GetAgentDefaultTimeout() : kDefaultCallbackSeconds;
    if (seconds <= 0) seconds = kDefaultCallbackSeconds;

    EnterpriseAgent agent(KvSoapGetNamespaces() ? KvSoapGetNamespaces() : server_namespaces);
    if (!agent.soap) return false;
    const std::string endpoint =
        std::string(ssl ? "https://" : "http://") + WideToUtf8(address.ToString()) + ":" + std::to_string(port);
    agent.endpoint = endpoint.c_str();
    agent.soap->connect_timeout = seconds;
    agent.soap->recv_timeout = seconds;
    agent.soap->send_timeout = seconds;
    // The agent's certificate is checked (the request carries the agent's
    // GUID): against soap/agent_ca_file, the installation's own authority,
    // whose certificates must also name the address the agent is called at;
    // without it against the system's trusted authorities.
    const std::string caFile = config ? WideToUtf8(config->find_value(L"soap", L"agent_ca_file")) : std::string();
    if (ssl && SetupSSLClient(agent.soap, "", "", caFile, true, !caFile.empty()) != SOAP_OK) return false;
    const std::string header = WideToUtf8(guid);
    agent.SetUserData(header.c_str());
    xsd__uint answer = 0;
    const int status = agent.getInterfaceVersion(answer);
    if (status == SOAP_OK)
        version = answer;
    else
        KVLOG(KvLogDebug, L"The agent at " << Utf8ToWide(endpoint) << L" does not answer (" << status << L")");
    vCleanupSoapData(agent.soap);
    return status == SOAP_OK;
}

bool DeleteProductEventsOfComputer(uint32_t computerId, uint32_t productId) {
    const CServerServiceConfig* config = GetServerConfig();
    if (!config || CEvhostClient::ReadSettings(*config).endpoint.empty()) return false;  // no event manager
    try {
        CEvhostClient::Call call;
        xsd__int entity = static_cast<xsd__int>(computerId);
        xsd__int product = static_cast<xsd__int>(productId);
        struct empty out;
        call.Check(call.Client().deleteProductEvents(&entity, &product, &out));
        return true;
    } catch (const Exception& e) {
        KVLOG(KvLogWarning, L"The events of product " << productId << L" of computer " << computerId
                                                      << L" cannot be deleted: " << e.text());
        return false;
    }
}
