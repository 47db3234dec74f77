// Placeholder until this installer lands: it never accepts a computer.
#include "jobs/CAgentWindowsServiceInstaller.h"

#include "corlibw/Exception.h"

CAgentWindowsServiceInstaller::CAgentWindowsServiceInstaller(const AgentInstallTarget& target) : CAgentInstallerBase(target) {}
CAgentWindowsServiceInstaller::~CAgentWindowsServiceInstaller() = default;
bool CAgentWindowsServiceInstaller::CanInstall() { return false; }
void CAgentWindowsServiceInstaller::Install() { throw Exception(L"This agent installer is not available yet.", -1); }
