#include "core/AgentClientSsl.h"

#include "core/AgentConfig.h"
#include "core/AgentUtils.h"

#include "soapruntime/SoapSsl.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

std::string GetAgentClientCaFile(const AgentConfig& config) {
    if (!config.IsSslServerAuthEnabled()) return std::string();
    const std::wstring name = config.GetSslServerAuthCaFile();
    if (name.empty()) return std::string();
    if (name[0] == L'/') return WideToAnsi(name);  // an absolute name as it stands
    CPathString path = GetAgentDataPath().getExtend(name);
    if (!FileExists(path)) path = GetAgentPath().getExtend(L"ssl").getExtend(name);
    return WideToAnsi(path);
}

std::string SetupAgentClientSsl(struct soap* soap, const AgentConfig& config, const std::wstring& peer) {
    if (!config.IsSslEnabled()) return std::string();
    const bool serverAuthentication = config.IsSslServerAuthEnabled();
    const std::string caFile = GetAgentClientCaFile(config);
    if (!serverAuthentication) {
        KVLOG(KvLogWarning, L"SSL to " << peer
                                       << L" runs without server authentication: the peer's certificate is not "
                                          L"checked (set ssl_server_auth_enable and ssl_server_auth_ca_file)");
    }
    if (soap)
        SetupSSLClient(soap, "", "", caFile.c_str(), serverAuthentication, config.IsSslServerAuthCnCheckEnabled());
    return caFile;
}
