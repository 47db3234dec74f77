// Placeholder until agent deployment lands.
#include "jobs/CAgentInstallManager.h"

#include "corlibw/Exception.h"
#include "jobs/CAgentInstallerBase.h"

CAgentInstallManager::CAgentInstallManager(CAgentInstallerPaths*, CKvLogger*, const std::wstring&, const CIpAddress&,
                                           const std::wstring&, const std::wstring&, CClientServiceConnection*,
                                           const std::wstring&, const std::wstring&, const std::wstring&,
                                           const std::wstring&) {}
CAgentInstallManager::~CAgentInstallManager() = default;

void CAgentInstallManager::Install() { throw Exception(L"Agent deployment is not available yet.", -1); }
