#pragma once
// Writes the agent's set-up parameters into the section
// "{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters" of an ini file: the
// server half (the server's own addresses, ports, pull mode of the root) and
// the computer half (names, GUID, configurations, log directory).

#include <string>

class CServerServiceConfig;

class CAgentSetupParamWriter {
public:
    CAgentSetupParamWriter(const std::wstring& iniPath, const CServerServiceConfig& config);
    virtual ~CAgentSetupParamWriter() = default;

    bool WriteServerSettings();
    bool WriteComputerSettings(const std::wstring& displayName, const std::wstring& netName,
                               const std::wstring& agentGuid, const std::wstring& setupConfig,
                               const std::wstring& productConfig, const std::wstring& logDir);

private:
    std::wstring m_iniPath;
    const CServerServiceConfig& m_config;
};
