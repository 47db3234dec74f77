// Placeholder until the set-up parameter writer lands: nothing is written.
#include "jobs/CAgentSetupParamWriter.h"

CAgentSetupParamWriter::CAgentSetupParamWriter(const std::wstring& iniPath, const CServerServiceConfig& config)
    : m_iniPath(iniPath), m_config(config) {}

bool CAgentSetupParamWriter::WriteServerSettings() { return false; }

bool CAgentSetupParamWriter::WriteComputerSettings(const std::wstring&, const std::wstring&, const std::wstring&,
                                                   const std::wstring&, const std::wstring&, const std::wstring&) {
    return false;
}
