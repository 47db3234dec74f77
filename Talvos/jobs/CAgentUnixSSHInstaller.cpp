// Placeholder until this installer lands: it never accepts a computer.
#include "jobs/CAgentUnixSSHInstaller.h"

#include "corlibw/Exception.h"

CAgentUnixSSHInstaller::CAgentUnixSSHInstaller(const AgentInstallTarget& target) : CAgentInstallerBase(target) {}
CAgentUnixSSHInstaller::~CAgentUnixSSHInstaller() = default;
bool CAgentUnixSSHInstaller::CanInstall() { return false; }
void CAgentUnixSSHInstaller::Install() { throw Exception(L"This agent installer is not available yet.", -1); }
