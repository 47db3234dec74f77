#pragma once
// Writes the agent's set-up parameters into the section
// "{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters" of an ini file: the
// server half (the server's own addresses, ports, pull mode of the root) and
// the computer half (names, GUID, configurations, log directory). Every key
// is written on its own, keeping the other keys and lines of the file; a
// write that fails does not stop the others.

#include <string>

class CServerServiceConfig;

class CAgentSetupParamWriter {
public:
    static constexpr const wchar_t* kSection = L"{98741983-85E9-4BC9-85AA-B4A39BB04FC5}-Parameters";

    CAgentSetupParamWriter(const std::wstring& iniPath, const CServerServiceConfig& config);
    virtual ~CAgentSetupParamWriter() = default;

    // A file that does not exist yet is started with CR LF line ends (the
    // response file read on a Windows target); an existing file keeps its own.
    void SetCrLfLineEnds(bool crlf) { m_crlf = crlf; }

    // serverip, serverport, evhostip, evhostport, updateuri, agentport and
    // pullmode (the root's configuration); true when all seven were written.
    bool WriteServerSettings();
    // The six keys of the computer (an empty value as "EMPTY"), then pullmode
    // from the product configuration; true when the six were written.
    bool WriteComputerSettings(const std::wstring& displayName, const std::wstring& netName,
                               const std::wstring& agentGuid, const std::wstring& setupConfig,
                               const std::wstring& productConfig, const std::wstring& logDir);

private:
    bool Write(const wchar_t* key, const std::wstring& value);

    std::wstring m_iniPath;
    const CServerServiceConfig& m_config;
    bool m_crlf = false;
};
