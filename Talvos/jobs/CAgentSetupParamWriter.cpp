#include "jobs/CAgentSetupParamWriter.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/IniFile.h"
#include "corlibw/StringConv.h"
#include "nodes/CNodeContainer.h"
#include "service/CServerServiceConfig.h"
#include "service/NetTools.h"
#include "service/ServerGlobals.h"

#include <fstream>

#include <sys/stat.h>

namespace {

std::wstring OrEmptyMark(const std::wstring& value) { return value.empty() ? std::wstring(L"EMPTY") : value; }

// Host and port of one of the server's own addresses; both empty when the
// address is not set or not a URL.
void HostAndPort(const std::wstring& url, std::wstring& host, std::wstring& port) {
    int number = 0;
    bool secure = false;
    if (!url.empty() && SplitHttpUrl(url, host, number, secure)) {
        port = std::to_wstring(number);
    } else {
        host.clear();
        port.clear();
    }
}

}  // namespace

CAgentSetupParamWriter::CAgentSetupParamWriter(const std::wstring& iniPath, const CServerServiceConfig& config)
    : m_iniPath(iniPath), m_config(config) {}

bool CAgentSetupParamWriter::Write(const wchar_t* key, const std::wstring& value) {
    if (m_crlf) {
        struct stat st {};
        const std::string path = WideToUtf8(m_iniPath);
        if (::stat(path.c_str(), &st) != 0) {
            // The section's line sets the line ends that every later line takes.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file << "[" << WideToUtf8(kSection) << "]\r\n";
            if (!file.good()) return false;
        }
    }
    const bool written = WritePrivateProfileStringW(kSection, key, value.c_str(), m_iniPath);
    if (!written) KVLOG(KvLogWarning, L"The set-up parameter " << key << L" cannot be written to " << m_iniPath);
    return written;
}

bool CAgentSetupParamWriter::WriteServerSettings() {
    std::wstring serverHost, serverPort, evhostHost, evhostPort;
    HostAndPort(m_config.GetServerUri(), serverHost, serverPort);
    HostAndPort(m_config.GetEvhostUri(), evhostHost, evhostPort);
    bool ok = Write(L"serverip", serverHost);
    ok = Write(L"serverport", serverPort) && ok;
    ok = Write(L"evhostip", evhostHost) && ok;
    ok = Write(L"evhostport", evhostPort) && ok;
    ok = Write(L"updateuri", m_config.GetUpdateUri()) && ok;
    ok = Write(L"agentport", std::to_wstring(m_config.GetAgentPort())) && ok;
    CNodeContainer* nodes = GetNodeContainer();
    const bool pull = nodes != nullptr && nodes->IsPullModeConfigured(0);
    ok = Write(L"pullmode", pull ? L"true" : L"false") && ok;
    return ok;
}

bool CAgentSetupParamWriter::WriteComputerSettings(const std::wstring& displayName, const std::wstring& netName,
                                                   const std::wstring& agentGuid, const std::wstring& setupConfig,
                                                   const std::wstring& productConfig, const std::wstring& logDir) {
    bool ok = Write(L"vekdisplayname", OrEmptyMark(displayName));
    ok = Write(L"networkname", OrEmptyMark(netName)) && ok;
    ok = Write(L"guid", OrEmptyMark(agentGuid)) && ok;
    ok = Write(L"setupconfig", OrEmptyMark(setupConfig)) && ok;
    ok = Write(L"productconfig", OrEmptyMark(productConfig)) && ok;
    ok = Write(L"logdir", OrEmptyMark(logDir)) && ok;
    // Case matters: only the lower-case form is the setting.
    Write(L"pullmode", productConfig.find(L"use_pull_mode=true") != std::wstring::npos ? L"true" : L"false");
    return ok;
}
